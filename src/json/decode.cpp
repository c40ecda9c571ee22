#include "json/decode.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace kavrilo::json::internal {
namespace {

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

}  // namespace

bool Node::isNull() const { return value_->is_null(); }
bool Node::isArray() const { return value_->is_array(); }
bool Node::isObject() const { return value_->is_object(); }
size_t Node::size() const { return value_->size(); }
Node Node::at(size_t i) const { return Node((*value_)[i]); }

std::optional<Node> Node::member(std::string_view name) const {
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

Document::Document() = default;
Document::~Document() = default;

base::Error Document::Parse(std::string_view text) {
  try {
    value_ = std::make_unique<nlohmann::json>(nlohmann::json::parse(text));
  } catch (const nlohmann::json::exception& e) {
    return base::Error("json: " + withoutTag(e.what()));
  }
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
  out = n.value().get<double>();
  return true;
}

bool Decoder::read(Node n, float& out) {
  double wide = 0;
  if (!read(n, wide)) return false;
  const float narrow = static_cast<float>(wide);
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
  if (v.is_number_float()) {
    fail("number " + v.dump() + " is not an integer");
    return false;
  }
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
