#pragma once

#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "json/fields.h"
#include "json/traits.h"

namespace kavrilo::json {

// Replaces every text of `value` (a record, or any member type listed in
// json/fields.h) by rewrite(text): text members, list elements and map keys
// and values, at any depth. Other members stay as they are. Two map keys that
// rewrite to the same text keep the first entry in key order.
template <class T, class Rewrite>
void RewriteTexts(T& value, const Rewrite& rewrite) {
  if constexpr (std::is_same_v<T, std::string>) {
    value = rewrite(std::as_const(value));
  } else if constexpr (internal::kIsOptional<T>) {
    if (value) RewriteTexts(*value, rewrite);
  } else if constexpr (internal::kIsVector<T>) {
    for (auto& element : value) RewriteTexts(element, rewrite);
  } else if constexpr (internal::kIsTextMap<T>) {
    T rewritten;
    for (auto& [key, element] : value) {
      RewriteTexts(element, rewrite);
      rewritten.emplace(rewrite(key), std::move(element));
    }
    value = std::move(rewritten);
  } else if constexpr (Record<T>) {
    T::fields(value, [&rewrite](const char*, auto& member, Omit = Omit::kNever) {
      RewriteTexts(member, rewrite);
    });
  }
}

}  // namespace kavrilo::json
