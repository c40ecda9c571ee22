/*
 * Holds the parts of the shell that need no GTK call: mapping a requested URL path to a resource
 * and its content type, and a dialog's response to a button label. The functions keep no changing
 * state, and AnswerLabel relies on DialogButtons so that an index means the same button that was
 * shown.
 */
#include "platform/shell/served_file.h"

#include <array>
#include <utility>

namespace kavrilo::platform::shell {

std::string_view ContentType(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
  }};
  for (const auto& [suffix, type] : kTypes) {
    if (path.ends_with(suffix)) return type;
  }
  return "application/octet-stream";
}

base::Outcome<std::string> ResourcePath(std::string_view root, std::string_view urlPath) {
  if (urlPath.empty() || urlPath == "/") urlPath = "/index.html";
  if (urlPath.front() != '/') return {{}, base::Error("caminho inválido: " + std::string(urlPath))};
  for (std::size_t start = 1; start <= urlPath.size();) {
    const std::size_t end = std::min(urlPath.find('/', start), urlPath.size());
    const std::string_view part = urlPath.substr(start, end - start);
    // Whole parts only, so "a..b" passes. In "/a/../b" the loop sees "a" from 1 to 2, then ".."
    // from 3 to 5, and refuses.
    if (part == ".." || part == ".") {
      return {{}, base::Error("caminho inválido: " + std::string(urlPath))};
    }
    start = end + 1;
  }
  return {std::string(root) + std::string(urlPath), {}};
}

std::vector<std::string> DialogButtons(const MessageDialog& dialog) {
  if (dialog.Buttons.empty()) return {"OK"};
  return dialog.Buttons;
}

std::string AnswerLabel(const MessageDialog& dialog, int response) {
  const std::vector<std::string> buttons = DialogButtons(dialog);
  if (response >= 0 && static_cast<std::size_t>(response) < buttons.size()) {
    return buttons[static_cast<std::size_t>(response)];
  }
  // Reached by negative and too large values alike; DialogButtons never returns an empty list, so
  // back() has an element.
  return dialog.CancelButton.empty() ? buttons.back() : dialog.CancelButton;
}

}  // namespace kavrilo::platform::shell
