/*
 * Exercises Decode on small records: round trips through Encode, name matching, exact error texts,
 * the depth limit and the forgiving options. An error converts to true, so
 * ASSERT_FALSE(Decode(...)) demands success. The records list their members in a fields template
 * that Encode and Decode both walk. What a record holds before the call matters in several tests,
 * because Decode keeps members the text does not mention.
 */
#include "json/decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/encode.h"

namespace kavrilo::json {
namespace {

using namespace std::chrono_literals;

struct Hop {
  int64_t Index = 0;
  std::string Host;
  float Loss = 0;

  // Self is deduced as const when encoding and as mutable when decoding, so one list serves both
  // directions.
  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("index", r.Index);
    // kOmitEmpty affects writing only; the decoder's visitor takes the flag and ignores it.
    f("host", r.Host, kOmitEmpty);
    f("loss", r.Loss);
  }
  friend bool operator==(const Hop&, const Hop&) = default;
};

// Gives the decoder's branches a member each, except for unsigned integers; the float comes from
// Hop.
struct Probe {
  std::string Name;
  bool Ok = false;
  int32_t Count = 0;
  double Ratio = 0;
  base::Duration Elapsed{};
  base::Time At;
  List<Hop> Hops;
  List<std::string> Notes;
  Map<List<Hop>> ByTarget;
  std::vector<int64_t> Sizes;
  std::map<std::string, std::string> Labels;
  Hop Last;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("name", r.Name);
    f("ok", r.Ok);
    f("count", r.Count);
    f("ratio", r.Ratio);
    f("elapsed", r.Elapsed);
    f("at", r.At);
    f("hops", r.Hops);
    f("notes", r.Notes, kOmitEmpty);
    f("by_target", r.ByTarget);
    f("sizes", r.Sizes);
    f("labels", r.Labels);
    // Capitalised unlike the others, so that a lower-case "last" in a text has to be matched by
    // folding.
    f("Last", r.Last);
  }
  friend bool operator==(const Probe&, const Probe&) = default;
};

TEST(DecodeTest, RoundTrip) {
  Probe run;
  run.Name = "a<b>\u2028\n✅";
  run.Ok = true;
  run.Count = -7;
  // The sum needs 17 significant digits, 0.30000000000000004, to read back as the same double.
  run.Ratio = 0.1 + 0.2;
  run.Elapsed = 1500ms;
  run.At = base::ParseRFC3339("2025-10-14T12:30:00.000000100Z").value;
  // 0.1f is written as 0.1, read as a double and narrowed to the same float again.
  run.Hops = {{{1, "gw", 0.1f}, {2, "", 16777216.0f}}};
  run.Notes.emplace();  // omitted when written, so it reads back absent
  // An empty list and an absent one must stay distinct inside a map: x is written as [] and y as
  // null, and both keys come back.
  run.ByTarget = {{{"x", List<Hop>{}}, {"y", std::nullopt}}};
  run.Sizes = {1, 1ll << 62};
  run.Labels = {{"k", "v"}};
  run.Last = {3, "h", 1e-7f};

  for (Style style : {Style::kCompact, Style::kIndented}) {
    auto [text, err] = Encode(run, style);
    ASSERT_FALSE(err) << err.message();
    Probe back;
    ASSERT_FALSE(Decode(text, back)) << text;
    Probe expected = run;
    expected.Notes.reset();
    EXPECT_EQ(back, expected) << text;
  }
}

TEST(DecodeTest, UnknownMembersIgnoredMissingOnesKept) {
  Probe run;
  run.Count = 9;  // not in the text: stays
  // Filled beforehand so that the null in the text has something to clear.
  run.Hops = {{{1, "gw", 0}}};
  const base::Error err = Decode(R"({"name":"n","unknown":{"deep":[1,2]},"hops":null,
                                     "notes":[],"Last":{"index":4,"extra":true},"at":null})",
                                 run);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(run.Name, "n");
  EXPECT_EQ(run.Count, 9);
  EXPECT_FALSE(run.Hops.has_value());  // null makes a list absent
  ASSERT_TRUE(run.Notes.has_value());
  EXPECT_TRUE(run.Notes->empty());
  EXPECT_EQ(run.Last, (Hop{4, "", 0}));
  EXPECT_TRUE(run.At.IsZero());
  EXPECT_FALSE(run.ByTarget.has_value());
}

