/*
 * Reduces URLs to scheme and host and builds requests with their optional headers. Both functions
 * parse the URL first and, on failure, return the parser's error beside an empty value.
 */
#include "velocimetro/request.h"

#include "base/gofmt.h"
#include "platform/http/url_parts.h"

namespace kavrilo::velocimetro {

base::Outcome<std::string> GetBaseURL(std::string_view url) {
  auto [parts, err] = platform::ParseURL(url);
  if (err) return {{}, err};
  return {base::gofmt::sprintf("%s://%s", parts.scheme, parts.host), {}};
}

base::Outcome<platform::BulkRequest> NewRequest(std::optional<platform::SteadyTime> deadline,
                                                std::string method, std::string url,
                                                const std::string& sessionID,
                                                const std::string& token) {
  // Parsed only as a check, and before the move below empties `url`: the request carries the
  // caller's text as given, not a rebuilt form.
  if (auto parsed = platform::ParseURL(url); parsed.error) return {{}, parsed.error};
  platform::BulkRequest request{
      .method = std::move(method), .url = std::move(url), .deadline = deadline};
  if (!sessionID.empty()) request.headers.emplace_back("X-Test-Session-ID", sessionID);
  if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
  return {std::move(request), {}};
}

}  // namespace kavrilo::velocimetro
