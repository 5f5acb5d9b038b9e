// GlobalMemoryStatus from the host's /proc/meminfo and the program's own use.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_internal.h"

namespace {

// kB values of the named fields of a /proc file ("Name:   1234 kB").
unsigned long long Field(const std::string& text, const char* name) {
  size_t at = 0;
  size_t len = strlen(name);
  while ((at = text.find(name, at)) != std::string::npos) {
    if ((at == 0 || text[at - 1] == '\n') && text.compare(at + len, 1, ":") == 0) {
      unsigned long long kb = 0;
      sscanf(text.c_str() + at + len + 1, "%llu", &kb);
      return kb * 1024ull;
    }
    at += len;
  }
  return 0;
}

DWORD Clamp(unsigned long long v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)v; }

// The handheld's programs see a 2 GiB address space.
const unsigned long long kVirtualSpace = 2ull * 1024 * 1024 * 1024;

// The program's resident bytes: the second number of /proc/self/statm, in pages. The same count
// as VmRSS of /proc/self/status, which costs the kernel far more to write out, and the download
// run asks before every thread it starts.
unsigned long long ResidentBytes() {
  std::string statm;
  if (!nvk::ReadSmallFile("/proc/self/statm", &statm)) return 0;
  unsigned long long size = 0, resident = 0;
  if (sscanf(statm.c_str(), "%llu %llu", &size, &resident) != 2) return 0;
  long page = sysconf(_SC_PAGESIZE);
  return resident * (unsigned long long)(page > 0 ? page : 4096);
}

}  // namespace

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
  if (!lpBuffer) return;
  std::string meminfo;
  nvk::ReadSmallFile("/proc/meminfo", &meminfo);
  unsigned long long total = Field(meminfo, "MemTotal");
  unsigned long long avail = Field(meminfo, "MemAvailable");
  if (avail == 0) avail = Field(meminfo, "MemFree") + Field(meminfo, "Cached");
  if (avail > total) avail = total;
  unsigned long long swapTotal = Field(meminfo, "SwapTotal");
  unsigned long long swapFree = Field(meminfo, "SwapFree");
  unsigned long long used = ResidentBytes();
  if (used > kVirtualSpace) used = kVirtualSpace;

  memset(lpBuffer, 0, sizeof *lpBuffer);
  lpBuffer->dwLength = sizeof(MEMORYSTATUS);
  lpBuffer->dwMemoryLoad = total ? (DWORD)((total - avail) * 100 / total) : 0;
  lpBuffer->dwTotalPhys = Clamp(total);
  lpBuffer->dwAvailPhys = Clamp(avail);
  lpBuffer->dwTotalPageFile = Clamp(total + swapTotal);
  lpBuffer->dwAvailPageFile = Clamp(avail + swapFree);
  lpBuffer->dwTotalVirtual = Clamp(kVirtualSpace);
  lpBuffer->dwAvailVirtual = Clamp(kVirtualSpace - used);
}
