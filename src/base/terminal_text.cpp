#include "base/terminal_text.h"

#include "base/utf8.h"

namespace kavrilo::base {

namespace {

constexpr std::string_view kEllipsis = "…";

bool isControl(char32_t rune) { return rune < 0x20 || (rune >= 0x7F && rune <= 0x9F); }

// The visible form of a control character; every character of it is ASCII.
std::string escaped(char32_t rune) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = rune < 0x80 ? "\\x" : "\\u00";
  out += kHex[(rune >> 4) & 0xF];
  out += kHex[rune & 0xF];
  return out;
}

}  // namespace

std::string TerminalSafe(std::string_view text, LineBreaks breaks, std::size_t maxCodePoints) {
  std::string out;
  out.reserve(text.size());
  std::size_t written = 0;  // code points in `out`
  // The longest prefix of `out`, ending between two pieces, that leaves room
  // for the ellipsis: where a text that turns out too long is cut.
  std::size_t cutBytes = 0;
  while (!text.empty()) {
    const DecodedRune r = DecodeRune(text);
    std::string piece;
    if (r.rune == '\n' && breaks == LineBreaks::kKeep) {
      piece = "\n";
    } else if (isControl(r.rune)) {
      piece = escaped(r.rune);
    } else if (r.rune == kRuneError && r.width == 1) {
      AppendRune(piece, kRuneError);
    } else {
      piece = text.substr(0, r.width);
    }
    text.remove_prefix(r.width);

    const std::size_t pieceCodePoints = CodePointCount(piece);
    if (written + pieceCodePoints > maxCodePoints) {
      out.resize(cutBytes);
      if (maxCodePoints > 0) out += kEllipsis;
      return out;
    }
    out += piece;
    written += pieceCodePoints;
    if (written < maxCodePoints) cutBytes = out.size();
  }
  return out;
}

}  // namespace kavrilo::base
