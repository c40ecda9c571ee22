/*
 * Turns an errno value into a message whose first letter is lower case, naming the number when the
 * C library has no description.
 */
#include <string.h>

#include <cctype>

#include "platform/errno_text.h"

namespace kavrilo::platform {

std::string ErrnoText(int err) {
  const char* description = strerrordesc_np(err);
  std::string text = description ? description : "unknown error " + std::to_string(err);
  text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace kavrilo::platform
