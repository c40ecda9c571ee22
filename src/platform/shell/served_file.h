#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/shell/shell.h"

namespace kavrilo::platform::shell {

// The content type the page's files are served with. The web view refuses
// modules and fonts served under a generic type, so every kind the page uses
// is listed; anything else is application/octet-stream.
std::string_view ContentType(std::string_view path);

// The resource path of a requested URL path: "/" is the document itself; a
// path that climbs out of the root ("..") fails.
base::Outcome<std::string> ResourcePath(std::string_view root, std::string_view urlPath);

// The label of the button behind a dialog response: an index into the
// buttons, or (negative: Escape or the dialog closed) the cancel button.
std::string AnswerLabel(const MessageDialog& dialog, int response);

// The dialog's buttons, with the single "OK" when it names none.
std::vector<std::string> DialogButtons(const MessageDialog& dialog);

}  // namespace kavrilo::platform::shell
