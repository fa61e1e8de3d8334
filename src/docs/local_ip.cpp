// This machine's address from its network interfaces (getifaddrs; on
// Windows GetAdaptersAddresses).
#include "docs/local_ip.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#ifndef _WIN32
#include <ifaddrs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "core/settings.h"

namespace vintrel::docs {

namespace {

// The IPv4 form of an address: itself, or the IPv4 address an IPv6
// address maps (::ffff:a.b.c.d).
std::optional<std::array<std::uint8_t, 4>> Ipv4Form(const InterfaceAddress& a) {
  const auto& b = a.bytes;
  if (a.family == AF_INET) return std::array<std::uint8_t, 4>{b[0], b[1], b[2], b[3]};
  if (a.family != AF_INET6) return std::nullopt;
  // Any other IPv6 address, such as a link-local fe80:: one, has no IPv4 form and is skipped by
  // the caller.
  for (int i = 0; i < 10; ++i)
    if (b[i] != 0) return std::nullopt;
  if (b[10] != 0xff || b[11] != 0xff) return std::nullopt;
  return std::array<std::uint8_t, 4>{b[12], b[13], b[14], b[15]};
}

#ifndef _WIN32
// The interface an entry belongs to; IPv4 address labels ("eth0:1") name
// their interface before the colon.
unsigned IndexOf(const char* name) {
  // A null name becomes empty. if_nametoindex answers 0 for a name it does not know, so such
  // entries sort ahead of every known interface. For example, "eth0:1" is looked up as "eth0".
  std::string base(name ? name : "");
  if (auto colon = base.find(':'); colon != std::string::npos) base.resize(colon);
  return ::if_nametoindex(base.c_str());
}
#endif

}  // namespace

std::string PickLocalIp(std::vector<InterfaceAddress> addresses) {
  // The sort is stable, so addresses of one interface keep the order the system listed them in.
  std::stable_sort(addresses.begin(), addresses.end(),
                   [](const auto& x, const auto& y) { return x.interfaceIndex < y.interfaceIndex; });
  for (const auto& a : addresses) {
    if (!a.up || !a.hasMask) continue;
    auto v4 = Ipv4Form(a);
    if (!v4 || (*v4)[0] == 127) continue;  // no IPv4 form, or loopback (127.0.0.0/8)
    return std::to_string((*v4)[0]) + "." + std::to_string((*v4)[1]) + "." + std::to_string((*v4)[2]) + "." +
           std::to_string((*v4)[3]);
  }
  // Reached when nothing qualifies, an empty list included; both GetLocalIp failure paths rely on
  // this.
  return "127.0.0.1";
}

#ifdef _WIN32

std::string GetLocalIp() {
  // Starts with a 16 KiB buffer. On ERROR_BUFFER_OVERFLOW the call stores the size it needs in
  // `size`, so the loop grows the buffer and tries again, at most three times in all.
  ULONG size = 16 << 10;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = ::GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) {
    std::cout << "net.Interfaces failed, err: error " << rc << std::endl;
    return PickLocalIp({});
  }
  std::vector<InterfaceAddress> addresses;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
    for (auto* u = adapter->FirstUnicastAddress; u; u = u->Next) {
      const sockaddr* sa = u->Address.lpSockaddr;
      if (!sa) continue;
      InterfaceAddress a;
      // IfIndex is 0 on an adapter without IPv4, so its IPv6 index orders it instead.
      a.interfaceIndex = adapter->IfIndex ? adapter->IfIndex : adapter->Ipv6IfIndex;
      a.up = adapter->OperStatus == IfOperStatusUp;
      a.hasMask = true;  // every unicast address carries its prefix length
      a.family = sa->sa_family;
      if (a.family == AF_INET) {
        std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
      } else if (a.family == AF_INET6) {
        std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
      } else {
        // Families other than IPv4 and IPv6 are dropped before they reach PickLocalIp.
        continue;
      }
      addresses.push_back(a);
    }
  }
  return PickLocalIp(std::move(addresses));
}

#else

std::string GetLocalIp() {
  ifaddrs* raw = nullptr;
  if (::getifaddrs(&raw) != 0) {
    std::cout << "net.Interfaces failed, err: " << std::strerror(errno) << std::endl;
    return PickLocalIp({});
  }
  // Frees the list on every return that follows.
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);
  std::vector<InterfaceAddress> addresses;
  for (const ifaddrs* p = list.get(); p; p = p->ifa_next) {
    // getifaddrs can list entries without an address; they have no family to read.
    if (!p->ifa_addr) continue;
    InterfaceAddress a;
    a.interfaceIndex = IndexOf(p->ifa_name);
    a.up = (p->ifa_flags & IFF_UP) != 0;
    a.hasMask = p->ifa_netmask != nullptr;
    a.family = p->ifa_addr->sa_family;
    if (a.family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(p->ifa_addr);
      std::memcpy(a.bytes.data(), &in->sin_addr, 4);
    } else if (a.family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(p->ifa_addr);
      std::memcpy(a.bytes.data(), &in6->sin6_addr, 16);
    } else {
      continue;
    }
    addresses.push_back(a);
  }
  return PickLocalIp(std::move(addresses));
}

#endif

// Links then always name an address the server listens on.
std::string DocumentLinkHost() { return ListensOnEveryInterface() ? GetLocalIp() : LinkHost(); }

}  // namespace vintrel::docs
