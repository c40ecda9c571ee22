#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kavrilo::selfupdater {

// SHA-256 of data given in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);

  // The digest as 64 lower-case hexadecimal digits. Call once, after the
  // last Update; fails only when the crypto library does.
  base::Outcome<std::string> HexDigest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool failed_ = false;
};

}  // namespace kavrilo::selfupdater
