#pragma once

#include <string>
#include <string_view>

namespace kavrilo::deephealth {

// Looks for an exact, case-sensitive text in a stream that arrives in pieces,
// keeping only the last text-length − 1 bytes between pieces, so a match that
// straddles two pieces is found without holding the stream.
class TextFinder {
 public:
  explicit TextFinder(std::string text) : text_(std::move(text)), found_(text_.empty()) {}

  // Takes the next piece; true once the text has been seen.
  bool Feed(std::string_view piece);
  bool found() const { return found_; }

 private:
  std::string text_;
  std::string carry_;  // the stream's last bytes, shorter than the text
  bool found_;
};

}  // namespace kavrilo::deephealth
