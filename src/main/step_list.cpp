/*
 * Turns the text of a step option into a set of step numbers. It cuts one item at a time off the
 * front and gives up at the first bad one, with an error that quotes it.
 */
#include "main/step_list.h"

#include <charconv>

#include "base/gofmt.h"

namespace kavrilo::app {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

base::Outcome<diagnostics::StepSelection> ParseStepList(std::string_view text) {
  diagnostics::StepSelection selection;
  if (trim(text).empty()) return {selection, {}};
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    int number = -1;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), number);
    // from_chars stops at the first character it cannot use, so the check on end is what rejects
    // "2x" instead of reading it as 2.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || number < 0 ||
        number > 7) {
      return {{},
              base::Error(base::gofmt::sprintf(
                  "--steps: %q não é uma etapa válida (use números de 0 a 7 separados por vírgula)",
                  item))};
    }
    selection.insert(number);
    if (comma == std::string_view::npos) break;
    // After "1," the rest is empty, and the next round rejects that empty item.
    text.remove_prefix(comma + 1);
  }
  return {selection, {}};
}

}  // namespace kavrilo::app
