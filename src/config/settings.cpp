/*
 * Builds the settings by asking a lookup function for one variable at a time, so the same code can
 * run on the process environment or on a test's map. Text passes through untouched, while
 * durations go through a strict parse whose failure is logged and replaced by the default. The
 * lookups are independent: a bad duration leaves the other settings as they were read.
 */
#include "config/settings.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "base/log.h"
#include "config/deployment.h"

namespace kavrilo::config {

namespace {

using std::chrono::seconds;

std::string textSetting(const EnvLookup& env, const std::string& name, std::string_view fallback) {
  auto value = env(name);
  return value ? *value : std::string(fallback);
}

// A whole number of seconds, as strconv.Atoi reads it: an optional sign and
// decimal digits, nothing else. Values whose nanoseconds do not fit the
// duration type are refused rather than wrapped around.
std::optional<base::Duration> parseSeconds(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    // std::from_chars takes a minus but no plus, so the plus is dropped here. The check below
    // keeps "+-5" from then being read as -5.
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  int64_t count = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  // Parsing stops at the first non-digit without an error, so "40s" yields 40; comparing the end
  // pointer is what refuses it.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Comes to 9223372036 seconds, so 9300000000 is refused although it fits an int64_t.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1'000'000'000;
  if (count > kLimit || count < -kLimit) return std::nullopt;
  return std::chrono::duration_cast<base::Duration>(seconds(count));
}

base::Duration durationSetting(const EnvLookup& env, const std::string& name,
                               base::Duration fallback) {
  auto raw = env(name);
  if (!raw) return fallback;
  if (auto parsed = parseSeconds(*raw)) return *parsed;
  base::Logf(
      "AVISO (config): A variável de ambiente '%s' ('%s') é inválida (espera-se segundos). "
      "Usando o padrão: %v",
      name, *raw, fallback);
  return fallback;
}

}  // namespace

std::optional<std::string> ProcessEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Settings LoadSettings(const EnvLookup& env) {
  Settings s;
  s.ServerAPI = textSetting(env, "KAVRILO_SERVER_API", kDefaultServerAPI);
  // Falls back to the constant, not to s.ServerAPI: overriding the server alone leaves the public
  // URL at its default.
  s.PublicURL = textSetting(env, "KAVRILO_PUBLIC_URL", kDefaultServerAPI);
  s.EstadualURL = textSetting(env, "KAVRILO_ESTADUAL_URL", kDefaultEstadualURL);
  s.StatusPageAPIURL = textSetting(env, "STATUS_PAGE_API_URL", kDefaultStatusPageAPIURL);
  s.APIKey = textSetting(env, "KAVRILO_API_KEY", "");
  s.VelocimetroPingDur = durationSetting(env, "KAVRILO_VELOCIMETRO_PING_DUR", seconds(20));
  s.VelocimetroDLDur = durationSetting(env, "KAVRILO_VELOCIMETRO_DL_DUR", seconds(25));
  s.VelocimetroULDur = durationSetting(env, "KAVRILO_VELOCIMETRO_UL_DUR", seconds(25));
  return s;
}

}  // namespace kavrilo::config
