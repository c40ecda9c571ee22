#pragma once

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// Compile-time tests on the member types of json/fields.h, shared by the
// encoder and the decoder.
namespace kavrilo::json::internal {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <class T>
inline constexpr bool kIsVector = false;
template <class T>
inline constexpr bool kIsVector<std::vector<T>> = true;

template <class T>
inline constexpr bool kIsTextMap = false;
template <class V>
inline constexpr bool kIsTextMap<std::map<std::string, V>> = true;

template <class T>
inline constexpr bool kIsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

}  // namespace kavrilo::json::internal
