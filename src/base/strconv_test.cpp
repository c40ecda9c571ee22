/*
 * Checks number and string literals against tables of expected text. FormatFloat is run over
 * shortest and fixed precision, both sides of the switch between plain and exponent notation,
 * signed zero, ties and the non-finite values. Each quoting row holds one input with two expected
 * results, one for Quote and one for QuoteToASCII, so a row shows where the two differ.
 */
#include "base/strconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kavrilo::base::strconv {
namespace {

// Some rows sit right on a rule. 0.125 and 0.375 are exact in binary, so at two decimals they are
// true ties and go to the even digit, 0.12 and 0.38. 16777216 has exponent 7, past the limit of 6
// for shortest 'g', so it takes the exponent form with all eight digits.
TEST(FormatFloat, Layouts) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    char fmt;
    int prec;
    int bitSize;
    const char* want;
  } cases[] = {
      // Shortest 'g': plain notation for exponents -4..5.
      {1.5, 'g', -1, 64, "1.5"},
      {0.5, 'g', -1, 64, "0.5"},
      {100, 'g', -1, 64, "100"},
      {123456, 'g', -1, 64, "123456"},
      {1e6, 'g', -1, 64, "1e+06"},
      {1234567, 'g', -1, 64, "1.234567e+06"},
      {0.0001, 'g', -1, 64, "0.0001"},
      {0.00001, 'g', -1, 64, "1e-05"},
      {1.5e-7, 'g', -1, 64, "1.5e-07"},
      {1e21, 'g', -1, 64, "1e+21"},
      {1e100, 'g', -1, 64, "1e+100"},
      {0.1, 'g', -1, 64, "0.1"},
      {0.1 + 0.2, 'g', -1, 64, "0.30000000000000004"},
      {5e-324, 'g', -1, 64, "5e-324"},
      {1.7976931348623157e308, 'g', -1, 64, "1.7976931348623157e+308"},
      {0, 'g', -1, 64, "0"},
      {-0.0, 'g', -1, 64, "-0"},
      {-2.5, 'g', -1, 64, "-2.5"},
      {1e6, 'G', -1, 64, "1E+06"},
      // A float's shortest text is shorter than that of the same double.
      {0.1f, 'g', -1, 32, "0.1"},
      {0.1f, 'g', -1, 64, "0.10000000149011612"},
      {16777216.0f, 'g', -1, 32, "1.6777216e+07"},
      // Shortest 'e' and 'f'.
      {1e-7, 'e', -1, 64, "1e-07"},
      {123.456, 'e', -1, 64, "1.23456e+02"},
      {0, 'e', -1, 64, "0e+00"},
      {1e21, 'f', -1, 64, "1000000000000000000000"},
      {1.5e-7, 'f', -1, 64, "0.00000015"},
      {123.456, 'f', -1, 64, "123.456"},
      // Fixed precision rounds the exact binary value, ties to even.
      {3.14159, 'f', 2, 64, "3.14"},
      {2.675, 'f', 2, 64, "2.67"},  // 2.67499999...
      {12.5, 'f', 0, 64, "12"},
      {13.5, 'f', 0, 64, "14"},
      {0.125, 'f', 2, 64, "0.12"},
      {0.375, 'f', 2, 64, "0.38"},
      {-1.005, 'f', 2, 64, "-1.00"},
      {-0.001, 'f', 2, 64, "-0.00"},
      {1e22, 'f', 1, 64, "10000000000000000000000.0"},
      {1234.5678, 'e', 2, 64, "1.23e+03"},
      {0, 'e', 3, 64, "0.000e+00"},
      {1234.5678, 'g', 3, 64, "1.23e+03"},
      {100, 'g', 3, 64, "100"},
      {1, 'g', 3, 64, "1"},
      {0.000012345, 'g', 2, 64, "1.2e-05"},
      {123456, 'g', 0, 64, "1e+05"},
      {std::nan(""), 'g', -1, 64, "NaN"},
      {kInf, 'f', 2, 64, "+Inf"},
      {-kInf, 'g', -1, 64, "-Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.v << " '" << c.fmt << "' " << c.prec << " " << c.bitSize);
    // The comparison is on text, so the NaN row can match although NaN never equals itself, and
    // "-0" is told apart from "0".
    EXPECT_EQ(FormatFloat(c.v, c.fmt, c.prec, c.bitSize), c.want);
  }
}

TEST(Quote, Escapes) {
  struct Case {
    // A std::string, because one input contains a NUL byte and is built with an explicit length;
    // the expected texts spell that byte as an escape and can stay C strings.
    std::string text;
    const char* quoted;
    const char* ascii;
  } cases[] = {
      {"hello", R"("hello")", R"("hello")"},
      {"", R"("")", R"("")"},
      {"a\"b\\c'", R"("a\"b\\c'")", R"("a\"b\\c'")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1b\x7f", 4), R"("\x00\x01\x1b\x7f")", R"("\x00\x01\x1b\x7f")"},
      {"ação ✅", R"("ação ✅")", R"("a\u00e7\u00e3o \u2705")"},
      {"😀", R"("😀")", R"("\U0001f600")"},
      {"\xFF", R"("\xff")", R"("\xff")"},
      {"\xE2\x9C", R"("\xe2\x9c")", R"("\xe2\x9c")"},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\"", R"("\ufffd")"},
      {"\xC2\x85", R"("\u0085")", R"("\u0085")"},  // C1 control
      {"!\u00a0!\u2000!\u3000!", R"("!\u00a0!\u2000!\u3000!")", R"("!\u00a0!\u2000!\u3000!")"},
      {"\xE2\x80\xA8", R"("\u2028")", R"("\u2028")"},  // line separator
      {"\xEF\xBB\xBF", R"("\ufeff")", R"("\ufeff")"},  // byte order mark
      {"\xEE\x80\x80", R"("\ue000")", R"("\ue000")"},  // private use
      {"\xF4\x8F\xBF\xBF", R"("\U0010ffff")", R"("\U0010ffff")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(Quote(c.text), c.quoted);
    EXPECT_EQ(QuoteToASCII(c.text), c.ascii);
  }
}

}  // namespace
}  // namespace kavrilo::base::strconv
