// The window records in run/windows: their file format, the device-wide handle counter, and the
// removal of records whose programs have ended. What programs read of them goes through the
// cache of the records (record_cache.h); every change is counted (record_generation.h).
#include "platform/window/records.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/device/device.h"
#include "platform/device/device_lock.h"
#include "platform/files/full_io.h"
#include "platform/window/record_cache.h"
#include "platform/window/record_generation.h"

namespace nvwin {
namespace {

constexpr uint32_t kRecordMagic = 0x5257564Eu;  // "NVWR"
constexpr uint32_t kRecordVersion = 1;
constexpr uint32_t kMaxClassChars = 256;
constexpr uint32_t kMaxTitleChars = 32767;

// Handles are even numbers from 0x10000 up to 0x7FFFFFFE: never null, never HWND_BROADCAST,
// positive as a signed 32-bit number (they travel on command lines) and with the low bit free
// for the "bring owned windows too" idiom of SetForegroundWindow.
constexpr uint32_t kFirstHandle = 0x10000u;
constexpr uint32_t kHandleSlots = (0x7FFFFFFEu - kFirstHandle) / 2 + 1;

struct RecordHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t id;
  uint32_t parent;
  uint32_t pid;
  uint32_t threadId;
  uint64_t start;
  uint64_t seq;
  uint32_t flags;
  uint32_t classLen;
  uint32_t titleLen;
  uint32_t reserved;
};
constexpr uint32_t kFlagTopLevel = 1;
constexpr uint32_t kFlagVisible = 2;

std::string RecordPath(DWORD id) {
  char name[32];
  snprintf(name, sizeof name, "/w%08x", (unsigned)id);
  return WindowsPath() + name;  // made, where it must be, by the device lock
}

bool ReadWhole(int fd, std::string* out) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out->append(buf, (size_t)n);
    if (out->size() > sizeof(RecordHeader) + 2 * (kMaxClassChars + kMaxTitleChars)) return false;
  }
}

// The whole of a record or counter, or a failure.
bool WriteAll(int fd, const std::string& data) {
  size_t put = 0;
  return nvfs::WriteAll(fd, data.data(), data.size(), &put);
}

std::string Encode(const WindowRecord& rec) {
  RecordHeader h{};
  h.magic = kRecordMagic;
  h.version = kRecordVersion;
  h.id = rec.id;
  h.parent = rec.parent;
  h.pid = rec.pid;
  h.threadId = rec.threadId;
  h.start = rec.start;
  h.seq = rec.seq;
  h.flags = (rec.topLevel ? kFlagTopLevel : 0) | (rec.visible ? kFlagVisible : 0);
  h.classLen = (uint32_t)std::min<size_t>(rec.className.size(), kMaxClassChars);
  h.titleLen = (uint32_t)std::min<size_t>(rec.title.size(), kMaxTitleChars);
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out.append(reinterpret_cast<const char*>(rec.className.data()), h.classLen * 2);
  out.append(reinterpret_cast<const char*>(rec.title.data()), h.titleLen * 2);
  return out;
}

bool Decode(const std::string& data, WindowRecord* rec) {
  if (data.size() < sizeof(RecordHeader)) return false;
  RecordHeader h;
  memcpy(&h, data.data(), sizeof h);
  if (h.magic != kRecordMagic || h.version != kRecordVersion) return false;
  if (h.classLen > kMaxClassChars || h.titleLen > kMaxTitleChars) return false;
  if (data.size() != sizeof h + 2 * (size_t)(h.classLen + h.titleLen)) return false;
  rec->id = h.id;
  rec->parent = h.parent;
  rec->pid = h.pid;
  rec->threadId = h.threadId;
  rec->start = h.start;
  rec->seq = h.seq;
  rec->topLevel = (h.flags & kFlagTopLevel) != 0;
  rec->visible = (h.flags & kFlagVisible) != 0;
  rec->className.resize(h.classLen);
  rec->title.resize(h.titleLen);
  memcpy(rec->className.data(), data.data() + sizeof h, h.classLen * 2);
  memcpy(rec->title.data(), data.data() + sizeof h + h.classLen * 2, h.titleLen * 2);
  return true;
}

