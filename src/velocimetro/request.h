#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/http/bulk_transfer.h"

namespace kavrilo::velocimetro {

// "%s://%s" of the URL's scheme and host (with its port when one is given):
// path, query and fragment are dropped. Failure: the URL parser's error.
base::Outcome<std::string> GetBaseURL(std::string_view url);

// A request to the velocimetro server that ends at `deadline` (when given),
// carrying "X-Test-Session-ID" with the session identifier and "Authorization"
// with "Bearer " and the token, each only when its value is not empty.
// Failure: the URL parser's error when the URL is not absolute.
base::Outcome<platform::BulkRequest> NewRequest(std::optional<platform::SteadyTime> deadline,
                                                std::string method, std::string url,
                                                const std::string& sessionID,
                                                const std::string& token);

}  // namespace kavrilo::velocimetro
