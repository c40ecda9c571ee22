#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "base/error.h"
#include "base/time.h"
#include "json/fields.h"
#include "json/traits.h"
#include "json/writer.h"

namespace kavrilo::json {

namespace internal {

// Whether a member marked kOmitEmpty is left out. Times and records are never
// empty: like any object they are always written.
template <class T>
bool isEmpty(const T& v) {
  if constexpr (std::is_same_v<T, std::string> || kIsVector<T> || kIsTextMap<T>) {
    return v.empty();
  } else if constexpr (kIsOptional<T>) {
    if constexpr (kIsVector<typename T::value_type> || kIsTextMap<typename T::value_type>) {
      return !v || v->empty();
    } else {
      return !v;
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (kIsInteger<T> || std::is_floating_point_v<T>) {
    return v == 0;
  } else if constexpr (std::is_same_v<T, base::Duration>) {
    return v.count() == 0;
  } else {
    return false;
  }
}

template <class T>
void encodeValue(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.String(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (kIsInteger<T> && std::is_signed_v<T>) {
    w.Int(v);
  } else if constexpr (kIsInteger<T>) {
    w.Uint(v);
  } else if constexpr (std::is_same_v<T, double>) {
    w.Double(v);
  } else if constexpr (std::is_same_v<T, float>) {
    w.Float(v);
  } else if constexpr (std::is_same_v<T, base::Duration>) {
    w.Nanoseconds(v);
  } else if constexpr (std::is_same_v<T, base::Time>) {
    w.Timestamp(v);
  } else if constexpr (kIsOptional<T>) {
    if (v) {
      encodeValue(w, *v);
    } else {
      w.Null();
    }
  } else if constexpr (kIsVector<T>) {
    w.BeginArray();
    for (const auto& element : v) {
      w.Element();
      encodeValue(w, element);
    }
    w.EndArray();
  } else if constexpr (kIsTextMap<T>) {
    w.BeginObject();
    for (const auto& [key, value] : v) {
      w.Key(key);
      encodeValue(w, value);
    }
    w.EndObject();
  } else if constexpr (Record<T>) {
    w.BeginObject();
    T::fields(v, [&w](const char* name, const auto& member, Omit omit = Omit::kNever) {
      if (omit == Omit::kWhenEmpty && isEmpty(member)) return;
      w.Key(name);
      encodeValue(w, member);
    });
    w.EndObject();
  } else {
    static_assert(!sizeof(T), "not a type of the JSON document (see json/fields.h)");
  }
}

}  // namespace internal

// The JSON text of `value`: a record, or any member type listed in
// json/fields.h. Members appear in field-list order; maps with sorted keys.
// Failure (a NaN or infinite number, a time RFC 3339 cannot write): the error,
// e.g. "json: unsupported value: NaN", and an empty text.
template <class T>
base::Outcome<std::string> Encode(const T& value, Style style = Style::kCompact) {
  base::Outcome<std::string> result;
  result.value.reserve(256);
  Writer w(result.value, style);
  internal::encodeValue(w, value);
  if (w.error()) {
    result.error = w.error();
    result.value.clear();
  }
  return result;
}

}  // namespace kavrilo::json
