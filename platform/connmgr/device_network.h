// The device's network model, from the device settings (HKEY_LOCAL_MACHINE "Platform") and the
// host's interfaces. Internal to platform/: the connection manager answers from it, and WinINet's
// preconfigured access type takes the device proxy from it.
//
// Settings (all optional):
//   "Network"             REG_SZ  "auto" (default): connected when the host has a working
//                                 interface (up, running, not loopback, with a routable
//                                 address); "connected" or "disconnected" force the answer.
//   "NetworkType"         REG_SZ  kinds of the current connection, separated by commas: "nic"
//                                 (default), "cellular", "pc" (desktop pass-through).
//   "CellularProvider"    REG_SZ  the carrier's name while a cellular connection is up.
//   "NetworkDestinations" REG_SZ  the connection manager's destinations, separated by ';'
//                                 (default "The Internet;Work").
//   "Proxy"               REG_SZ  the device's HTTP proxy, "host:port" (default none).
//   "ProxyBypass"         REG_SZ  hosts reached without the proxy, separated by ';' or blanks.
#pragma once

#include <string>
#include <vector>

namespace nvnetdev {

struct NetworkState {
  bool connected = false;
  bool nic = false;
  bool cellular = false;
  bool pc = false;
  std::u16string provider;          // carrier name, for a cellular connection
  std::vector<std::u16string> adapters;  // host interfaces that are up (may be empty)
};

// Kept between calls: the settings are read again once the registry changed, the host's
// interfaces once the kernel announced a change of links or addresses.
NetworkState CurrentNetwork();
// How many times this process has listed the host's interfaces, for tests of the above.
unsigned long HostInterfaceListings();
std::vector<std::u16string> Destinations();

struct DeviceProxy {
  std::u16string server;  // empty: no proxy
  std::u16string bypass;
};
DeviceProxy CurrentDeviceProxy();

// Text value under HKEY_LOCAL_MACHINE "Platform"; false when missing or not text.
bool ReadPlatformText(const char16_t* name, std::u16string* out);

}  // namespace nvnetdev
