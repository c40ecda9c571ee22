#include "base/secret_mask.h"

#include "base/utf8.h"

namespace kavrilo::base {

namespace {

// Bytes of multi-byte characters count as word characters: most of them are
// letters, and a short secret next to one is part of that word.
bool isWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') ||
         (b >= 'A' && b <= 'Z');
}

bool standsAlone(std::string_view text, std::size_t at, std::size_t length) {
  const bool startsToken = at == 0 || !isWordByte(text[at - 1]);
  const bool endsToken = at + length == text.size() || !isWordByte(text[at + length]);
  return startsToken && endsToken;
}

}  // namespace

std::string MaskSecret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  const bool wholeTokensOnly = CodePointCount(secret) < kMinSecretMaskedInsideWords;
  std::size_t at = text.find(secret);
  while (at != std::string::npos) {
    if (wholeTokensOnly && !standsAlone(text, at, secret.size())) {
      at = text.find(secret, at + 1);
      continue;
    }
    text.replace(at, secret.size(), kMaskedSecret);
    at = text.find(secret, at + kMaskedSecret.size());
  }
  return text;
}

}  // namespace kavrilo::base
