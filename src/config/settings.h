#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace kavrilo::config {

// The build-time client version, sent with reports and compared by updates.
inline constexpr std::string_view ClientVersion = KAVRILO_CLIENT_VERSION;

// Process-wide settings, read once from the environment at start and never
// written afterwards.
struct Settings {
  std::string ServerAPI;                // KAVRILO_SERVER_API
  std::string PublicURL;                // KAVRILO_PUBLIC_URL
  std::string EstadualURL;              // KAVRILO_ESTADUAL_URL
  std::string StatusPageAPIURL;         // STATUS_PAGE_API_URL
  std::string APIKey;                   // KAVRILO_API_KEY
  base::Duration VelocimetroPingDur{};  // KAVRILO_VELOCIMETRO_PING_DUR
  base::Duration VelocimetroDLDur{};    // KAVRILO_VELOCIMETRO_DL_DUR
  base::Duration VelocimetroULDur{};    // KAVRILO_VELOCIMETRO_UL_DUR
};

// Looks a variable up: nothing when it is not set, its text (possibly empty)
// when it is.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment.
std::optional<std::string> ProcessEnv(const std::string& name);

// Reads every setting. An unset variable takes its default. A set server
// address is taken as it is when it is empty or an absolute http(s) URL
// (IsAbsoluteHTTPURL); any other value keeps the default and logs a warning,
// so that it is never guessed at or looked up as a host name. The API key is
// taken as it is unless it holds a control character (CR, LF, any other
// below 0x20, or DEL), when it is refused with a warning and no key is sent.
// A duration variable must be a whole signed number of seconds; anything else
// keeps the default and logs a warning. Never fails.
Settings LoadSettings(const EnvLookup& env = ProcessEnv);

}  // namespace kavrilo::config
