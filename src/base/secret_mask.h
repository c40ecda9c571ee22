#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavrilo::base {

// What a masked secret is replaced with.
inline constexpr std::string_view kMaskedSecret = "***";

// Secrets shorter than this many code points are masked only where they stand
// as a whole token: a short one would otherwise eat into ordinary words ("k"
// in "ok").
inline constexpr std::size_t kMinSecretMaskedInsideWords = 8;

// Replaces every occurrence of `secret` in `text` with kMaskedSecret, so that
// a server echoing a request cannot carry the secret into what is shown,
// logged or stored. Apply it to the text as it will be used: after decoding
// (JSON escapes such as "\/" would otherwise hide the secret). A short secret
// (below kMinSecretMaskedInsideWords) is replaced only where neither
// neighbouring character is a letter, a digit or '_'. An empty secret changes
// nothing.
std::string MaskSecret(std::string text, std::string_view secret);

}  // namespace kavrilo::base
