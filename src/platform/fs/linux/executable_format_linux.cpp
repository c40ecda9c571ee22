/*
 * Recognises an ELF file by its first four bytes; shorter input is refused.
 */
#include "platform/fs/executable_format.h"

namespace kavrilo::platform {

base::Error CheckExecutableHeader(std::string_view firstBytes) {
  // The literal is split because E would otherwise count as another hex digit.
  if (firstBytes.starts_with("\x7f"
                             "ELF"))
    return {};
  return base::Error("não é um executável ELF");
}

}  // namespace kavrilo::platform
