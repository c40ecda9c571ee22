#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace kavrilo::platform {

// One protocol address of an interface with its prefix length.
struct InterfaceAddress {
  int family = 0;              // AF_INET or AF_INET6
  std::vector<uint8_t> bytes;  // 4 or 16 bytes, network order
  int prefixLength = 0;
};

// One network interface as the system lists it.
struct Interface {
  std::string name;
  bool up = false;                       // IFF_UP
  bool loopback = false;                 // IFF_LOOPBACK
  std::vector<uint8_t> hardwareAddress;  // empty when the interface has none
  std::vector<InterfaceAddress> addresses;
};

// Every interface of the machine, in the system's order (interface index),
// each with its addresses in the order the system gives them (IPv4 before
// IPv6). Fails with the system's message when the list cannot be read.
base::Outcome<std::vector<Interface>> ListInterfaces();

// "aa:bb:cc:00:11:22": lower-case hex byte pairs joined by ':'; empty for none.
std::string HardwareAddressText(const std::vector<uint8_t>& bytes);

// "192.168.0.10/24", "fe80::1/64": the address in its usual text form, '/',
// and the prefix length.
std::string PrefixText(const InterfaceAddress& address);

}  // namespace kavrilo::platform
