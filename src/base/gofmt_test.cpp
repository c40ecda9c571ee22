/*
 * Feeds tables of template, arguments and expected text through vsprintf, grouped by argument
 * type, with a further table for the markers. One helper runs each table and reports the failing
 * template. A last test goes through the variadic sprintf and wrapf with full messages to check
 * that they convert their arguments to the same effect.
 */
#include "base/gofmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kavrilo::base::gofmt {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// FormatArg keeps a view of a text and a pointer to an Error, not copies. Rows are therefore
// written directly inside the expectAll call, where temporaries such as std::string("hi") live
// until the call has returned; a table stored in a variable first would be left with dangling
// arguments.
struct Case {
  const char* format;
  std::vector<FormatArg> args;
  std::string want;
};

void expectAll(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(vsprintf(c.format, c.args), c.want);
  }
}

// Widths and precisions interact here. "[%-10s]" of "ação" adds 6 blanks, since the text has 4
// code points though 6 bytes. "% 010x" puts 5 zeros before the 5 characters of "ab cd". "[%10.1q]"
// first cuts to one character, then quotes it to 3 columns, then adds 7 blanks.
TEST(Sprintf, Text) {
  expectAll({
      {"%s", {"hi"}, "hi"},
      {"%v", {std::string("hi")}, "hi"},
      {"[%5s]", {"ab"}, "[   ab]"},
      {"[%-5s]", {"ab"}, "[ab   ]"},
      {"[%05s]", {"ab"}, "[000ab]"},
      {"[%-10s]", {"ação"}, "[ação      ]"},  // widths count code points
      {"[%6s]", {"✅ Bom"}, "[ ✅ Bom]"},
      {"[%-15s]", {"10.0.0.1"}, "[10.0.0.1       ]"},
      {"[%2s]", {"longer"}, "[longer]"},
      {"%.2s", {"ação"}, "aç"},
      {"%.0s|", {"abc"}, "|"},
      {"%s",
       {"a\xFF"
        "b"},
       "a\xFF"
       "b"},  // bytes pass through untouched
      {"%q", {"a\"b\n"}, R"("a\"b\n")"},
      {"%+q", {"ação"}, R"("a\u00e7\u00e3o")"},
      {"[%6q]", {"a"}, R"([   "a"])"},
      {"%x", {"hi"}, "6869"},
      {"%X", {"\xFF\x01"}, "FF01"},
      {"% x", {"hi"}, "68 69"},
      {"%.1x", {"hi"}, "68"},
      {"[%6x]", {"hi"}, "[  6869]"},
      {"[%4x]", {""}, "[    ]"},
      {"% 02x", {""}, "00"},
      {"% 010x", {"\xAB\xCD"}, "00000ab cd"},
      {"[%0-5s]", {"abc"}, "[abc  ]"},
      {"[%10.1q]", {"日本語日本語"}, R"([       "日"])"},
  });
}

