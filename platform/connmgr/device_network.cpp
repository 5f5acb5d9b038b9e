// The device's network model: device settings first, the host's interfaces for "auto". Both are
// kept between calls: the settings until the registry's change stamp moves, the interfaces until
// the kernel announces a change of them, since the updater asks for every page it fetches.
#include "platform/connmgr/device_network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/base/device_reset.h"
#include "platform/connmgr/interface_watch.h"
#include "platform/registry/change_stamp.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace nvnetdev {
namespace {

std::u16string Lower(std::u16string s) {
  for (auto& c : s) {
    if (c >= u'A' && c <= u'Z') c = (char16_t)(c - u'A' + u'a');
  }
  return s;
}

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

std::vector<std::u16string> Split(const std::u16string& s, char16_t sep) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(sep, start);
    std::u16string part = Trim(s.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (!part.empty()) parts.push_back(part);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return parts;
}

// An address that can reach beyond the host: not loopback, not link-local.
bool Routable(const struct sockaddr* sa) {
  if (!sa) return false;
  if (sa->sa_family == AF_INET) {
    uint32_t a = ntohl(reinterpret_cast<const struct sockaddr_in*>(sa)->sin_addr.s_addr);
    if ((a >> 24) == 127) return false;
    if ((a >> 16) == 0xA9FE) return false;  // 169.254/16
    return a != 0;
  }
  if (sa->sa_family == AF_INET6) {
    const struct in6_addr* a = &reinterpret_cast<const struct sockaddr_in6*>(sa)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(a) || IN6_IS_ADDR_LINKLOCAL(a) || IN6_IS_ADDR_UNSPECIFIED(a)) return false;
    return true;
  }
  return false;
}

std::atomic<unsigned long> g_interfaceListings{0};

std::vector<std::u16string> WorkingHostInterfaces() {
  g_interfaceListings.fetch_add(1, std::memory_order_relaxed);
  std::vector<std::u16string> names;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return names;
  for (struct ifaddrs* i = list; i; i = i->ifa_next) {
    if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    if (!Routable(i->ifa_addr)) continue;
    std::u16string name = nvtext::FromUtf8(i->ifa_name ? i->ifa_name : "");
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  freeifaddrs(list);
  return names;
}

}  // namespace

bool ReadPlatformText(const char16_t* name, std::u16string* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = false;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::u16string text(size / sizeof(char16_t) + 1, u'\0');
    DWORD got = (DWORD)(text.size() * sizeof(char16_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &got) == ERROR_SUCCESS &&
        type == REG_SZ) {
      text.resize(got / sizeof(char16_t));
      size_t nul = text.find(u'\0');
      if (nul != std::u16string::npos) text.resize(nul);
      *out = text;
      ok = true;
    }
  }
  RegCloseKey(key);
  return ok;
}

namespace {

// The settings the model is made of, as last read.
struct NetworkSettings {
  std::u16string mode;      // "Network", lower case, trimmed
  std::u16string kinds;     // "NetworkType", lower case
  std::u16string provider;  // "CellularProvider"
};

NetworkSettings ReadNetworkSettings() {
  NetworkSettings s;
  ReadPlatformText(u"Network", &s.mode);
  s.mode = Lower(Trim(s.mode));
  if (!ReadPlatformText(u"NetworkType", &s.kinds) || Trim(s.kinds).empty()) s.kinds = u"nic";
  s.kinds = Lower(s.kinds);
  ReadPlatformText(u"CellularProvider", &s.provider);
  return s;
}

struct NetworkCache {
  std::mutex lock;
  std::unique_ptr<InterfaceWatch> watch;
  bool interfacesKnown = false;
  std::vector<std::u16string> interfaces;
  bool settingsKnown = false;
  nvreg::ChangeStamp stamp;
  NetworkSettings settings;
};

NetworkCache& TheNetworkCache() {
  static auto* cache = new NetworkCache;  // left to the process's end: threads may still ask
  return *cache;
}

// A new device starts with nothing known, and its watch is opened anew by the next question, in
// the network the asking thread sees then.
void ForgetNetworkCache() {
  NetworkCache& c = TheNetworkCache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.watch.reset();
  c.interfacesKnown = false;
  c.interfaces.clear();
  c.settingsKnown = false;
  c.settings = NetworkSettings{};
}

const bool kForgetsNetworkCache = nvbase::AddDeviceReset(&ForgetNetworkCache);

// Brings the cache up to date; called with its lock held.
void RefreshLocked(NetworkCache& c) {
  // The watch exists before the first listing, so that no change after a listing goes unseen.
  if (!c.watch) c.watch = InterfaceWatch::Open();
  if (c.watch->Changed() || !c.interfacesKnown) {
    c.interfaces = WorkingHostInterfaces();
    c.interfacesKnown = true;
  }
  nvreg::ChangeStamp stamp;
  const bool stamped = nvreg::ReadChangeStamp(&stamp) && stamp.Settled();
  if (c.settingsKnown && stamped && stamp == c.stamp) return;
  c.settings = ReadNetworkSettings();
  c.stamp = stamp;
  // Read while a change was under way, or without a store: read again next time.
  c.settingsKnown = stamped;
}

}  // namespace

NetworkState CurrentNetwork() {
  NetworkCache& c = TheNetworkCache();
  std::lock_guard<std::mutex> guard(c.lock);
  const DWORD savedError = GetLastError();
  RefreshLocked(c);
  SetLastError(savedError);
  NetworkState st;
  st.adapters = c.interfaces;
  if (c.settings.mode == u"connected") {
    st.connected = true;
  } else if (c.settings.mode == u"disconnected") {
    st.connected = false;
  } else {
    st.connected = !st.adapters.empty();
  }
  if (!st.connected) return st;
  for (const std::u16string& k : Split(c.settings.kinds, u',')) {
    if (k == u"nic") st.nic = true;
    if (k == u"cellular") st.cellular = true;
    if (k == u"pc") st.pc = true;
  }
  if (st.cellular) st.provider = c.settings.provider;
  return st;
}

unsigned long HostInterfaceListings() { return g_interfaceListings.load(std::memory_order_relaxed); }

std::vector<std::u16string> Destinations() {
  std::u16string text;
  if (!ReadPlatformText(u"NetworkDestinations", &text)) text = u"The Internet;Work";
  return Split(text, u';');
}

DeviceProxy CurrentDeviceProxy() {
  DeviceProxy p;
  ReadPlatformText(u"Proxy", &p.server);
  p.server = Trim(p.server);
  ReadPlatformText(u"ProxyBypass", &p.bypass);
  return p;
}

}  // namespace nvnetdev
