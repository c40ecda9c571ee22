#pragma once

#include <string>
#include <string_view>

// Number and string literals laid out the way the system's messages and
// documents print them.
namespace kavrilo::base::strconv {

// Formats a float with one of the layouts 'e', 'E' (d.ddde±dd), 'f' (ddd.ddd),
// 'g', 'G' (%e for large and small exponents, %f otherwise). A negative `prec`
// asks for the fewest digits that read back as the same value at `bitSize`
// (32 for a float, 64 for a double); 'g' then switches to the exponent form
// below 1e-4 and from 1e+06 on (0.5, 100, 1e+06, 1.5e-07). Otherwise `prec` is
// the number of decimals ('e', 'f') or significant digits ('g'), rounded half
// to even on the exact binary value. Exponents have at least two digits.
// NaN and the infinities print as "NaN", "+Inf" and "-Inf".
std::string FormatFloat(double v, char fmt, int prec, int bitSize);

// A double-quoted literal of `text`: \" and \\ escaped; \a \b \f \n \r \t \v
// for those controls; other ASCII controls and bytes that are not valid UTF-8
// as \xhh; other non-printable code points (C1 controls, spaces other than
// U+0020, format characters, private use, non-characters) as \uhhhh or
// \Uhhhhhhhh. Unassigned code points count as printable.
std::string Quote(std::string_view text);

// Quote, with every non-ASCII code point escaped as well.
std::string QuoteToASCII(std::string_view text);

}  // namespace kavrilo::base::strconv
