/*
 * Pins down that success differs from a failure with an empty text, and that joining keeps
 * messages in order.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace kavrilo::base {
namespace {

TEST(Error, DefaultIsSuccessAndEmptyMessageIsFailure) {
  EXPECT_FALSE(Error());
  EXPECT_EQ(Error().message(), "");
  EXPECT_TRUE(Error(""));
  // Both messages read "", so only the presence of a message tells the two apart.
  EXPECT_NE(Error(""), Error());
}

TEST(Error, Join) {
  struct Case {
    const char* name;
    Error earlier, next, want;
  } cases[] = {
      {"both success", Error(), Error(), Error()},
      {"first failure kept unchanged", Error(), Error("a"), Error("a")},
      {"later success keeps the failure", Error("a"), Error(), Error("a")},
      {"two failures", Error("a"), Error("b"), Error("a; b")},
      {"an empty message still joins", Error(""), Error("b"), Error("; b")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(join(c.earlier, c.next), c.want);
  }
  // Joining from the left adds one separator per step: "a; b", then "a; b; c".
  EXPECT_EQ(join(join(Error("a"), Error("b")), Error("c")).message(), "a; b; c");
}

}  // namespace
}  // namespace kavrilo::base
