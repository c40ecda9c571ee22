/*
 * Reads ping's output line by line for round-trip times in the replies and for the senders and
 * texts of ICMP errors. Both functions go through eachLine, which hands their patterns one line
 * without its line ending. Nothing is kept between calls except the compiled patterns.
 */
#include "nethealth/ping_lines.h"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "nethealth/number_text.h"

namespace kavrilo::nethealth {

namespace {

constexpr std::size_t kMaxErrorEntries = 16;
constexpr std::size_t kMaxMessageBytes = 200;

const RE2& replyTime() {
  static const RE2 re(R"(\b(?:time|tempo)=([0-9]+(?:[\.,][0-9]+)?)\s*ms)");
  return re;
}

const RE2& linuxError() {
  static const RE2 re(
      R"(^(?:From|De)\s+([^\s(]+?)(?:\s+\(([^)\s]+)\))?:?\s+icmp_seq=\d+\s+(.*\S)\s*$)");
  return re;
}

const RE2& bsdError() {
  static const RE2 re(R"(^\d+\s+bytes from\s+([^\s:]+):\s+(.*\S)\s*$)");
  return re;
}

template <class Visit>
void eachLine(std::string_view output, Visit&& visit) {
  std::size_t start = 0;
  while (start < output.size()) {
    // For a last line without a line break, find gives npos, which min turns into the end of the
    // output.
    const std::size_t end = std::min(output.find('\n', start), output.size());
    std::string_view line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    start = end + 1;
  }
}

// Cut at a character boundary, so a long Portuguese text stays valid UTF-8.
std::string cutText(std::string text) {
  if (text.size() <= kMaxMessageBytes) return text;
  // Example: a two-byte character in bytes 199 and 200 moves the cut back to 199 and is dropped
  // whole.
  std::size_t at = kMaxMessageBytes;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) --at;
  text.resize(at);
  return text;
}

}  // namespace

std::optional<RoundTrips> roundTripsFromReplies(std::string_view output) {
  std::vector<int64_t> times;
  eachLine(output, [&](std::string_view line) {
    std::string value;
    if (line.find("(DUP!)") != std::string_view::npos) return;
    if (!RE2::PartialMatch(line, replyTime(), &value)) return;
    std::replace(value.begin(), value.end(), ',', '.');
    times.push_back(millisecondsText(value).count());
  });
  if (times.empty()) return std::nullopt;

  const auto n = static_cast<double>(times.size());
  double sum = 0;
  double squares = 0;
  for (const int64_t t : times) {
    sum += static_cast<double>(t);
    squares += static_cast<double>(t) * static_cast<double>(t);
  }
  const double mean = sum / n;
  // Rounding can push the difference below zero, whose root would be NaN. For 1, 2 and 3 ms the
  // root is about 816496.6, cut to 816496 ns.
  const double variance = std::max(0.0, squares / n - mean * mean);
  return RoundTrips{
      .min = base::Duration(*std::min_element(times.begin(), times.end())),
      .avg = base::Duration(static_cast<int64_t>(mean)),
      .max = base::Duration(*std::max_element(times.begin(), times.end())),
      .deviation = base::Duration(static_cast<int64_t>(std::sqrt(variance))),
  };
}

json::List<ICMPError> icmpErrorsOf(std::string_view output) {
  json::List<ICMPError> out;
  eachLine(output, [&](std::string_view line) {
    std::string from, address, message;
    if (RE2::FullMatch(line, linuxError(), &from, &address, &message)) {
      // The address wins, so a sender printed with and without its name stays one entry.
      if (!address.empty()) from = address;
    } else if (!RE2::FullMatch(line, bsdError(), &from, &message) ||
               message.starts_with("icmp_seq=")) {
      return;
    }
    // Cut before the search, so texts that differ only past the limit count as one.
    message = cutText(std::move(message));
    if (!out) out.emplace();
    const auto same = std::find_if(out->begin(), out->end(), [&](const ICMPError& e) {
      return e.From == from && e.Message == message;
    });
    if (same != out->end()) {
      // Known entries go on counting when the list is full; only new ones are dropped.
      ++same->Count;
    } else if (out->size() < kMaxErrorEntries) {
      out->push_back({.From = from, .Message = message, .Count = 1});
    }
  });
  return out;
}

}  // namespace kavrilo::nethealth
