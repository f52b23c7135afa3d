// The machine's network connection read from the kernel's routing tables over rtnetlink.
//
// NetlinkState keeps the links, their addresses and the default routes that rtnetlink messages describe,
// and classifies them:
//   - a usable default route is a unicast route of the main table with no destination prefix, whose
//     output link is up and running and holds an address of the route's family with global scope;
//   - no usable default route: NotReachable; otherwise the one with the lowest metric decides (ties go to
//     the non-cellular one): through a WWAN device (a name beginning "ww": wwan0, wwp0s20u4) Cellular,
//     through any other device WiFi.
// Messages are taken as untrusted bytes: a truncated message, one with a malformed attribute, and any
// message type other than links, addresses and routes is skipped; nothing is read past the buffer.
//
// NetlinkNetworkSource subscribes to link, address and route changes, dumps the three tables once when made
// (so the first answer is already right), then follows the changes on a thread of its own, posting the
// change notification when the classification changes. A kernel buffer overrun leads to a fresh dump.
// Without rtnetlink (a sandbox) it reports NotReachable. Host names resolve with getaddrinfo.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/services/reachability.h"

namespace services {

class NetlinkState {
 public:
  // Applies the messages of one datagram in order. Returns how many were applied (skipped ones not counted).
  int apply(std::span<const uint8_t> datagram);
  NetworkStatus classify() const;
  void clear();

 private:
  struct Link {
    std::string name;
    unsigned flags = 0;
  };
  // (family, interface index, address bytes, prefix length)
  using AddressKey = std::tuple<int, int, std::string, int>;
  // (family, table, metric, output interface)
  using RouteKey = std::tuple<int, uint32_t, uint32_t, int>;

  bool applyMessage(uint16_t type, std::span<const uint8_t> payload);
  bool applyLink(uint16_t type, std::span<const uint8_t> payload);
  bool applyAddress(uint16_t type, std::span<const uint8_t> payload);
  bool applyRoute(uint16_t type, std::span<const uint8_t> payload);

  std::map<int, Link> links_;
  std::set<AddressKey> globalAddresses_;
  std::set<RouteKey> defaultRoutes_;
};

class NetlinkNetworkSource final : public NetworkSource {
 public:
  NetlinkNetworkSource();
  ~NetlinkNetworkSource() override;

  NetworkStatus connection() const override;
  bool resolves(const std::string& host) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace services
