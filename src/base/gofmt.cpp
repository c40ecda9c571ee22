/*
 * Formats typed arguments by a template with Go-style verbs. A Printer scans the template once,
 * copies literal text, and for each directive resets and fills the shared flags before handing the
 * next argument to printArg, which dispatches on the argument's type. The formatters read those
 * flags, build their text and mostly finish in pad, which applies the width and appends to the
 * output. Mismatched verbs and missing or left-over arguments become markers within the text, so
 * the result itself reports them.
 */
#include "base/gofmt.h"

#include <algorithm>

#include "base/strconv.h"
#include "base/utf8.h"

namespace kavrilo::base::gofmt {

namespace {

// Merges several lambdas into one callable, so std::visit selects a branch by the type the
// argument holds.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// clang 14 does not deduce an aggregate's template arguments by itself.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The settings of one directive. The two present fields separate "not given" from an explicit 0:
// for the value 0, "%.0d" prints nothing while "%d" prints "0".
struct Flags {
  bool minus = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool widPresent = false;
  bool precPresent = false;
  std::size_t wid = 0;
  int prec = 0;
};

// Widths and precisions this long are a broken format rather than a request.
constexpr std::size_t kMaxNumber = 1'000'000;

// Reads a decimal number at `i`. An absurdly long number swallows the rest of
// the format, which then ends without a verb.
std::size_t parseNumber(std::string_view format, std::size_t i, std::size_t& num, bool& present) {
  num = 0;
  present = false;
  for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
    // Tested before the next digit is added, so a returned number is at most 10,000,009 and fits
    // the int precision. In "%9999999999d" the value is 9,999,999 when the eighth digit arrives
    // and trips the limit.
    if (num > kMaxNumber) {
      num = 0;
      present = false;
      return format.size();
    }
    num = num * 10 + static_cast<std::size_t>(format[i] - '0');
    present = true;
  }
  return i;
}

// An Error that did not fail plays the part of Go's nil error. For other argument types get_if
// gives null, hence the first test.
bool isNilError(const FormatArg& arg) {
  const auto* e = std::get_if<const Error*>(&arg.value());
  return e != nullptr && !(*e)->failed();
}

std::string_view typeName(const FormatArg& arg) {
  return std::visit(Overloaded{
                        [](std::string_view) { return "string"; },
                        [](int64_t) { return "int"; },
                        [](uint64_t) { return "uint"; },
                        [](float) { return "float32"; },
                        [](double) { return "float64"; },
                        [](bool) { return "bool"; },
                        [](std::chrono::nanoseconds) { return "time.Duration"; },
                        [](const Error*) { return "error"; },
                    },
                    arg.value());
}

bool takesText(char32_t verb) {
  return verb == 'v' || verb == 's' || verb == 'q' || verb == 'x' || verb == 'X';
}

// Formatters take their flags from f_, not from parameters, so f_ must be set before printArg is
// called. One object serves one print call, which moves the buffer out at the end.
class Printer {
 public:
  std::string print(std::string_view format, const std::vector<FormatArg>& args);

 private:
  void printArg(const FormatArg& arg, char32_t verb);
  void badVerb(const FormatArg* arg, char32_t verb);
  void fmtText(std::string_view s, char32_t verb, const FormatArg& arg);
  void fmtInteger(uint64_t u, bool negative, char32_t verb, const FormatArg& arg);
  void fmtFloat(double v, int bitSize, char32_t verb, const FormatArg& arg);
  void pad(std::string_view s, bool zeros);

