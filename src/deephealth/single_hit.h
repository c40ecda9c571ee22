#pragma once

#include <cstddef>
#include <string>

#include "deephealth/result.h"
#include "platform/http/http_client.h"

namespace kavrilo::deephealth {

// The most body bytes one hit reads while looking for the expected text. A
// health answer is a few hundred bytes and a login page a few hundred KiB;
// beyond this a hit stops reading and counts as a failed body read, so a
// peer sending without end costs neither memory nor more than its time-out.
inline constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;

// One GET of `url` with `client`, judged: StatusCode 0 with the client's
// error when no answer came; IsUp for a 2xx; BodyMatch and Error as the body
// check decides. The body is read only for a 2xx when `expected` is not
// empty, and then only until the text is found (plus at most
// 64 KiB, so a body that ends soon after keeps the connection for the next
// hit). ResponseTimeMs runs from
// sending until the final answer's headers (or the failure).
DeepHealthHitDetail runSingleHit(const platform::HttpClient& client, const std::string& url,
                                 const std::string& expected);

}  // namespace kavrilo::deephealth