TEST(DecodeTest, MemberNamesMatchIgnoringCase) {
  Probe run;
  // Folding works both ways: "NAME" finds the lower-case name, and "last" finds the capitalised
  // Last.
  ASSERT_FALSE(Decode(R"({"NAME":"upper","last":{"Index":2},"Ok":true})", run));
  EXPECT_EQ(run.Name, "upper");
  EXPECT_TRUE(run.Ok);
  EXPECT_EQ(run.Last.Index, 2);
  // An exact match wins over a differently capitalised one.
  ASSERT_FALSE(Decode(R"({"Name":"folded","name":"exact"})", run));
  EXPECT_EQ(run.Name, "exact");
}

TEST(DecodeTest, TopLevelList) {
  List<Hop> hops;
  ASSERT_FALSE(Decode(R"([{"index":1},{"index":2,"host":"b"}])", hops));
  EXPECT_EQ(hops, (List<Hop>{{{1, "", 0}, {2, "b", 0}}}));
  ASSERT_FALSE(Decode("null", hops));
  // null resets the optional, whereas the [] decoded next gives a list that is present but has no
  // elements.
  EXPECT_FALSE(hops.has_value());
  ASSERT_FALSE(Decode("[]", hops));
  EXPECT_EQ(hops, List<Hop>{std::vector<Hop>{}});
}

TEST(DecodeTest, Errors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The count 3000000000 exceeds the int32_t maximum of 2147483647. -1e3 is whole, but its
  // exponent makes the parser store a float, which is printed as -1000.0. The last case fails at
  // the root, where the path is empty.
  const Case cases[] = {
      {R"({"count":"3"})", R"(json: cannot decode "count": expected integer, got string)"},
      {R"({"count":1.5})", R"(json: cannot decode "count": number 1.5 is not an integer)"},
      {R"({"count":3000000000})",
       R"(json: cannot decode "count": number 3000000000 is out of range)"},
      {R"({"elapsed":-1e3})", R"(json: cannot decode "elapsed": number -1000.0 is not an integer)"},
      {R"({"ok":1})", R"(json: cannot decode "ok": expected bool, got number)"},
      {R"({"ratio":"x"})", R"(json: cannot decode "ratio": expected number, got string)"},
      {R"({"hops":{}})", R"(json: cannot decode "hops": expected array, got object)"},
      {R"({"hops":[{"index":1},{"index":true}]})",
       R"(json: cannot decode "hops[1].index": expected integer, got bool)"},
      {R"({"hops":[{"loss":1e39}]})",
       R"(json: cannot decode "hops[0].loss": number 1e+39 is out of range)"},
      {R"({"by_target":{"a":[{"host":7}]}})",
       R"(json: cannot decode "by_target.a[0].host": expected string, got number)"},
      {R"({"at":"2025-10-14"})",
       R"(json: cannot decode "at": parsing time "2025-10-14" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "T")"},
      {R"({"at":0})", R"(json: cannot decode "at": expected string, got number)"},
      {R"([1])", R"(json: cannot decode the document: expected object, got array)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new record for each case keeps values filled by one text from reaching the next.
    Probe run;
    EXPECT_EQ(Decode(c.text, run).message(), c.error);
  }
}

TEST(DecodeTest, WrongMemberDoesNotStopTheRest) {
  Probe run;
  // Two values are wrong here, count and hops[0].index. Members are visited in field-list order,
  // which puts count before hops, so count is the one reported.
  const base::Error err = Decode(R"({"count":"x","name":"kept","hops":[{"index":"y"},{}]})", run);
  EXPECT_EQ(err.message(), R"(json: cannot decode "count": expected integer, got string)");
  EXPECT_EQ(run.Name, "kept");
  // Each element is appended before it is decoded, so the one that failed stays in the list with
  // its defaults.
  EXPECT_EQ(run.Hops, (List<Hop>{{{0, "", 0}, {0, "", 0}}}));
}

TEST(DecodeTest, SyntaxErrorsLeaveTheValueAlone) {
  Probe run;
  run.Name = "before";
  // The third text holds a complete object, yet the strict defaults reject what follows it, and
  // since parsing finishes before decoding starts, "x" never reaches Name.
  for (const char* text : {"", R"({"name":)", R"({"name":"x"} trailing)", "{'name':1}"}) {
    SCOPED_TRACE(text);
    const base::Error err = Decode(text, run);
    EXPECT_THAT(err.message(), ::testing::StartsWith("json: parse error at line 1, column "));
    EXPECT_EQ(run.Name, "before");
  }
}

// A record that holds itself, as trees read from outside do.
struct Tree {
  std::string Name;
  List<Tree> Children;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("name", r.Name);
    f("children", r.Children);
  }
};

