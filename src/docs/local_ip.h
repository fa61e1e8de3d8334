// This machine's address for building links to generated documents.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vintrel::docs {

// One address of one network interface, as the operating system lists it.
struct InterfaceAddress {
  unsigned interfaceIndex = 0;  // orders interfaces as the system numbers them
  bool up = false;              // the interface is up
  bool hasMask = false;         // a network address (address with mask)
  int family = 0;               // AF_INET or AF_INET6; anything else is skipped
  std::array<std::uint8_t, 16> bytes{};  // 4 bytes for AF_INET, 16 for AF_INET6
};

// The first address, interfaces in index order and addresses in listed
// order, of an up interface that has a mask, is not a loopback address and
// has an IPv4 form (plain IPv4, or IPv6 mapping one), in dotted decimal;
// "127.0.0.1" when none qualifies.
std::string PickLocalIp(std::vector<InterfaceAddress> addresses);

// PickLocalIp over this machine's interfaces. When they cannot be listed,
// prints "net.Interfaces failed, err: <reason>" on standard output and
// answers "127.0.0.1".
std::string GetLocalIp();

// The host of links to generated documents: GetLocalIp when the server
// listens on every interface, otherwise the host this machine reaches the
// server by (LinkHost), so the link always names an address it listens on.
std::string DocumentLinkHost();

}  // namespace vintrel::docs
