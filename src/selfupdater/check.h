#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"
#include "config/settings.h"
#include "platform/http/http_client.h"

namespace kavrilo::selfupdater {

// The server's answer at /version.
struct VersionInfo {
  std::string LatestClientVersion;
  std::string MinClientVersion;  // empty: no minimum

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("latest_client_version", r.LatestClientVersion);
    f("min_client_version", r.MinClientVersion);
  }
};

// What the check found. The flags are independent: a minimum above the
// latest version is mandatory without being available, so callers test
// Mandatory first.
struct UpdateCheck {
  bool Available = false;      // the running version is below the latest
  bool Mandatory = false;      // the running version is below the minimum
  std::string LatestVersion;   // as the server wrote it
  std::string CurrentVersion;  // the running version
};

inline constexpr base::Duration kVersionCheckTimeout = std::chrono::seconds(10);
inline constexpr std::size_t kMaxVersionAnswerBytes = 64 * 1024;

// Reads the body of a 200 answer only: any other status is an error whatever
// its body says.
platform::BodyReading onlyBodiesOf200(const platform::HttpResponse& head);

// The server's answer at baseURL + "/version", within kVersionCheckTimeout.
// Fails with "não foi possível consultar a versão do servidor: <cause>",
// "servidor retornou status <n> ao checar a versão" or "falha ao decodificar
// a resposta de versão: <cause>".
base::Outcome<VersionInfo> FetchVersionInfo(std::string_view baseURL);

// Asks baseURL + "/version" whether a newer client exists and whether
// `currentVersion` is still accepted. A "dev" build asks nothing and finds no
// update. On error both flags are false; a latest version that does not
// parse is returned beside its error.
base::Outcome<UpdateCheck> CheckForUpdate(std::string_view baseURL,
                                          std::string_view currentVersion = config::ClientVersion);

}  // namespace kavrilo::selfupdater
