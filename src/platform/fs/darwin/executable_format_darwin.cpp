#include <array>

#include "platform/fs/executable_format.h"

namespace kavrilo::platform {

base::Error CheckExecutableHeader(std::string_view firstBytes) {
  // 64- and 32-bit Mach-O as written on little-endian processors, and the
  // universal (fat) wrapper, which is big-endian.
  constexpr std::array<std::string_view, 3> kMagics = {std::string_view("\xcf\xfa\xed\xfe", 4),
                                                       std::string_view("\xce\xfa\xed\xfe", 4),
                                                       std::string_view("\xca\xfe\xba\xbe", 4)};
  for (std::string_view magic : kMagics) {
    if (firstBytes.starts_with(magic)) return {};
  }
  return base::Error("não é um executável Mach-O");
}

}  // namespace kavrilo::platform
