// The address table from the host's interfaces (getifaddrs), shaped by the device's network
// model so that a device set to "disconnected" has no address beside loopback.
#include "platform/iphelper/iphelper.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/connmgr/device_network.h"

DWORD GetIpAddrTable(PMIB_IPADDRTABLE pIpAddrTable, PULONG pdwSize, BOOL bOrder) {
  if (!pdwSize) return ERROR_INVALID_PARAMETER;
  const bool connected = nvnetdev::CurrentNetwork().connected;
  std::vector<MIB_IPADDRROW> rows;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      // An entry may carry no address at all, so the null test must come before the family is
      // read. An interface with two IPv4 addresses gives two rows with the same dwIndex.
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
      const bool loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
      if (!connected && !loopback) continue;
      MIB_IPADDRROW row = {};
      row.dwAddr = ((sockaddr_in*)a->ifa_addr)->sin_addr.s_addr;
      row.dwIndex = if_nametoindex(a->ifa_name);
      if (a->ifa_netmask) row.dwMask = ((sockaddr_in*)a->ifa_netmask)->sin_addr.s_addr;
      row.dwBCastAddr = 1;
      row.dwReasmSize = 65535;
      row.wType = 1;  // primary
      rows.push_back(row);
    }
    freeifaddrs(list);
  }
  if (bOrder) {
    std::sort(rows.begin(), rows.end(),
              [](const MIB_IPADDRROW& x, const MIB_IPADDRROW& y) { return ntohl(x.dwAddr) < ntohl(y.dwAddr); });
  }
  const size_t count = rows.size();
  // Room for one row is asked for even when there is none, matching the declared table[1]. With
  // 24-byte rows, no address needs 4 + 24 = 28 bytes and two need 4 + 48 = 52.
  const ULONG needed = (ULONG)(sizeof(DWORD) + std::max<size_t>(count, 1) * sizeof(MIB_IPADDRROW));
  if (!pIpAddrTable || *pdwSize < needed) {
    *pdwSize = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  pIpAddrTable->dwNumEntries = (DWORD)count;
  if (count) memcpy(pIpAddrTable->table, rows.data(), count * sizeof(MIB_IPADDRROW));
  return NO_ERROR;
}
