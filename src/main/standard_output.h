#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace kavrilo::app {

// Standard output as a command writes it: a reader that went away (EPIPE)
// ends the writing quietly, any other failure is kept so the command can
// say so and end with an error. Safe from any thread.
class StandardOutput {
 public:
  // Writes `text` unless an earlier write ended the writing.
  void Write(std::string_view text);
  bool Closed() const;  // the reader went away
  // Empty while every write succeeded or the reader went away; otherwise the
  // system's reason.
  std::string Failure() const;

 private:
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::string failure_;
};

}  // namespace kavrilo::app
