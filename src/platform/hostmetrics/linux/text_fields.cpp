/*
 * Splits and converts text for the parsers of this directory. Lines and fields are views, so the
 * caller's text must stay alive while they are used.
 */
#include "platform/hostmetrics/linux/text_fields.h"

#include <charconv>
#include <system_error>

#include "platform/fs/file_read.h"

namespace kavrilo::platform {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Without a newline `end` is npos and substr takes the rest. "a\n\nb" gives "a", "" and "b",
    // while "a\n" gives only "a".
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (true) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) break;
    const auto end = line.find_first_of(" \t", pos);
    fields.push_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
    // After the last field this is npos, from which the next search finds nothing and the loop
    // ends.
    pos = end;
  }
  return fields;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Blank text must leave here, as the arithmetic below needs a first and a last character.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

uint64_t parseUnsigned(std::string_view text) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12x" gives 0, as do an empty text, "-1" and a number beyond
  // 64 bits.
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

base::Outcome<std::string> readTextFile(const std::string& path) {
  // The largest of these files, /proc/cpuinfo, is about 1.5 KiB per logical
  // processor; 16 MiB leaves room for any machine while bounding a bad read.
  constexpr std::size_t kMaxTextFile = 16 * 1024 * 1024;
  return ReadFileLimited(path, kMaxTextFile);
}

}  // namespace kavrilo::platform
