#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "json/fields.h"
#include "json/traits.h"

namespace kavrilo::json {

// The deepest nesting of arrays and objects a document may have; deeper text
// is refused before anything is decoded.
inline constexpr std::size_t kMaxDepth = 256;

// How forgiving Decode is with the text it is given. The defaults are strict:
// a document written by this program reads back exactly or not at all.
struct DecodeOptions {
  // Bytes that are not valid UTF-8 become U+FFFD instead of failing the parse.
  bool replaceInvalidUTF8 = false;
  // Only the first JSON value is read; whatever follows it is ignored.
  bool firstValueOnly = false;
};

namespace internal {

// A read-only view of one value inside a parsed Document.
class Node {
 public:
  explicit Node(const nlohmann::json& value) : value_(&value) {}

  bool isNull() const;
  bool isArray() const;
  bool isObject() const;

  // Elements of an array.
  size_t size() const;
  Node at(size_t i) const;

  // The object member named `name`, or, failing an exact match, the first
  // whose name differs only in ASCII letter case; nothing when neither exists.
  std::optional<Node> member(std::string_view name) const;

  // Calls f(std::string_view key, Node value) for each member of an object,
  // in key order.
  template <class F>
  void forEachMember(F&& f) const {
    forEachMember(&f, [](void* context, std::string_view key, Node value) {
      (*static_cast<std::remove_reference_t<F>*>(context))(key, value);
    });
  }

  const nlohmann::json& value() const { return *value_; }

 private:
  void forEachMember(void* context, void (*call)(void*, std::string_view, Node)) const;

  const nlohmann::json* value_;
};

// A parsed JSON text.
class Document {
 public:
  Document();
  ~Document();

  // Failure: "json: " and the parser's message (line, column and what it met),
  // or "json: nesting deeper than 256 levels".
  base::Error Parse(std::string_view text, const DecodeOptions& options = {});
  Node root() const { return Node(*value_); }

 private:
  std::unique_ptr<nlohmann::json> value_;
};

// Reads typed values out of nodes. Remembers where in the document it is, so
// that a value of the wrong kind is reported with its path, and keeps only the
// first such error while the walk goes on (the rest of the document is still
// filled in). The read functions return false and leave `out` untouched when
// the node's kind does not fit.
class Decoder {
 public:
  void enter(std::string_view key) { path_.push_back({key, 0, false}); }
  void enterIndex(size_t index) { path_.push_back({{}, index, true}); }
  void leave() { path_.pop_back(); }

  bool read(Node n, std::string& out);
  bool read(Node n, bool& out);
  bool read(Node n, double& out);
  bool read(Node n, float& out);
  bool read(Node n, base::Time& out);
  // Integral numbers within [min, max] only.
  bool readInteger(Node n, int64_t min, int64_t max, int64_t& out);
  bool readUnsigned(Node n, uint64_t max, uint64_t& out);

  // Records that the node should have been `what` ("array", "object").
  void expected(Node n, const char* what);

  const base::Error& error() const { return error_; }

 private:
  struct Step {
    std::string_view key;
    size_t index;
    bool isIndex;  // an element of a list rather than a member
  };

  void fail(const std::string& problem);

  std::vector<Step> path_;
  base::Error error_;
};

template <class T>
bool decodeValue(Decoder& d, Node n, T& out) {
  if (n.isNull()) {
    // null clears lists and maps and leaves everything else as it was.
    if constexpr (kIsOptional<T>) {
      out.reset();
    } else if constexpr (kIsVector<T>) {
      out.clear();
    }
    return true;
  }
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                std::is_same_v<T, double> || std::is_same_v<T, float> ||
                std::is_same_v<T, base::Time>) {
    return d.read(n, out);
  } else if constexpr (kIsInteger<T> && std::is_signed_v<T>) {
    int64_t v = 0;
    if (!d.readInteger(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v)) {
      return false;
    }
    out = static_cast<T>(v);
    return true;
  } else if constexpr (kIsInteger<T>) {
    uint64_t v = 0;
    if (!d.readUnsigned(n, std::numeric_limits<T>::max(), v)) return false;
    out = static_cast<T>(v);
    return true;
  } else if constexpr (std::is_same_v<T, base::Duration>) {
    int64_t v = 0;
    if (!d.readInteger(n, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                       v)) {
      return false;
    }
    out = base::Duration(v);
    return true;
  } else if constexpr (kIsOptional<T>) {
    if (out) return decodeValue(d, n, *out);
    typename T::value_type v{};
    if (!decodeValue(d, n, v)) return false;
    out = std::move(v);
    return true;
  } else if constexpr (kIsVector<T>) {
    if (!n.isArray()) {
      d.expected(n, "array");
      return false;
    }
    T elements;
    elements.reserve(n.size());
    for (size_t i = 0; i < n.size(); ++i) {
      d.enterIndex(i);
      decodeValue(d, n.at(i), elements.emplace_back());
      d.leave();
    }
    out = std::move(elements);
    return true;
  } else if constexpr (kIsTextMap<T>) {
    if (!n.isObject()) {
      d.expected(n, "object");
      return false;
    }
    // Members are added to whatever the map already holds.
    n.forEachMember([&](std::string_view key, Node value) {
      d.enter(key);
      typename T::mapped_type v{};
      decodeValue(d, value, v);
      out.insert_or_assign(std::string(key), std::move(v));
      d.leave();
    });
    return true;
  } else if constexpr (Record<T>) {
    if (!n.isObject()) {
      d.expected(n, "object");
      return false;
    }
    T::fields(out, [&](const char* name, auto& member, Omit = Omit::kNever) {
      if (std::optional<Node> value = n.member(name)) {
        d.enter(name);
        decodeValue(d, *value, member);
        d.leave();
      }
    });
    return true;
  } else {
    static_assert(!sizeof(T), "not a type of the JSON document (see json/fields.h)");
  }
}

}  // namespace internal

// Fills `out` (a record, or any member type listed in json/fields.h) from a
// JSON text. Members the record does not have are ignored; members the text
// lacks, and members that are null, keep the value `out` already holds (null
// makes a List or Map absent). A member of the wrong kind, a non-integral or
// out-of-range number for an integer, or a malformed time is an error naming
// the member's path, e.g.
//   json: cannot decode "report.hops[2].Latency": expected integer, got string
// and the other members are still filled. Syntax errors, and arrays or objects
// nested deeper than kMaxDepth, give the parser's message, with `out` untouched.
template <class T>
base::Error Decode(std::string_view text, T& out, const DecodeOptions& options = {}) {
  internal::Document document;
  if (base::Error err = document.Parse(text, options)) return err;
  internal::Decoder decoder;
  internal::decodeValue(decoder, document.root(), out);
  return decoder.error();
}

}  // namespace kavrilo::json
