#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "json/decode.h"
#include "json/encode.h"
