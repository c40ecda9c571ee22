#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"

namespace kavrilo::json {

// Compact: no white space. Indented: one member or element per line, two
// spaces per level, "key": value, and [] / {} for empty lists and objects.
enum class Style { kCompact, kIndented };

// Appends one JSON value to a caller's buffer, token by token, in the exact
// form of the report document (escapes, number layout, indentation).
//
// The caller drives the structure: Key() before each member of an object,
// Element() before each element of a list, then the value. A value that JSON
// cannot represent (a NaN or infinite number, a time whose year or offset
// RFC 3339 cannot write) sets error(); the text is then incomplete and the
// caller discards it. Not thread-safe; one writer per buffer.
class Writer {
 public:
  Writer(std::string& out, Style style) : out_(out), indented_(style == Style::kIndented) {}

  void BeginObject() { begin('{'); }
  void EndObject() { end('}'); }
  void BeginArray() { begin('['); }
  void EndArray() { end(']'); }
  void Key(std::string_view name);
  void Element() { separate(); }

  void Null() { out_ += "null"; }
  void Bool(bool v) { out_ += v ? "true" : "false"; }
  void Int(int64_t v);
  void Uint(uint64_t v);
  // Shortest text that reads back as the same double (float), in fixed
  // notation unless its magnitude is below 1e-6 or from 1e21 on.
  void Double(double v);
  void Float(float v);
  void String(std::string_view v);
  // Integer nanoseconds.
  void Nanoseconds(base::Duration v) { Int(v.count()); }
  // An RFC 3339 string with the time's own offset.
  void Timestamp(const base::Time& v);

  const base::Error& error() const { return error_; }

 private:
  void begin(char open);
  void end(char close);
  void separate();
  void newline();
  void fail(std::string message);

  std::string& out_;
  const bool indented_;
  int depth_ = 0;
  // Nothing written yet in the innermost open list or object.
  bool first_ = true;
  base::Error error_;
};

}  // namespace kavrilo::json
