// The update's published digest file, compared with the digest of a download
// as the installation does (a mismatch logs the published text).
#include "base/log.h"
#include "fuzz_input.h"
#include "selfupdater/digest_check.h"
#include "selfupdater/sha256.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string computed = [] {
    kavrilo::selfupdater::Sha256 hash;
    hash.Update("new client bytes");
    return hash.HexDigest().value;
  }();
  (void)kavrilo::selfupdater::VerifyDigest(kavrilo::fuzz::text(data, size), computed);
  return 0;
}
