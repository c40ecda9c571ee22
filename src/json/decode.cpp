/*
 * Turns JSON text into a tree and reads typed C++ values out of it. Document::Parse runs
 * nlohmann's SAX parser into BoundedBuilder, and only a complete tree is stored in the Document.
 * Nodes are plain pointers into that tree, so the Document must outlive them. The Decoder checks a
 * node's kind before converting it, and fail keeps the first problem together with its path.
 */
#include "json/decode.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/utf8.h"

namespace kavrilo::json::internal {
namespace {

// Signed, unsigned and floating-point values all reach the default, so messages call each of them
// "number".
const char* kindName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "bool";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::object:
      return "object";
    default:
      return "number";
  }
}

// Folds only A to Z ('A' 65 becomes 'a' 97), independent of the locale; the bytes of multibyte
// characters must match exactly.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// nlohmann's messages start with an exception tag ("[json.exception.parse_error.101] ")
// that means nothing to the reader.
std::string withoutTag(const char* what) {
  std::string_view message(what);
  if (!message.empty() && message.front() == '[') {
    const size_t close = message.find("] ");
    if (close != std::string_view::npos) message.remove_prefix(close + 2);
  }
  return std::string(message);
}

// Builds the parsed value the way nlohmann's own DOM parser does, without
// recursion, and refuses to open an array or object deeper than kMaxDepth: the
// readers of the value recurse once per level, so depth is what bounds their
// stack.
class BoundedBuilder {
 public:
  using json = nlohmann::json;

  explicit BoundedBuilder(json& root) : root_(root) {}

  // place returns the address of what it stored, never null, so these callbacks let the parser go
  // on; only open and parse_error stop it.
  bool null() { return place(nullptr) != nullptr; }
  bool boolean(bool v) { return place(v) != nullptr; }
  bool number_integer(json::number_integer_t v) { return place(v) != nullptr; }
  bool number_unsigned(json::number_unsigned_t v) { return place(v) != nullptr; }
  bool number_float(json::number_float_t v, const json::string_t&) { return place(v) != nullptr; }
  bool string(json::string_t& v) { return place(std::move(v)) != nullptr; }
  bool binary(json::binary_t& v) { return place(json::binary(std::move(v))) != nullptr; }

  bool start_object(std::size_t) { return open(json::object()); }
  bool key(json::string_t& name) {
    // A repeated key finds the member it made before, so the last duplicate wins once place
    // assigns through member_.
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const json::exception& e) {
    error_ = base::Error("json: " + withoutTag(e.what()));
    return false;
  }

  const base::Error& error() const { return error_; }

 private:
  template <class V>
  json* place(V&& v) {
    if (open_.empty()) {
      root_ = json(std::forward<V>(v));
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      // Growing the array may move its earlier elements, but those are already closed, so no
      // pointer in open_ refers to them.
      parent.emplace_back(std::forward<V>(v));
      return &parent.back();
    }
    *member_ = json(std::forward<V>(v));
    return member_;
  }

  bool open(json container) {
    // Checked before place, so a refused container is never added: the 256th level finds 255 open
    // and passes, the 257th finds 256 and ends the parse.
    if (open_.size() >= kMaxDepth) {
      error_ = base::Error("json: nesting deeper than " + std::to_string(kMaxDepth) + " levels");
      return false;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    // The container has been in its parent since open, so only the pointer is dropped.
    open_.pop_back();
    return true;
  }

  json& root_;
  std::vector<json*> open_;  // the arrays and objects not closed yet, outermost first
  // Keys of nested objects overwrite this, which works because JSON puts a key before each member
  // value.
  json* member_ = nullptr;   // where the value after an object key goes
  base::Error error_;
};

// Every byte that does not start valid UTF-8 becomes U+FFFD.
std::string withValidUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out.push_back(text[i++]);
      continue;
    }
    const base::DecodedRune r = base::DecodeRune(text.substr(i));
    // Width 1 marks a failed decode; a genuine U+FFFD in the text takes three bytes and is copied
    // as it is.
    if (r.rune == base::kRuneError && r.width == 1) {
      base::AppendRune(out, base::kRuneError);
    } else {
      out.append(text.substr(i, r.width));
    }
    i += r.width;
  }
  return out;
}

}  // namespace

bool Node::isNull() const { return value_->is_null(); }
bool Node::isArray() const { return value_->is_array(); }
bool Node::isObject() const { return value_->is_object(); }
size_t Node::size() const { return value_->size(); }
// i must be below size(), as operator[] on a const array is not bounds-checked.
Node Node::at(size_t i) const { return Node((*value_)[i]); }

std::optional<Node> Node::member(std::string_view name) const {
  // get_ref throws if the value is not an object, so callers test isObject() first, as decodeValue
  // does.
  const auto& members = value_->get_ref<const nlohmann::json::object_t&>();
  if (auto it = members.find(name); it != members.end()) return Node(it->second);
  // Readers of this document have always matched member names regardless of
  // case, so a peer that capitalises differently is still understood.
  for (const auto& [key, value] : members) {
    if (equalIgnoringCase(key, name)) return Node(value);
  }
  return std::nullopt;
}