bool LoadFile(const std::string& path, WindowRecord* rec) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string data;
  bool ok = ReadWhole(fd, &data);
  close(fd);
  return ok && Decode(data, rec);
}

// Writes a file whole under a temporary name and renames it into place, so that a reader sees
// the old or the new content, never a part.
bool ReplaceFile(const std::string& path, const std::string& data) {
  static std::atomic<unsigned> counter{0};
  char suffix[64];
  snprintf(suffix, sizeof suffix, ".tmp%d.%u", (int)getpid(), counter.fetch_add(1));
  std::string tmp = path + suffix;
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  close(fd);
  if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
  unlink(tmp.c_str());
  return false;
}

// The device-wide lock of the window records; the locked file holds the handle counter.
class DeviceLock : public nvdev::DeviceFileLock {
 public:
  DeviceLock() : DeviceFileLock(WindowsDir() + "/counter") {}
};

// The dead program's socket and spool go with its last record.
bool RemoveDeadLocked(const WindowRecord& seen) {
  WindowRecord now;
  std::string path = RecordPath(seen.id);
  if (!LoadFile(path, &now)) return false;
  if (now.pid != seen.pid || now.start != seen.start) return false;  // taken again meanwhile
  if (ProcessAlive(now.pid, now.start)) return false;
  unlink(path.c_str());
  unlink((nvdev::RunDir() + "/" + BusSocketName(now.pid, now.start)).c_str());
  unlink((nvdev::RunDir() + "/" + BusWaitSocketName(now.pid, now.start)).c_str());
  unlink((nvdev::RunDir() + "/" + BusSpoolName(now.pid, now.start)).c_str());
  return true;
}

}  // namespace

uint64_t ProcessStartTime(uint32_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%u/stat", (unsigned)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  // The program name (in parentheses) may hold spaces; the fields after it do not.
  char* p = strrchr(buf, ')');
  if (!p) return 0;
  ++p;
  while (*p == ' ') ++p;
  char state = *p;
  if (state == 'Z' || state == 'X' || state == 'x') return 0;  // ended, not yet collected
  // Fields after the name: state is the 3rd field of the line, the start time the 22nd.
  int field = 3;
  while (*p && field < 22) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    ++field;
  }
  if (field != 22 || !*p) return 0;
  return strtoull(p, nullptr, 10);
}

uint64_t SelfStartTime() {
  static const uint64_t start = ProcessStartTime(SelfPid());
  return start;
}

uint32_t SelfPid() {
  static const uint32_t pid = (uint32_t)getpid();
  return pid;
}

bool ProcessAlive(uint32_t pid, uint64_t start) {
  if (pid == 0 || start == 0) return false;
  if (pid == SelfPid()) return start == SelfStartTime();
  return ProcessStartTime(pid) == start;
}

std::string WindowsDir() {
  std::string dir = nvdev::RunDir() + "/windows";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) nvdev::MakeDeviceDirs(dir, 0700);
  return dir;
}

std::string BusSocketName(uint32_t pid, uint64_t start) {
  char name[64];
  snprintf(name, sizeof name, "bus-%u-%llu", (unsigned)pid, (unsigned long long)start);
  return name;
}

std::string BusWaitSocketName(uint32_t pid, uint64_t start) { return BusSocketName(pid, start) + ".wait"; }

std::string BusSpoolName(uint32_t pid, uint64_t start) { return BusSocketName(pid, start) + ".spool"; }

