#pragma once

#include <string_view>

#include "base/error.h"

namespace kavrilo::selfupdater {

// Compares the digest file's text, exactly as published, with the digest
// computed from the download (64 lower-case hexadecimal digits). Any
// difference, a line break or a file name after the digits included, is a
// mismatch: it logs both texts and fails with "falha na verificação de
// integridade (checksum mismatch)".
base::Error VerifyDigest(std::string_view published, std::string_view computed);

}  // namespace kavrilo::selfupdater
