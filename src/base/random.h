#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/error.h"

namespace kavrilo::base {

// Fills `buffer` from a cryptographically secure generator (libcrypto's, seeded
// by the operating system).
// On failure the buffer may be partly filled and the error says why.
Error FillRandom(std::span<unsigned char> buffer);

// `bytes` secure random bytes as lowercase hexadecimal, two digits per byte in
// byte order, high digit first; RandomHex(16) is a session identifier. On
// failure the text is empty.
Outcome<std::string> RandomHex(std::size_t bytes);

}  // namespace kavrilo::base