  std::string out_;
  Flags f_;
  // Inside a marker values print plainly: a duration as its nanoseconds.
  bool erroring_ = false;
};

std::string Printer::print(std::string_view format, const std::vector<FormatArg>& args) {
  std::size_t argNum = 0;
  const std::size_t end = format.size();
  for (std::size_t i = 0; i < end;) {
    const std::size_t literal = i;
    while (i < end && format[i] != '%') ++i;
    out_.append(format.substr(literal, i - literal));
    if (i >= end) break;
    ++i;

    f_ = Flags{};
    for (; i < end; ++i) {
      const char c = format[i];
      if (c == '-') {
        f_.minus = true;
        f_.zero = false;  // zero padding only ever goes on the left
      } else if (c == '0') {
        // Together with the reset above, this makes '-' win in either order: "%-05d" and "%0-5d"
        // both align left with blanks.
        f_.zero = !f_.minus;
      } else if (c == '+') {
        f_.plus = true;
      } else if (c == ' ') {
        f_.space = true;
      } else {
        break;
      }
    }
    i = parseNumber(format, i, f_.wid, f_.widPresent);
    // A '.' that ends the format is taken as the verb.
    if (i + 1 < end && format[i] == '.') {
      std::size_t prec = 0;
      i = parseNumber(format, i + 1, prec, f_.precPresent);
      f_.prec = static_cast<int>(prec);
      f_.precPresent = true;  // "%.f" means precision 0
    }
    if (i >= end) {
      out_ += "%!(NOVERB)";
      break;
    }

    // Decoding a whole code point lets "%é" consume both of its bytes and reappear intact in a
    // marker.
    const DecodedRune verb = DecodeRune(format.substr(i));
    i += verb.width;
    if (verb.rune == '%') {
      out_.push_back('%');
      continue;
    }
    if (argNum >= args.size()) {
      out_ += "%!";
      AppendRune(out_, verb.rune);
      out_ += "(MISSING)";
      continue;
    }
    // '+' only asks for field names with %v, which plain values do not have.
    if (verb.rune == 'v' || verb.rune == 'w') f_.plus = false;
    // Only this line consumes an argument, so "%%" leaves the next one for the following
    // directive.
    printArg(args[argNum++], verb.rune);
  }

  if (argNum < args.size()) {
    // Clears what the last directive left behind: "%010.2" with "12345" must list string=12345,
    // neither padded nor cut.
    f_ = Flags{};
    out_ += "%!(EXTRA ";
    for (std::size_t k = argNum; k < args.size(); ++k) {
      if (k > argNum) out_ += ", ";
      if (isNilError(args[k])) {
        out_ += "<nil>";
        continue;
      }
      out_ += typeName(args[k]);
      out_.push_back('=');
      printArg(args[k], 'v');
    }
    out_.push_back(')');
  }
  // A member is not moved implicitly on return, so the move is spelled out to avoid a copy.
  return std::move(out_);
}

void Printer::printArg(const FormatArg& arg, char32_t verb) {
  // Must come before the dispatch, which would print a successful Error as its empty message
  // instead of "<nil>".
  if (isNilError(arg)) {
    if (verb == 'v') {
      pad("<nil>", f_.zero);
    } else {
      badVerb(nullptr, verb);
    }
    return;
  }
  if (verb == 'w' && !std::holds_alternative<const Error*>(arg.value())) {
    badVerb(&arg, verb);
    return;
  }
  std::visit(Overloaded{
                 [&](std::string_view s) { fmtText(s, verb, arg); },
                 [&](int64_t v) {
                   // Negating in unsigned arithmetic also covers the smallest int64_t, giving
                   // 9223372036854775808, which the signed type cannot hold.
                   const auto magnitude = static_cast<uint64_t>(v);
                   fmtInteger(v < 0 ? 0 - magnitude : magnitude, v < 0, verb, arg);
                 },
                 [&](uint64_t v) { fmtInteger(v, false, verb, arg); },
                 [&](float v) { fmtFloat(v, 32, verb, arg); },
                 [&](double v) { fmtFloat(v, 64, verb, arg); },
                 [&](bool v) {
                   if (verb == 'v' || verb == 't') {
                     pad(v ? "true" : "false", f_.zero);
                   } else {
                     badVerb(&arg, verb);
                   }
                 },
                 [&](std::chrono::nanoseconds v) {
                   // With 'f', a duration goes on to fmtInteger, which rejects the verb through
                   // badVerb. The nested 'v' call arrives here with erroring_ set and prints the
                   // count: "%!f(time.Duration=1000000000)" for one second.
                   if (!erroring_ && takesText(verb)) {
                     fmtText(DurationText(v), verb, arg);
                     return;
                   }
                   const auto magnitude = static_cast<uint64_t>(v.count());
                   fmtInteger(v.count() < 0 ? 0 - magnitude : magnitude, v.count() < 0, verb, arg);
                 },
                 [&](const Error* e) { fmtText(e->message(), verb == 'w' ? 'v' : verb, arg); },
             },
             arg.value());
}

// Prints the marker for a verb the value does not take; a null arg stands for the nil error. The
// nested printArg cannot come back here, because each formatter accepts 'v'. The flags stay in
// force, so "%5d" with 1.5 gives "%!d(float64=  1.5)".
void Printer::badVerb(const FormatArg* arg, char32_t verb) {
  erroring_ = true;
  out_ += "%!";
  AppendRune(out_, verb);
  out_.push_back('(');
  if (arg != nullptr) {
    out_ += typeName(*arg);
    out_.push_back('=');
    printArg(*arg, 'v');
  } else {
    out_ += "<nil>";
  }
  out_.push_back(')');
  erroring_ = false;
}

void Printer::fmtText(std::string_view s, char32_t verb, const FormatArg& arg) {
  switch (verb) {
    case 'v':
    case 's':
    case 'q': {
      if (f_.precPresent) {
        // The precision is a number of code points to keep.
        std::size_t cut = 0;
        // Advances by whole code points so that none is split: "%.2s" of "ação" keeps 1 + 2 bytes,
        // "aç".
        for (int n = 0; n < f_.prec && cut < s.size(); ++n) cut += DecodeRune(s.substr(cut)).width;
        s = s.substr(0, cut);
      }
      if (verb == 'q') {
        // Quoting follows the cut, so the precision ignores the quotes while the width counts
        // them.
        pad(f_.plus ? strconv::QuoteToASCII(s) : strconv::Quote(s), f_.zero);
      } else {
        pad(s, f_.zero);
      }
      return;
    }
    case 'x':
    case 'X': {
      const char* digits = verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
      std::size_t length = s.size();
      // For hex the precision counts bytes of the input, not code points or digits: "%.1x" of "hi"
      // gives "68".
      if (f_.precPresent && static_cast<std::size_t>(f_.prec) < length) length = f_.prec;
      std::string hex;
      for (std::size_t i = 0; i < length; ++i) {
        if (f_.space && i > 0) hex.push_back(' ');
        const auto c = static_cast<unsigned char>(s[i]);
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 0xF]);
      }
      pad(hex, f_.zero);
      return;
    }
    default:
      badVerb(&arg, verb);
  }
}

