#pragma once

#include <string>

#include "base/error.h"

namespace kavrilo::platform {

// The IPv4 address of the machine's default gateway in dotted text, or an
// error saying why none could be found. Reads the kernel's routing table; no
// packet is sent.
base::Outcome<std::string> DefaultGateway();

}  // namespace kavrilo::platform
