/*
 * Checks Sha256 against known digests, with the data given whole, in pieces or not at all.
 */
#include "selfupdater/sha256.h"

#include <gtest/gtest.h>

namespace kavrilo::selfupdater {
namespace {

TEST(Sha256, KnownDigestsWhateverThePieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::string want;
  };
  // "abc" has the same digest whole and as "a", "", "bc": neither the cuts nor an empty piece may
  // change the result.
  const Case cases[] = {
      {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {{"abc"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {{"a", "", "bc"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {{std::string(1000000, 'a')},
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // A new object for each case, since HexDigest ends the use of one.
    Sha256 hash;
    for (const auto& p : c.pieces) hash.Update(p);
    auto [hex, err] = hash.HexDigest();
    ASSERT_FALSE(err);
    EXPECT_EQ(hex, c.want);
  }
}

}  // namespace
}  // namespace kavrilo::selfupdater
