#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavrilo::testing {

// Sets or unsets environment variables for one test and restores the previous
// values when it goes out of scope.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

  ScopedEnv& Set(const std::string& name, const std::string& value);
  ScopedEnv& Unset(const std::string& name);
  // Set when a value is given, unset otherwise.
  ScopedEnv& SetOrUnset(const std::string& name, const std::optional<std::string>& value);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kavrilo::testing
