// Registered window messages: one number per name on the whole device, the same in every program
// and for as long as the device exists. The table is a file in run/windows, read and extended
// under a lock on the file, so two programs registering a new name at once agree on its number.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/window/records.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

constexpr UINT kFirstMessage = 0xC000;
constexpr UINT kLastMessage = 0xFFFF;
constexpr size_t kMaxName = 255;

// Entries: a 16-bit number, a 16-bit length in UTF-16 units, the name as given.
struct EntryHeader {
  uint16_t id;
  uint16_t length;
};

struct Cache {
  std::mutex m;
  std::string table;  // the file these numbers came from (a test may change the device)
  std::map<std::u16string, UINT> ids;
};
Cache& C() {
  static Cache* c = new Cache;
  return *c;
}

UINT LookUpOrAdd(const std::string& path, const std::u16string& name,
                 const std::u16string& folded) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string data;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, (size_t)n);
  }
  // Read the whole table; a cut entry at the end (a writer that died) is dropped.
  size_t pos = 0;
  UINT highest = kFirstMessage - 1;
  UINT found = 0;
  while (pos + sizeof(EntryHeader) <= data.size()) {
    EntryHeader h;
    memcpy(&h, data.data() + pos, sizeof h);
    if (h.id < kFirstMessage || h.length == 0 || h.length > kMaxName) break;
    if (pos + sizeof h + h.length * 2u > data.size()) break;
    std::u16string entry(h.length, u'\0');
    memcpy(entry.data(), data.data() + pos + sizeof h, h.length * 2u);
    pos += sizeof h + h.length * 2u;
    if (h.id > highest) highest = h.id;
    if (!found && Fold(entry.data(), entry.size()) == folded) found = h.id;
  }
  if (!found) {
    if (highest >= kLastMessage) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } else {
      EntryHeader h{(uint16_t)(highest + 1), (uint16_t)name.size()};
      std::string entry(reinterpret_cast<const char*>(&h), sizeof h);
      entry.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
      if (ftruncate(fd, (off_t)pos) == 0 &&
          pwrite(fd, entry.data(), entry.size(), (off_t)pos) == (ssize_t)entry.size()) {
        found = h.id;
      } else {
        SetLastError(ERROR_WRITE_FAULT);
      }
    }
  }
  close(fd);  // drops the lock
  return found;
}

}  // namespace
}  // namespace nvwin

using namespace nvwin;

UINT RegisterWindowMessageW(LPCWSTR name) {
  size_t length = 0;
  if (name) {
    while (length <= kMaxName && name[length]) ++length;
  }
  if (length == 0 || length > kMaxName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text(name, length);
  std::u16string folded = Fold(text.data(), text.size());
  std::string path = WindowsDir() + "/messages";
  Cache& c = C();
  std::lock_guard<std::mutex> lk(c.m);
  if (c.table != path) {
    c.ids.clear();
    c.table = path;
  }
  auto it = c.ids.find(folded);
  if (it != c.ids.end()) return it->second;
  UINT id = LookUpOrAdd(path, text, folded);
  if (id) c.ids[folded] = id;
  return id;
}
