#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavrilo::json {

// A list that may be absent. Absent (never created) is written as null, a
// created list without elements as [] — the two are different in the report.
template <class T>
using List = std::optional<std::vector<T>>;

// An object keyed by text, written with its keys sorted; absent is null.
template <class V>
using Map = std::optional<std::map<std::string, V>>;

// Whether a member is left out of its object when it holds its zero value
// (empty text, absent or empty list or map, 0, false).
enum class Omit { kNever, kWhenEmpty };
inline constexpr Omit kOmitEmpty = Omit::kWhenEmpty;

// Every record of the report document describes its members once, in document
// order, with a static member template that both the encoder and the decoder
// walk (Self is the record, const or not):
//
//   struct PingResult {
//     std::string Target;
//     base::Duration AvgLatency{};
//     template <class Self, class Visit>
//     static void fields(Self& r, Visit&& f) {
//       f("Target", r.Target);
//       f("AvgLatency", r.AvgLatency);
//     }
//   };
//
// Member types the document knows: std::string, bool, int32_t, int64_t,
// double, float (written in single precision), base::Duration (integer
// nanoseconds), base::Time (RFC 3339), List<T>, Map<V>, std::vector<T> (a list
// that is always present), std::map<std::string, V>, and other records.
// A third argument kOmitEmpty leaves the member out when it is empty.
template <class T>
concept Record = requires(T& t) {
  T::fields(t, [](const char*, auto&, Omit = Omit::kNever) {});
};

}  // namespace kavrilo::json
