/*
 * Feeds TextFinder streams cut in different places and checks that only the content decides the
 * result, never the cuts. A second test covers the shortest texts, where nothing is carried
 * between pieces.
 */
#include "deephealth/text_finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrilo::deephealth {
namespace {

TEST(TextFinder, FindsTheTextHoweverTheStreamIsCut) {
  // These 15 bytes make the finder carry at most 14 between pieces.
  const std::string text = R"({"status":"UP"})";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool want;
  };
  const Case cases[] = {
      {"whole in one piece", {R"(xx{"status":"UP"}yy)"}, true},
      {"across two pieces", {R"(aaa{"sta)", R"(tus":"UP"}bbb)"}, true},
      {"one byte at a time", {}, true},
      {"across several short pieces", {"{", "\"st", "atus\":", "\"UP", "\"}"}, true},
      {"case differs", {R"({"STATUS":"UP"})"}, false},
      {"only a prefix at the end", {"lorem ipsum", R"({"status":"U)"}, false},
      {"prefix broken, then the text", {R"({"stat{"status":"UP"})"}, true},
      {"empty pieces in between", {"", R"({"status")", "", R"(:"UP"})"}, true},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> pieces = c.pieces;
    // This row's pieces are built here and found by its name, so renaming the row means changing
    // this string too. The 18th of the 22 pieces completes the match: 14 carried bytes plus the
    // closing brace.
    if (std::string(c.name) == "one byte at a time") {
      for (char ch : "pre" + text + "post") pieces.emplace_back(1, ch);
    }
    TextFinder finder(text);
    for (const std::string& p : pieces) finder.Feed(p);
    EXPECT_EQ(finder.found(), c.want);
  }
}

// A one-byte text carries 0 bytes, so each piece is searched alone. An empty text counts as found
// from construction, before any Feed.
TEST(TextFinder, OneByteTextAndEmptyText) {
  TextFinder one("x");
  EXPECT_FALSE(one.Feed("abc"));
  EXPECT_TRUE(one.Feed("zzx"));
  EXPECT_TRUE(TextFinder("").found());
}

}  // namespace
}  // namespace kavrilo::deephealth
