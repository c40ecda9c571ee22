#pragma once

#include <string>
#include <string_view>

#include "platform/http/http_client.h"

namespace kavrilo::platform {

// ASCII case-insensitive equality, as header names compare.
bool EqualFold(std::string_view a, std::string_view b);

// Whether the list holds a header of this name, in any letter case.
bool HasHeader(const HttpHeaders& headers, std::string_view name);

// "Get", "Head", "Post": how error texts name the method.
std::string MethodLabel(std::string_view method);

}  // namespace kavrilo::platform
