/*
 * Checks MaskSecret against a table of texts, covering long secrets, which are masked anywhere,
 * and short ones, which are masked where they stand alone.
 */
#include "base/secret_mask.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrilo::base {
namespace {

TEST(MaskSecret, ReplacesTheSecretAndSparesWordsThatMerelyContainAShortOne) {
  struct Case {
    const char* name;
    std::string text;
    std::string secret;
    std::string want;
  };
  // In "abc1abc1 _abc1" no hit stands alone: the first is followed by 'a', the second preceded by
  // '1', the third by '_'. In "kção" the first byte of 'ç' counts as a word byte.
  const Case cases[] = {
      {"long secret anywhere, every time",
       "recebido de Bearer s3wo8m/B1qim/bns e s3wo8m/B1qim/bns!", "s3wo8m/B1qim/bns",
       "recebido de Bearer *** e ***!"},
      {"long secret inside a word", "xxs3wo8m/B1qim/bnsyy", "s3wo8m/B1qim/bns", "xx***yy"},
      {"no secret", "Bearer  ok", "", "Bearer  ok"},
      {"one-letter secret does not eat into words", "ok", "k", "ok"},
      {"one-letter secret as a token", "Bearer k (k)", "k", "Bearer *** (***)"},
      {"short secret next to a letter with an accent", "kção", "k", "kção"},
      {"short secret at both ends", "abc1 x abc1", "abc1", "*** x ***"},
      {"short secret glued to a word stays", "abc1abc1 _abc1", "abc1", "abc1abc1 _abc1"},
      {"a secret that contains the mask", "a***b", "***", "a***b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MaskSecret(c.text, c.secret), c.want);
  }
}

}  // namespace
}  // namespace kavrilo::base