bool AllocateWindow(WindowRecord* rec) {
  DeviceLock lock;
  if (lock.fd() < 0) return false;
  uint64_t seq = 0;
  if (pread(lock.fd(), &seq, sizeof seq, 0) != (ssize_t)sizeof seq) seq = 0;
  for (uint32_t tries = 0; tries < 4096; ++tries) {
    ++seq;
    DWORD id = kFirstHandle + 2 * (DWORD)(seq % kHandleSlots);
    std::string path = RecordPath(id);
    WindowRecord old;
    if (LoadFile(path, &old)) {
      if (ProcessAlive(old.pid, old.start)) continue;  // in use
      unlink(path.c_str());
    }
    rec->id = id;
    rec->seq = seq;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // a record being written that is not readable yet
      return false;
    }
    std::string data = Encode(*rec);
    bool ok = WriteAll(fd, data);
    close(fd);
    if (!ok) {
      unlink(path.c_str());
      return false;
    }
    if (pwrite(lock.fd(), &seq, sizeof seq, 0) != (ssize_t)sizeof seq) {
      // The record is written; a lost counter only means that the next search starts lower.
    }
    RecordGeneration::Instance().Bump();
    return true;
  }
  return false;
}

bool WriteRecord(const WindowRecord& rec) {
  if (!ReplaceFile(RecordPath(rec.id), Encode(rec))) return false;
  RecordGeneration::Instance().Bump();
  return true;
}

void RemoveRecord(DWORD id) {
  if (unlink(RecordPath(id).c_str()) == 0) RecordGeneration::Instance().Bump();
}

bool ReadRecord(DWORD id, WindowRecord* rec) { return RecordCache::Instance().Find(id, rec); }

bool ReadRemoteRecord(HWND hwnd, WindowRecord* rec) {
  uintptr_t v = (uintptr_t)hwnd;
  if (v == 0 || v > 0xFFFFFFFFu) return false;
  if (!ReadRecord((DWORD)v, rec)) return false;
  return !(rec->pid == SelfPid() && rec->start == SelfStartTime());
}

std::vector<WindowRecord> LiveRecords() { return RecordCache::Instance().Live(); }

bool ReadRemoteRecordToPost(HWND hwnd, WindowRecord* rec) {
  uintptr_t v = (uintptr_t)hwnd;
  if (v == 0 || v > 0xFFFFFFFFu) return false;
  if (!RecordCache::Instance().FindForDelivery((DWORD)v, rec)) return false;
  return !(rec->pid == SelfPid() && rec->start == SelfStartTime());
}

std::vector<WindowRecord> RecordsToPost() { return RecordCache::Instance().LiveForDelivery(); }

void ForgetEndedPrograms() { RecordCache::Instance().ForgetEnded(); }

void ScanRecordFiles(const std::string& dir, std::vector<WindowRecord>* out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (n[0] != 'w' || strlen(n) != 9) continue;  // temporary files carry a suffix
    WindowRecord rec;
    if (LoadFile(dir + "/" + n, &rec)) out->push_back(std::move(rec));
  }
  closedir(d);
}

void RemoveEndedRecords(const std::vector<WindowRecord>& seen) {
  struct stat st;
  if (stat(WindowsPath().c_str(), &st) != 0) return;  // the device is gone: nothing to clean
  bool removed = false;
  {
    DeviceLock lock;
    for (const WindowRecord& r : seen) removed = RemoveDeadLocked(r) || removed;
  }
  if (removed) RecordGeneration::Instance().Bump();
}

void RemoveOwnRecords() {
  // At exit the device folder may be gone already (a test's device removed before its last exit
  // handlers run): it is not made again.
  std::string dir = WindowsPath();
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  bool removed = false;
  uint32_t self = (uint32_t)getpid();
  uint64_t start = SelfStartTime();
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (n[0] != 'w' || strlen(n) != 9) continue;
    WindowRecord rec;
    std::string path = dir + "/" + n;
    if (LoadFile(path, &rec) && rec.pid == self && rec.start == start && unlink(path.c_str()) == 0) {
      removed = true;
    }
  }
  closedir(d);
  if (removed) RecordGeneration::Instance().Bump();
}

void SetForegroundId(DWORD id) {
  ReplaceFile(WindowsDir() + "/foreground", std::string(reinterpret_cast<const char*>(&id), sizeof id));
}

DWORD ForegroundId() {
  int fd = open((WindowsPath() + "/foreground").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  DWORD id = 0;
  if (read(fd, &id, sizeof id) != (ssize_t)sizeof id) id = 0;
  close(fd);
  return id;
}

}  // namespace nvwin
