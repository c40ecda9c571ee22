/*
 * Runs RewriteTexts over a record that nests lists, a map and an optional record, then compares
 * the compact JSON of the result with a literal, so one string shows both what was bracketed and
 * what was left alone.
 */
#include "json/rewrite_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "json/encode.h"

namespace kavrilo::json {
namespace {

struct Leaf {
  std::string Name;
  int64_t Count = 0;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("name", r.Name);
    f("count", r.Count, kOmitEmpty);
  }
};

struct Tree {
  std::string Title;
  List<Leaf> Leaves;
  Map<List<std::string>> Groups;
  // Left unset by the test, so the walk has to pass over an empty optional; it is still written,
  // as null.
  std::optional<Leaf> Spare;
  double Score = 0;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("title", r.Title);
    f("leaves", r.Leaves);
    f("groups", r.Groups);
    f("spare", r.Spare);
    f("score", r.Score);
  }
};

TEST(RewriteTexts, ReachesEveryTextAtAnyDepthAndNothingElse) {
  Tree tree{.Title = "t",
            .Leaves = std::vector<Leaf>{{"a", 1}, {"b", 2}},
            .Groups = std::map<std::string, List<std::string>>{{"g", std::vector<std::string>{"x"}},
                                                               {"h", std::nullopt}},
            .Score = 1.5};
  RewriteTexts(tree, [](const std::string& text) { return "[" + text + "]"; });
  // Key "h" maps to an absent list: the key is rewritten while its value stays null.
  EXPECT_EQ(Encode(tree).value,
            R"({"title":"[t]","leaves":[{"name":"[a]","count":1},{"name":"[b]","count":2}],)"
            R"("groups":{"[g]":["[x]"],"[h]":null},"spare":null,"score":1.5})");
}

}  // namespace
}  // namespace kavrilo::json