// {"children":[{"children":[ ... ]}]} with `levels` trees, innermost named "leaf".
std::string nestedTrees(std::size_t levels) {
  // For 3 levels each loop runs twice, giving {"children":[{"children":[{"name":"leaf"}]}]}.
  std::string text;
  for (std::size_t i = 1; i < levels; ++i) text += R"({"children":[)";
  text += R"({"name":"leaf"})";
  for (std::size_t i = 1; i < levels; ++i) text += "]}";
  return text;
}

std::size_t treeDepth(const Tree& t) {
  // Counts the root as 1 and follows first children only, which suffices for nestedTrees, where no
  // list has more than one element.
  std::size_t depth = 1;
  for (const Tree* node = &t; node->Children && !node->Children->empty();
       node = &node->Children->front()) {
    ++depth;
  }
  return depth;
}

TEST(DecodeTest, NestingDepthIsBounded) {
  const std::string tooDeep = "json: nesting deeper than 256 levels";
  struct Case {
    std::string name;
    std::string text;
    std::string wantError;
  };
  // The object around "other" is a level itself, so 255 brackets reach the limit of 256 and 256
  // exceed it. Unknown members count because the limit applies during parsing. The unclosed arrays
  // report depth, not syntax, as the 257th bracket comes before the end of the text.
  const Case cases[] = {
      // Each tree below the root takes an array and an object: 128 trees are
      // 255 levels, 129 are 257.
      {"128 trees", nestedTrees(128), ""},
      {"129 trees", nestedTrees(129), tooDeep},
      {"25,000 trees", nestedTrees(25000), tooDeep},
      {"256 arrays in a member",
       R"({"name":"x","other":)" + std::string(255, '[') + std::string(255, ']') + "}", ""},
      {"257 arrays in an unknown member",
       R"({"name":"x","other":)" + std::string(256, '[') + std::string(256, ']') + "}", tooDeep},
      {"25,000 unclosed arrays", std::string(25000, '['), tooDeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    tree.Name = "before";
    EXPECT_EQ(Decode(c.text, tree).message(), c.wantError);
    if (c.wantError.empty()) continue;
    EXPECT_EQ(tree.Name, "before");
    EXPECT_FALSE(tree.Children.has_value());
  }
  // Decoded once more to show that an accepted depth arrives with no level lost.
  Tree tree;
  ASSERT_FALSE(Decode(nestedTrees(128), tree));
  EXPECT_EQ(treeDepth(tree), 128u);
}

TEST(DecodeTest, ForgivingOptions) {
  const DecodeOptions forgiving{.replaceInvalidUTF8 = true, .firstValueOnly = true};
  struct Case {
    std::string name;
    std::string text;
    std::string wantName;  // with the forgiving options
  };
  // In the second case b cuts a three-byte sequence short after two bytes; each of them is
  // replaced separately, and the stray \x80 gives the third U+FFFD. The literal is split so that b
  // is not read as another hex digit.
  const Case cases[] = {
      {"Latin-1 byte", "{\"name\":\"S\xe3o Paulo\"}", "S\uFFFDo Paulo"},
      {"cut-off sequence and stray continuation",
       "{\"name\":\"a\xe2\x82"
       "b\x80\"}",
       "a\uFFFD\uFFFDb\uFFFD"},
      {"valid UTF-8 kept", "{\"name\":\"ação ✅\"}", "ação ✅"},
      {"trailing text", R"({"name":"x"} <!-- served by -->)", "x"},
      {"second value", R"({"name":"first"}{"name":"second"})", "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree strict;
    const bool valid = c.name == "valid UTF-8 kept";
    // Without the options every text but the valid one must fail, which ties the results below to
    // the options.
    EXPECT_EQ(static_cast<bool>(Decode(c.text, strict)), !valid);
    Tree tree;
    const base::Error err = Decode(c.text, tree, forgiving);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(tree.Name, c.wantName);
  }
  // The options do not excuse an empty or cut-off value, nor do they lift the depth limit.
  Tree tree;
  EXPECT_TRUE(Decode("", tree, forgiving));
  EXPECT_TRUE(Decode(R"({"name":)", tree, forgiving));
  EXPECT_EQ(Decode(std::string(300, '[') + " trailing", tree, forgiving).message(),
            "json: nesting deeper than 256 levels");
}

}  // namespace
}  // namespace kavrilo::json