void Printer::fmtInteger(uint64_t u, bool negative, char32_t verb, const FormatArg& arg) {
  unsigned base = 10;
  const char* digits = "0123456789abcdef";
  switch (verb) {
    case 'v':
    case 'd':
      break;
    case 'x':
      base = 16;
      break;
    case 'X':
      base = 16;
      digits = "0123456789ABCDEF";
      break;
    default:
      badVerb(&arg, verb);
      return;
  }

  // Both %.3d and %03d ask for leading zeros; an explicit precision wins and
  // the width is then filled with blanks.
  std::size_t minDigits = 0;
  if (f_.precPresent) {
    minDigits = static_cast<std::size_t>(f_.prec);
    // An explicit precision of 0 prints the value 0 as no digits and no sign, only the blanks of
    // the width.
    if (minDigits == 0 && u == 0) {
      pad("", false);
      return;
    }
  } else if (f_.zero && f_.widPresent) {
    minDigits = f_.wid;
    // The sign takes one column of the width: "%05d" of -42 asks for 4 digits and gives "-0042".
    if ((negative || f_.plus || f_.space) && minDigits > 0) --minDigits;
  }

  std::string text;
  // Digits come out lowest first, so zeros and sign are appended behind them and the whole is
  // reversed: "24", "2400", "2400-", "-0042".
  do {
    text.push_back(digits[u % base]);
    u /= base;
  } while (u != 0);
  if (text.size() < minDigits) text.append(minDigits - text.size(), '0');
  if (negative) {
    text.push_back('-');
  } else if (f_.plus) {
    text.push_back('+');
  } else if (f_.space) {
    text.push_back(' ');
  }
  std::reverse(text.begin(), text.end());
  pad(text, false);
}

void Printer::fmtFloat(double v, int bitSize, char32_t verb, const FormatArg& arg) {
  char layout;
  int prec;
  if (verb == 'v') {
    layout = 'g';
    prec = -1;
  } else if (verb == 'f') {
    layout = 'f';
    prec = 6;
  } else {
    badVerb(&arg, verb);
    return;
  }
  if (f_.precPresent) prec = f_.prec;

  // Every number gets a sign first; it is dropped again below when it is a
  // '+' nobody asked for.
  std::string num = strconv::FormatFloat(v, layout, prec, bitSize);
  if (num[0] != '-' && num[0] != '+') num.insert(0, 1, '+');
  if (f_.space && num[0] == '+' && !f_.plus) num[0] = ' ';

  // Infinities and NaN are not numbers to pad with zeros; NaN shows a sign
  // only when one was asked for.
  if (num[1] == 'I' || num[1] == 'N') {
    if (num[1] == 'N' && !f_.space && !f_.plus) num.erase(0, 1);
    pad(num, false);
    return;
  }
  if (f_.plus || num[0] != '+') {
    // "%08.2f" of -3.14159 starts as "-3.14", 5 characters, so the sign is followed by 3 zeros and
    // then "3.14".
    if (f_.zero && f_.widPresent && f_.wid > num.size()) {
      // The zeros go between the sign and the digits.
      out_.push_back(num[0]);
      out_.append(f_.wid - num.size(), '0');
      out_.append(num, 1);
      return;
    }
    pad(num, f_.zero);
    return;
  }
  pad(std::string_view(num).substr(1), f_.zero);
}

// Measures the text in code points; text that already fills the width is appended whole. Left
// alignment fills with blanks whatever zeros says.
void Printer::pad(std::string_view s, bool zeros) {
  const std::size_t length = CodePointCount(s);
  const std::size_t fill = f_.widPresent && f_.wid > length ? f_.wid - length : 0;
  if (f_.minus) {
    out_ += s;
    out_.append(fill, ' ');
  } else {
    out_.append(fill, zeros ? '0' : ' ');
    out_ += s;
  }
}

}  // namespace

std::string vsprintf(std::string_view format, const std::vector<FormatArg>& args) {
  return Printer().print(format, args);
}

}  // namespace kavrilo::base::gofmt
