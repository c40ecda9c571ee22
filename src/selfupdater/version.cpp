/*
 * Parses version text and orders two parsed versions. ParseVersion consumes the text from the
 * left: an optional "v", the numeric segments, then the remainder, cut at its first "+" into
 * pre-release and metadata. CompareVersions looks at the segments first and at the pre-release
 * identifiers only when those are equal. It relies on splitIdentifiers refusing empty identifiers,
 * because isNumeric would call an empty one a number.
 */
#include "selfupdater/version.h"

#include <algorithm>
#include <charconv>

#include "base/gofmt.h"

namespace kavrilo::selfupdater {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isIdentifierChar(char c) { return isDigit(c) || isLetter(c) || c == '-'; }

// Splits dot-separated identifiers of [0-9A-Za-z-]; none may be empty.
bool splitIdentifiers(std::string_view text, std::vector<std::string>& out) {
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    // Without another point, `dot` is npos and the count is larger than what is left; substr then
    // stops at the end of the text.
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty() || !std::all_of(part.begin(), part.end(), isIdentifierChar)) return false;
    out.emplace_back(part);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool isNumeric(const std::string& id) { return std::all_of(id.begin(), id.end(), isDigit); }

// Numeric identifiers compare as numbers (by length first: digits only, so
// no overflow), below any alphanumeric one; others compare as ASCII text.
int compareIdentifiers(const std::string& a, const std::string& b) {
  const bool an = isNumeric(a), bn = isNumeric(b);
  if (an && bn) {
    // Without leading zeros a longer number is a larger one: "11" beats "2" by length, and "007"
    // equals "7". Zero becomes the empty text, which is shorter than any other number.
    const auto strip = [](const std::string& s) {
      const size_t nz = s.find_first_not_of('0');
      return nz == std::string::npos ? std::string_view() : std::string_view(s).substr(nz);
    };
    const std::string_view x = strip(a), y = strip(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
  }
  if (an != bn) return an ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

base::Outcome<Version> ParseVersion(std::string_view text) {
  const base::Error invalid = base::wrapf("versão inválida: %q", text);
  std::string_view rest = text;
  if (rest.starts_with('v')) rest.remove_prefix(1);

  Version v;
  while (true) {
    uint64_t number = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // Also refuses a segment that does not fit 64 bits, which from_chars reports as an error.
    // After a trailing point, as in "1.", nothing is left to read and the text is refused here.
    if (ec != std::errc() || end == rest.data()) return {{}, invalid};
    v.Segments.push_back(number);
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    if (!rest.starts_with('.')) break;
    rest.remove_prefix(1);
  }

  // The "+" is found before any hyphen is looked at, so a hyphen in the metadata does not start a
  // pre-release.
  const size_t plus = rest.find('+');
  std::string_view pre = rest.substr(0, plus);
  if (plus != std::string_view::npos) {
    v.Metadata = std::string(rest.substr(plus + 1));
    std::vector<std::string> parts;
    if (!splitIdentifiers(v.Metadata, parts)) return {{}, invalid};
  }
  // "1.2rc1" leaves "rc1", a single identifier. "1.0.0-" leaves nothing after its hyphen, which
  // splitIdentifiers refuses.
  if (!pre.empty()) {
    if (pre.front() == '-') {
      pre.remove_prefix(1);
    } else if (!isLetter(pre.front())) {
      return {{}, invalid};
    }
    if (!splitIdentifiers(pre, v.PreRelease)) return {{}, invalid};
  }
  return {std::move(v), {}};
}

int CompareVersions(const Version& a, const Version& b) {
  const size_t n = std::max(a.Segments.size(), b.Segments.size());
  for (size_t i = 0; i < n; ++i) {
    const uint64_t x = i < a.Segments.size() ? a.Segments[i] : 0;
    const uint64_t y = i < b.Segments.size() ? b.Segments[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.PreRelease.empty() != b.PreRelease.empty()) return a.PreRelease.empty() ? 1 : -1;
  const size_t m = std::min(a.PreRelease.size(), b.PreRelease.size());
  for (size_t i = 0; i < m; ++i) {
    if (int c = compareIdentifiers(a.PreRelease[i], b.PreRelease[i])) return c;
  }
  // With equal leading identifiers the shorter list comes first: alpha before alpha.1.
  if (a.PreRelease.size() != b.PreRelease.size()) {
    return a.PreRelease.size() < b.PreRelease.size() ? -1 : 1;
  }
  return 0;
}

}  // namespace kavrilo::selfupdater
