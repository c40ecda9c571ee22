/*
 * Builds the interface list from getifaddrs, which gives a flat linked list where one interface
 * can have several entries. Each entry is matched to its interface, which is created on first
 * sight, and then contributes a hardware, IPv4 or IPv6 address. The bytes and names are copied, so
 * the system's list can be freed on return.
 */
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <memory>

#include "platform/netif/interfaces.h"

namespace kavrilo::platform {

namespace {

struct IfaddrsDeleter {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

int prefixLength(const uint8_t* mask, std::size_t size) {
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) bits += std::popcount(mask[i]);
  return bits;
}

std::vector<uint8_t> bytesOf(const void* data, std::size_t size) {
  const auto* begin = static_cast<const uint8_t*>(data);
  return {begin, begin + size};
}

// The interface an entry belongs to. IPv4 alias labels ("eth0:1") belong to
// the interface before the colon, the way the kernel counts them.
Interface& interfaceFor(std::vector<Interface>& list, const ifaddrs& entry) {
  const std::string name = entry.ifa_name;
  const std::string base = name.substr(0, name.find(':'));
  // Matching either form lets "eth0:1" find "eth0". If neither is known, the interface is added
  // under the full name, with the flags of this first entry; later entries do not change them.
  for (Interface& known : list) {
    if (known.name == name || known.name == base) return known;
  }
  // The returned reference points into the vector and may dangle after the next emplace_back, so
  // the caller looks the owner up again for each entry.
  Interface& added = list.emplace_back();
  added.name = name;
  added.up = (entry.ifa_flags & IFF_UP) != 0;
  added.loopback = (entry.ifa_flags & IFF_LOOPBACK) != 0;
  return added;
}

void addAddress(Interface& owner, const ifaddrs& entry) {
  InterfaceAddress address;
  address.family = entry.ifa_addr->sa_family;
  if (address.family == AF_INET) {
    address.bytes = bytesOf(&reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr, 4);
    // Without a netmask the prefix length stays 0.
    if (entry.ifa_netmask != nullptr) {
      const auto* mask = reinterpret_cast<const sockaddr_in*>(entry.ifa_netmask);
      address.prefixLength = prefixLength(reinterpret_cast<const uint8_t*>(&mask->sin_addr), 4);
    }
  } else {
    // The caller passes AF_INET or AF_INET6 entries, so this branch is IPv6.
    address.bytes = bytesOf(&reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr)->sin6_addr, 16);
    if (entry.ifa_netmask != nullptr) {
      const auto* mask = reinterpret_cast<const sockaddr_in6*>(entry.ifa_netmask);
      address.prefixLength = prefixLength(mask->sin6_addr.s6_addr, 16);
    }
  }
  owner.addresses.push_back(std::move(address));
}

}  // namespace

base::Outcome<std::vector<Interface>> ListInterfaces() {
  base::Outcome<std::vector<Interface>> out;
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) {
    out.error = base::Error(std::string("getifaddrs: ") + strerrordesc_np(errno));
    return out;
  }
  // Takes ownership only after getifaddrs succeeded; the whole list is freed through its head.
  std::unique_ptr<ifaddrs, IfaddrsDeleter> list(raw);

  // The link entries come first, in interface index order, and carry the
  // hardware address; the protocol addresses follow.
  for (const ifaddrs* entry = raw; entry != nullptr; entry = entry->ifa_next) {
    Interface& owner = interfaceFor(out.value, *entry);
    // An interface without an address is still listed, because the lookup above has already added
    // it.
    if (entry->ifa_addr == nullptr) continue;
    switch (entry->ifa_addr->sa_family) {
      case AF_PACKET: {
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        std::vector<uint8_t> hardware = bytesOf(link->sll_addr, link->sll_halen);
        // Loopback and tunnel links report an all-zero address: none at all.
        if (std::any_of(hardware.begin(), hardware.end(), [](uint8_t b) { return b != 0; })) {
          owner.hardwareAddress = std::move(hardware);
        }
        break;
      }
      case AF_INET:
      case AF_INET6:
        addAddress(owner, *entry);
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace kavrilo::platform
