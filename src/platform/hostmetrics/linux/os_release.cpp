/*
 * Turns KEY=value text into a map: each line is trimmed, filtered and split at its first '=', then
 * unquote strips the quoting from the value.
 */
#include "platform/hostmetrics/linux/os_release.h"

#include "platform/hostmetrics/linux/text_fields.h"

namespace kavrilo::platform {

namespace {

// Value text after '=': "quoted \"text\"", 'single quoted' or bare.
std::string unquote(std::string_view raw) {
  // Single quotes keep backslashes literal, so this returns before the escape loop. The size check
  // stops a lone quote from counting as both ends.
  if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
    return std::string(raw.substr(1, raw.size() - 2));
  }
  const bool doubleQuoted = raw.size() >= 2 && raw.front() == '"' && raw.back() == '"';
  if (doubleQuoted) raw = raw.substr(1, raw.size() - 2);
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept.
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    value += raw[i];
  }
  return value;
}

}  // namespace

std::map<std::string, std::string> parseOsRelease(std::string_view text) {
  std::map<std::string, std::string> values;
  for (std::string_view line : splitLines(text)) {
    line = trim(line);
    const auto eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos || eq == 0) continue;
    // A repeated key keeps its last value.
    values[std::string(line.substr(0, eq))] = unquote(line.substr(eq + 1));
  }
  return values;
}

}  // namespace kavrilo::platform
