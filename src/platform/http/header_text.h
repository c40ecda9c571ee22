#pragma once

#include <string>
#include <string_view>

#include "platform/http/http_client.h"

namespace kavrilo::platform {

// ASCII case-insensitive equality, as header names compare.
bool EqualFold(std::string_view a, std::string_view b);

// Whether the list holds a header of this name, in any letter case.
bool HasHeader(const HttpHeaders& headers, std::string_view name);

// Why no request may carry these headers, or empty when every one can be
// sent: a name or value holding CR, LF or NUL would end its line early and
// start a header (or a request) of the text's choosing. The text is
// `invalid header field value for "NAME"` (or "name" for a bad name).
std::string InvalidHeaderField(const HttpHeaders& headers);

// "Get", "Head", "Post": how error texts name the method.
std::string MethodLabel(std::string_view method);

}  // namespace kavrilo::platform