// The precision sets the digits and the width pads the result: "[%8.3d]" of -7 becomes "007", then
// "-007", then gets 4 blanks. Hex prints sign and magnitude, so -255 is "-ff" and not a two's
// complement pattern. The extreme values check that no digit is lost at either end of the 64-bit
// types.
TEST(Sprintf, Integers) {
  expectAll({
      {"%d", {42}, "42"},
      {"%v", {-7}, "-7"},
      {"%d", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
      {"%d", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      {"%d", {static_cast<unsigned char>(200)}, "200"},
      {"[%5d]", {42}, "[   42]"},
      {"[%-5d]", {42}, "[42   ]"},
      {"[%2d]", {3}, "[ 3]"},
      {"[%2d]", {123}, "[123]"},
      {"%05d", {42}, "00042"},
      {"%05d", {-42}, "-0042"},
      {"%-05d|", {42}, "42   |"},  // '-' beats '0'
      {"%+d %+d", {5, -5}, "+5 -5"},
      {"% d", {5}, " 5"},
      {"%+v", {5}, "5"},  // '+' with %v asks for field names, not signs
      {"%.3d", {7}, "007"},
      {"[%8.3d]", {-7}, "[    -007]"},
      {"[%08.3d]", {7}, "[     007]"},  // a precision turns zero padding off
      {"[%.0d]", {0}, "[]"},
      {"[%3.0d]", {0}, "[   ]"},
      {"%x %X", {255, 255}, "ff FF"},
      {"%x", {-255}, "-ff"},
      {"%04x", {255}, "00ff"},
      {"%x", {std::numeric_limits<uint64_t>::max()}, "ffffffffffffffff"},
  });
}

// The rounding rows depend on binary values: 2.675 is stored slightly below its decimal form and
// gives "2.67", while 0.25, 12.5 and 52.25 are exact ties that go to the even digit, "0.2", "12"
// and "52.2". With "[% 07.2f]" the blank sign uses one of the 7 columns, leaving room for 2 zeros
// before "1.00".
TEST(Sprintf, Floats) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  expectAll({
      {"%v", {1.5}, "1.5"},
      {"%v", {1e6}, "1e+06"},
      {"%v", {1.5e-7}, "1.5e-07"},
      {"%v", {100.0}, "100"},
      {"%v", {0.1f}, "0.1"},
      {"%v", {-0.0}, "-0"},
      {"%.3v", {1234.5678}, "1.23e+03"},
      {"[%6v]", {2.5}, "[   2.5]"},
      {"%f", {3.14159}, "3.141590"},
      {"%.2f", {2.675}, "2.67"},
      {"%.1f", {0.25}, "0.2"},
      {"%.0f", {12.5}, "12"},
      {"%.2f%%", {99.5}, "99.50%"},
      {"[%8.2f]", {3.14159}, "[    3.14]"},
      {"[%8.2f]", {-3.14159}, "[   -3.14]"},
      {"[%6.2f]", {100.0}, "[100.00]"},
      {"[%7.2f]", {12345.678}, "[12345.68]"},
      {"[%8.1f]", {52.25}, "[    52.2]"},
      {"[%-8.2f]", {3.14159}, "[3.14    ]"},
      {"[%-07.2f]", {-1.0}, "[-1.00  ]"},
      {"[% 07.2f]", {1.0}, "[ 001.00]"},
      {"[% 20f]", {kInf}, "[                 Inf]"},
      {"[% -8v]", {std::nan("")}, "[ NaN    ]"},
      {"[%08.2f]", {-3.14159}, "[-0003.14]"},
      {"[%08.2f]", {3.14159}, "[00003.14]"},
      {"[%+08.2f]", {3.14159}, "[+0003.14]"},
      {"%+.1f", {2.0}, "+2.0"},
      {"% .1f", {2.0}, " 2.0"},
      {"%f", {kInf}, "+Inf"},
      {"%v", {-kInf}, "-Inf"},
      {"%v", {std::nan("")}, "NaN"},
      {"%+f", {std::nan("")}, "+NaN"},
      {"[%05.1f]", {kInf}, "[ +Inf]"},  // infinities are never zero-padded
      {"[%6v]", {std::nan("")}, "[   NaN]"},
  });
}

TEST(Sprintf, BoolsDurationsErrors) {
  // Named objects, because each argument built from them stores only their address.
  const Error boom("boom");
  // A successful Error prints as plain "<nil>" with %v alone; the %s and %w rows expect a marker
  // around it.
  const Error ok;
  expectAll({
      {"%v %t", {true, false}, "true false"},
      {"[%6v]", {true}, "[  true]"},
      {"%v", {milliseconds(1500)}, "1.5s"},
      {"%s", {microseconds(850)}, "850µs"},
      {"[%-7v]", {microseconds(850)}, "[850µs  ]"},  // µ is one code point
      {"[%8v]", {seconds(1)}, "[      1s]"},
      {"%q", {seconds(2)}, R"("2s")"},
      {"%x", {seconds(1)}, "3173"},  // the hex of the text "1s"
      {"%d", {milliseconds(1500)}, "1500000000"},
      {"%v", {boom}, "boom"},
      {"%s", {boom}, "boom"},
      {"%q", {boom}, R"("boom")"},
      {"erro de conexão: %w", {boom}, "erro de conexão: boom"},
      {"%v; %w", {Error("a"), Error("b")}, "a; b"},
      {"%v", {ok}, "<nil>"},
      {"[%6v]", {ok}, "[ <nil>]"},
      {"%w", {ok}, "%!w(<nil>)"},
      {"%s", {ok}, "%!s(<nil>)"},
  });
}

// A directive that ends without a verb consumes no argument, which is why the "%010.2" and
// "%9999999999d" rows show NOVERB followed by EXTRA. In "%." the dot is the last character and so
// becomes the verb itself. A missing argument does not stop the scan, and left-over ones are
// listed in order, a nil error without a type name.
TEST(Sprintf, Markers) {
  const Error boom("boom");
  expectAll({
      {"100%%", {}, "100%"},
      {"[%5%]", {}, "[%]"},  // '%%' takes no width and no argument
      {"abc%", {}, "abc%!(NOVERB)"},
      {"abc%-5", {}, "abc%!(NOVERB)"},
      {"%s %.2", {"hi"}, "hi %!(NOVERB)"},
      {"%010.2", {"12345"}, "%!(NOVERB)%!(EXTRA string=12345)"},  // no flags in EXTRA
      {"%.", {3}, "%!.(int=3)"},
      {"%d", {}, "%!d(MISSING)"},
      {"%s e %s", {"a"}, "a e %!s(MISSING)"},
      {"hi", {"a", 1}, "hi%!(EXTRA string=a, int=1)"},
      {"%s", {"a", seconds(1), Error()}, "a%!(EXTRA time.Duration=1s, <nil>)"},
      {"%d", {1.5}, "%!d(float64=1.5)"},
      {"%5d", {1.5}, "%!d(float64=  1.5)"},  // the width still applies inside
      {"%d", {1.5f}, "%!d(float32=1.5)"},
      {"%s", {5}, "%!s(int=5)"},
      {"%s", {5u}, "%!s(uint=5)"},
      {"%f", {5}, "%!f(int=5)"},
      {"%d", {"x"}, "%!d(string=x)"},
      {"%d", {true}, "%!d(bool=true)"},
      {"%t", {1}, "%!t(int=1)"},
      {"%f", {seconds(1)}, "%!f(time.Duration=1000000000)"},
      {"%d", {boom}, "%!d(error=boom)"},
      {"%w", {"text"}, "%!w(string=text)"},
      {"%z", {1}, "%!z(int=1)"},
      {"%é", {1}, "%!é(int=1)"},
      {"%9999999999d", {1}, "%!(NOVERB)%!(EXTRA int=1)"},
  });
}

TEST(Sprintf, VariadicFormsMatch) {
  const std::string target = "8.8.8.8";
  // The Error temporary is only pointed to by its argument, but it lives until the whole
  // expression ends, after the text has been built.
  EXPECT_EQ(sprintf("nethealth: falha no ping para %s: %v", target, Error("timeout")),
            "nethealth: falha no ping para 8.8.8.8: timeout");
  EXPECT_EQ(sprintf("Falha no envio (Tentativa %d/%d): %v. Retentando em %v...", 1, 3, Error("503"),
                    seconds(2)),
            "Falha no envio (Tentativa 1/3): 503. Retentando em 2s...");
  // Comparing whole Errors checks the failed state along with the message.
  EXPECT_EQ(wrapf("falha ao executar netstat: %w", Error("exit status 1")),
            Error("falha ao executar netstat: exit status 1"));
}

}  // namespace
}  // namespace kavrilo::base::gofmt
