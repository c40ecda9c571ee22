#pragma once

// The report document's JSON form: Encode and Decode of records that describe
// their members with a static `fields` list (json/fields.h).

#include "json/decode.h"
#include "json/encode.h"
#include "json/fields.h"
#include "json/writer.h"
