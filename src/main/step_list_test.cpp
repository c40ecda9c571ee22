/*
 * Runs ParseStepList over a table of texts, comparing the error message in each case and the
 * selection where the text is valid.
 */
#include "main/step_list.h"

#include <gtest/gtest.h>

namespace kavrilo::app {
namespace {

TEST(ParseStepList, Cases) {
  struct Case {
    std::string text;
    diagnostics::StepSelection want;
    std::string wantError;
  };
  // " 1 , 1 " shows that blanks are dropped and a repeated number counts once. "0,,1" fails on its
  // empty middle item, which the message quotes as "".
  const Case cases[] = {
      {"", {}, ""},
      {"0", {0}, ""},
      {"0,2,7", {0, 2, 7}, ""},
      {" 1 , 1 ", {1}, ""},
      {"8",
       {},
       R"(--steps: "8" não é uma etapa válida (use números de 0 a 7 separados por vírgula))"},
      {"-1",
       {},
       R"(--steps: "-1" não é uma etapa válida (use números de 0 a 7 separados por vírgula))"},
      {"0,,1",
       {},
       R"(--steps: "" não é uma etapa válida (use números de 0 a 7 separados por vírgula))"},
      {"2x",
       {},
       R"(--steps: "2x" não é uma etapa válida (use números de 0 a 7 separados por vírgula))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto [selection, err] = ParseStepList(c.text);
    EXPECT_EQ(err.message(), c.wantError);
    // A case with a wanted error says nothing about the selection.
    if (c.wantError.empty()) {
      EXPECT_EQ(selection, c.want);
    }
  }
}

}  // namespace
}  // namespace kavrilo::app
