/*
 * Asks the server which address this machine is seen under and returns it as `NetworkMetadata`.
 * `detectAddress` builds the request, sends it with retries and passes the body to
 * `decodeAddressAnswer`. The lookup is optional to its caller: each failure is logged as a warning
 * and gives empty metadata instead of an error.
 */
#include "base/log.h"
#include "json/json.h"
#include "velocimetro/phases.h"
#include "velocimetro/request.h"

namespace kavrilo::velocimetro {

namespace {

// The server's address answer is a few short texts; anything longer is not it.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

struct whatsMyIPResponse {
  std::string DetectedIP;
  std::string XForwardedFor;
  std::string XRealIP;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("detected_ip", r.DetectedIP);
    f("x_forwarded_for", r.XForwardedFor);
    f("x_real_ip", r.XRealIP);
  }
};

}  // namespace

// On a decoding error the metadata is returned empty, so a partly filled answer never reaches the
// caller.
base::Outcome<NetworkMetadata> decodeAddressAnswer(std::string_view body) {
  whatsMyIPResponse answer;
  if (base::Error err = json::Decode(body, answer)) return {{}, err};
  return {{.DetectedIP = std::move(answer.DetectedIP),
           .XForwardedFor = std::move(answer.XForwardedFor),
           .XRealIP = std::move(answer.XRealIP)},
          {}};
}

NetworkMetadata detectAddress(const Session& session) {
  const std::string url = session.url("/api/v1/whatsmyip");
  auto [request, makeErr] = NewRequest(std::nullopt, "GET", url, "", "");
  if (makeErr) {
    base::Logf("WARN (velocimetro): Erro ao criar request público: %v", makeErr);
    return {};
  }
  request.headers.emplace_back("User-Agent", std::string(kUserAgent));
  // Needed because the decoder works on the kept body.
  request.keepBodyLimit = kMaxAnswerBytes;

  // A client of its own, because this lookup has its own timeout; the request carries no deadline.
  const platform::BulkClient client(session.tuning.addressTimeout);
  auto [response, err] =
      doWithRetry(client, request, session.inputs.Progress, session.tuning.retry);
  if (err) {
    base::Logf("WARN (velocimetro): Falha ao detectar IP (%s): %v", url, err);
    return {};
  }
  // A transport success can still carry a refusal, so the status is checked before the body is
  // decoded.
  if (response.statusCode != 200) {
    base::Logf("WARN (velocimetro): Endpoint público (%s) retornou status %d", url,
               response.statusCode);
    return {};
  }
  // A body that broke off is reported by its own error and not decoded, since the parser would
  // only complain about the cut text.
  auto [address, decodeErr] = response.bodyError
                                  ? base::Outcome<NetworkMetadata>{{}, response.bodyError}
                                  : decodeAddressAnswer(response.body);
  if (decodeErr) {
    base::Logf("WARN (velocimetro): Erro ao decodificar JSON: %v", decodeErr);
    return {};
  }
  return address;
}

}  // namespace kavrilo::velocimetro
