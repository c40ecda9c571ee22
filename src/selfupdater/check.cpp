/*
 * Fetches the server's version record and compares the running version with the latest and the
 * minimum it names. CheckForUpdate parses the running version, calls FetchVersionInfo, then parses
 * and compares. It fills its result step by step, so an early return hands back what was known by
 * then.
 */
#include "selfupdater/check.h"

#include "base/gofmt.h"
#include "json/json.h"
#include "platform/http/http_client.h"
#include "selfupdater/version.h"

namespace kavrilo::selfupdater {

platform::BodyReading onlyBodiesOf200(const platform::HttpResponse& head) {
  return head.statusCode == 200 ? platform::BodyReading::kContinue : platform::BodyReading::kEnough;
}

base::Outcome<VersionInfo> FetchVersionInfo(std::string_view baseURL) {
  const platform::HttpClient client({.timeout = kVersionCheckTimeout});
  auto [response, err] = client.Do({
      .method = "GET",
      .url = std::string(baseURL) + "/version",
      .onHeaders = onlyBodiesOf200,
      .maxBodyBytes = kMaxVersionAnswerBytes,
  });
  if (err) return {{}, base::wrapf("não foi possível consultar a versão do servidor: %w", err)};
  // The status is tested before bodyError and the decoding, as the body of any other status was
  // not read.
  if (response.statusCode != 200) {
    return {{}, base::wrapf("servidor retornou status %d ao checar a versão", response.statusCode)};
  }
  if (response.bodyError) {
    return {{}, base::wrapf("falha ao decodificar a resposta de versão: %w", response.bodyError)};
  }
  VersionInfo info;
  if (auto decodeErr = json::Decode(response.body, info)) {
    return {{}, base::wrapf("falha ao decodificar a resposta de versão: %w", decodeErr)};
  }
  return {std::move(info), {}};
}

base::Outcome<UpdateCheck> CheckForUpdate(std::string_view baseURL,
                                          std::string_view currentVersion) {
  base::Outcome<UpdateCheck> out;
  UpdateCheck& check = out.value;
  check.CurrentVersion = std::string(currentVersion);
  // Returns before any parsing, since "dev" is not a version and would be reported as an error.
  if (currentVersion == "dev") return out;

  // Parsed before the request, so an unreadable running version fails without asking the server.
  auto [current, currentErr] = ParseVersion(currentVersion);
  if (currentErr) {
    out.error = base::wrapf("falha ao analisar a versão atual do cliente: %w", currentErr);
    return out;
  }

  auto [info, fetchErr] = FetchVersionInfo(baseURL);
  if (fetchErr) {
    out.error = fetchErr;
    return out;
  }
  // Stored before it is parsed, so that a bad text such as "abc" still reaches the caller.
  check.LatestVersion = info.LatestClientVersion;
  auto [latest, latestErr] = ParseVersion(info.LatestClientVersion);
  if (latestErr) {
    out.error = base::wrapf("falha ao analisar a versão do servidor: %w", latestErr);
    return out;
  }

  // Strictly below: 1.0.0 against 1.2.0 is available, 1.0.0 against 1.0.0 is not.
  check.Available = CompareVersions(current, latest) < 0;
  if (!info.MinClientVersion.empty()) {
    // A minimum the client cannot read cannot exclude it.
    auto [minimum, minimumErr] = ParseVersion(info.MinClientVersion);
    check.Mandatory = !minimumErr && CompareVersions(current, minimum) < 0;
  }
  return out;
}

}  // namespace kavrilo::selfupdater