void Node::forEachMember(void* context, void (*call)(void*, std::string_view, Node)) const {
  for (const auto& [key, value] : value_->get_ref<const nlohmann::json::object_t&>()) {
    call(context, key, Node(value));
  }
}

// Defined here because destroying the unique_ptr needs the complete json type, which the header
// only forward-declares.
Document::Document() = default;
Document::~Document() = default;

base::Error Document::Parse(std::string_view text, const DecodeOptions& options) {
  // Holds the replaced bytes that text then points at, so it has to live until sax_parse returns.
  std::string repaired;
  if (options.replaceInvalidUTF8) {
    repaired = withValidUTF8(text);
    text = repaired;
  }
  // Built apart from value_, so a failed parse leaves the previous tree in place. root()
  // dereferences value_ and therefore needs one successful Parse first.
  auto value = std::make_unique<nlohmann::json>();
  BoundedBuilder builder(*value);
  const bool ok =
      nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                nlohmann::json::input_format_t::json, !options.firstValueOnly);
  if (!ok) return builder.error();
  value_ = std::move(value);
  return {};
}

bool Decoder::read(Node n, std::string& out) {
  if (!n.value().is_string()) {
    expected(n, "string");
    return false;
  }
  out = n.value().get_ref<const std::string&>();
  return true;
}

bool Decoder::read(Node n, bool& out) {
  if (!n.value().is_boolean()) {
    expected(n, "bool");
    return false;
  }
  out = n.value().get<bool>();
  return true;
}

bool Decoder::read(Node n, double& out) {
  if (!n.value().is_number()) {
    expected(n, "number");
    return false;
  }
  // Integers are accepted too; those beyond 2^53 may round.
  out = n.value().get<double>();
  return true;
}

bool Decoder::read(Node n, float& out) {
  double wide = 0;
  if (!read(n, wide)) return false;
  const float narrow = static_cast<float>(wide);
  // 1e39 is finite as a double but infinite as a float, so it is refused; a magnitude too small
  // for a float becomes 0 without an error.
  if (std::isinf(narrow)) {
    fail("number " + n.value().dump() + " is out of range");
    return false;
  }
  out = narrow;
  return true;
}

bool Decoder::read(Node n, base::Time& out) {
  std::string text;
  if (!read(n, text)) return false;
  auto [t, err] = base::ParseRFC3339(text);
  if (err) {
    fail(err.message());
    return false;
  }
  out = std::move(t);
  return true;
}

bool Decoder::readInteger(Node n, int64_t min, int64_t max, int64_t& out) {
  const nlohmann::json& v = n.value();
  if (!v.is_number()) {
    expected(n, "integer");
    return false;
  }
  // A fraction or exponent makes the parser store a float, so 2.0 and 1e3 are refused although
  // whole. Integers too large for 64 bits are stored as floats as well and get the same message.
  if (v.is_number_float()) {
    fail("number " + v.dump() + " is not an integer");
    return false;
  }
  // Non-negative integers arrive here. Comparing before the cast keeps large values from wrapping;
  // min is not checked, so this relies on min being zero or less and max not being negative.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(max)) {
      fail("number " + v.dump() + " is out of range");
      return false;
    }
    out = static_cast<int64_t>(u);
    return true;
  }
  const int64_t i = v.get<int64_t>();
  if (i < min || i > max) {
    fail("number " + v.dump() + " is out of range");
    return false;
  }
  out = i;
  return true;
}

bool Decoder::readUnsigned(Node n, uint64_t max, uint64_t& out) {
  const nlohmann::json& v = n.value();
  if (!v.is_number()) {
    expected(n, "integer");
    return false;
  }
  if (v.is_number_float()) {
    fail("number " + v.dump() + " is not an integer");
    return false;
  }
  // The parser stores only negative integers as signed.
  if (!v.is_number_unsigned() || v.get<uint64_t>() > max) {
    fail("number " + v.dump() + " is out of range");
    return false;
  }
  out = v.get<uint64_t>();
  return true;
}

void Decoder::expected(Node n, const char* what) {
  fail(std::string("expected ") + what + ", got " + kindName(n.value()));
}

void Decoder::fail(const std::string& problem) {
  // Later failures are dropped, so the message names the first one met. The steps hops, 1 and
  // index are joined as "hops[1].index"; an empty path reads "the document".
  if (error_) return;
  std::string where;
  for (const Step& step : path_) {
    if (step.isIndex) {
      where += '[' + std::to_string(step.index) + ']';
    } else {
      if (!where.empty()) where += '.';
      where += step.key;
    }
  }
  error_ = base::Error("json: cannot decode " +
                       (where.empty() ? "the document" : '"' + where + '"') + ": " + problem);
}

}  // namespace kavrilo::json::internal
