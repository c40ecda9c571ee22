/*
 * Filters what the lister reports and turns the raw address bytes of the remaining interfaces into
 * text records.
 */
#include "nethealth/interfaces.h"

#include "base/gofmt.h"

namespace kavrilo::nethealth {

base::Outcome<std::vector<InterfaceInfo>> getInterfaces(const InterfaceLister& list) {
  auto [all, err] = list();
  if (err) return {{}, base::wrapf("falha ao listar interfaces: %w", err)};

  std::vector<InterfaceInfo> kept;
  for (const platform::Interface& i : all) {
    if (!i.up || i.loopback) continue;
    // IPAddresses starts as a present, empty list, which keeps "has no addresses" distinct from
    // the absent state that means they could not be read.
    InterfaceInfo info{.Name = i.name,
                       .MAC = platform::HardwareAddressText(i.hardwareAddress),
                       .IPAddresses = std::vector<std::string>{},
                       .IsUp = true};
    for (const platform::InterfaceAddress& address : i.addresses) {
      info.IPAddresses->push_back(platform::PrefixText(address));
    }
    kept.push_back(std::move(info));
  }
  return {std::move(kept), {}};
}

}  // namespace kavrilo::nethealth
