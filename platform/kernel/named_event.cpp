// Named events, known to every program of the device.
//
// Each name has a file in run/events/. Every program holding the name keeps the file open with a
// shared flock, so the name exists exactly as long as some living program holds it: the kernel
// drops the lock of a program that dies, however it dies. Whether a name is new is decided under
// the device-wide lock run/events.lock (taken exclusively): the name is free when an exclusive
// flock on its file can be had.
//
// The file also carries the event's state, one word that every holder maps and changes with
// atomic operations, so that testing and taking the event never waits for another program (a
// wait tests it with this program's state lock held). The word counts each time the event was
// set or pulsed, so that a waiter anywhere sees a pulse, or a set followed at once by a reset,
// that came while it waited: for an auto-reset event the count of times taken says which of them
// are left, and one waiter takes each. Every change also writes a byte of the file, which inotify
// reports to the other programs, whose watcher thread wakes their waiters.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <unistd.h>

#include <unicode/uchar.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <unordered_map>
#include <thread>

#include "platform/device/device.h"
#include "platform/kernel/background_thread.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/text/wtext.h"

namespace nvk {
namespace {

// State file layout: magic, the state word, and the byte each change writes.
const uint32_t kMagic = 0x3256564Eu;  // "NVV2"
const off_t kWordOffset = 8;
const off_t kPingOffset = 16;
const off_t kFileSize = 64;

// The state word: whether set, whether manual-reset, how many times set or pulsed (gen), and
// for an auto-reset event up to which of those times it has been taken (taken); the counts wrap.
const uint32_t kCountMask = (1u << 30) - 1;
struct Word {
  bool signalled = false;
  bool manual = false;
  uint32_t gen = 0;
  uint32_t taken = 0;
};

uint64_t Pack(const Word& w) {
  return (w.signalled ? 1u : 0u) | (w.manual ? 2u : 0u) | ((uint64_t)(w.gen & kCountMask) << 2) |
         ((uint64_t)(w.taken & kCountMask) << 34);
}

Word Unpack(uint64_t v) {
  Word w;
  w.signalled = (v & 1) != 0;
  w.manual = (v & 2) != 0;
  w.gen = (uint32_t)(v >> 2) & kCountMask;
  w.taken = (uint32_t)(v >> 34) & kCountMask;
  return w;
}

uint32_t Next(uint32_t count) { return (count + 1) & kCountMask; }

// Whether count a came after count b.
bool After(uint32_t a, uint32_t b) {
  uint32_t d = (a - b) & kCountMask;
  return d != 0 && d < kCountMask / 2;
}

bool ReadMagic(int fd) {
  uint32_t magic = 0;
  ssize_t n;
  do {
    n = pread(fd, &magic, sizeof magic, 0);
  } while (n < 0 && errno == EINTR);
  return n == (ssize_t)sizeof magic && magic == kMagic;
}

// A fresh state file (the name is new here, the caller holds it exclusively).
bool WriteFresh(int fd, const Word& w) {
  char buf[kFileSize] = {};
  memcpy(buf, &kMagic, sizeof kMagic);
  uint64_t v = Pack(w);
  memcpy(buf + kWordOffset, &v, sizeof v);
  if (ftruncate(fd, 0) != 0) return false;
  ssize_t n;
  do {
    n = pwrite(fd, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  // A short write is the storage running out.
  if (n >= 0 && n != (ssize_t)sizeof buf) errno = ENOSPC;
  return n == (ssize_t)sizeof buf;
}

// The error of a name's file that could not be made or written: a full device is told as full
// (the person frees room), anything else as a refusal.
DWORD FileError(int error) {
  if (error == ENOENT) return ERROR_FILE_NOT_FOUND;
  return error == ENOSPC || error == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
}

void FlockRetry(int fd, int op) {
  while (flock(fd, op) != 0 && errno == EINTR) {
  }
}

std::string EventsDir() {
  std::string dir = nvdev::RunDir() + "/events";
  nvdev::MakeDeviceDirs(dir, 0700);
  return dir;
}

// A safe file name for an event name: case-folded, letters and digits kept, everything else
// escaped, so no name can leave the folder; very long names end in a hash of the whole name.
std::string FileNameFor(const char16_t* name) {
  std::u16string folded;
  for (size_t i = 0; name[i]; ++i) {
    UChar32 c = name[i];
    if (U16_IS_LEAD(name[i]) && U16_IS_TRAIL(name[i + 1])) {
      c = U16_GET_SUPPLEMENTARY(name[i], name[i + 1]);
      ++i;
    }
    c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (c >= 0x10000) {
      folded.push_back(U16_LEAD(c));
      folded.push_back(U16_TRAIL(c));
    } else {
      folded.push_back((char16_t)c);
    }
  }
  std::string utf8 = nvtext::ToUtf8(folded);
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "e-";
  for (unsigned char b : utf8) {
    if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_') {
      out.push_back((char)b);
    } else {
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
  if (out.size() > 200) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : utf8) {
      h ^= b;
      h *= 1099511628211ull;
    }
    size_t cut = 150;
    while (cut > 0 && (out[cut - 1] == '%' || (cut > 1 && out[cut - 2] == '%'))) --cut;
    out.resize(cut);
    out.push_back('~');
    for (int shift = 60; shift >= 0; shift -= 4) out.push_back(hex[(h >> shift) & 15]);
  }
  return out;
}

class NamedEvent;

// The named events this program holds, by file path. Guarded by MapLock; an entry goes before
// the object's last handle does, so a lookup under the lock may take a reference.
std::mutex& MapLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<std::string, NamedEvent*>& Map() {
  static auto* m = new std::map<std::string, NamedEvent*>;
  return *m;
}

void NotifyPath(const std::string& path);
void NotifyAll();

// One inotify descriptor per program, watching the events folder of every device root used,
// read by one thread made on first need.
struct Watcher {
  std::mutex lock;
  int fd = -1;
  bool polling = false;
  std::map<int, std::string> dirs;
};

Watcher& TheWatcher() {
  static Watcher* w = new Watcher;
  return *w;
}

void WatchLoop(int fd, int stopFd) {
  alignas(struct inotify_event) char buf[8192];
  for (;;) {
    if (!WaitReadableOrStopped(fd, stopFd)) return;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (char* p = buf; p < buf + n;) {
      auto* ev = reinterpret_cast<struct inotify_event*>(p);
      p += sizeof(struct inotify_event) + ev->len;
      if (ev->mask & IN_Q_OVERFLOW) {
        NotifyAll();
        continue;
      }
      if (ev->len == 0) continue;
      std::string dir;
      {
        Watcher& w = TheWatcher();
        std::lock_guard<std::mutex> lk(w.lock);
        auto it = w.dirs.find(ev->wd);
        if (it == w.dirs.end()) continue;
        dir = it->second;
      }
      NotifyPath(dir + "/" + ev->name);
    }
  }
}

// When the system runs out of inotify instances or watches, changes are still seen: a thread
// then makes every waiter on a named event re-test its wait ten times a second.
void PollLoop(int stopFd) {
  while (WaitReadableOrStopped(-1, stopFd, 100)) NotifyAll();
}

void StartPollingLocked(Watcher& w) {
  if (w.polling) return;
  w.polling = StartBackgroundThread(PollLoop);
}

void EnsureWatch(const std::string& dir) {
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> lk(w.lock);
  if (w.fd < 0 && !w.polling) {
    int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0) {
      StartPollingLocked(w);
      return;
    }
    if (!StartBackgroundThread([fd](int stopFd) { WatchLoop(fd, stopFd); })) {
      close(fd);
      StartPollingLocked(w);
      return;
    }
    w.fd = fd;
  }
  if (w.fd < 0) return;
  int wd = inotify_add_watch(w.fd, dir.c_str(), IN_MODIFY);
  if (wd < 0) {
    StartPollingLocked(w);
    return;
  }
  w.dirs[wd] = dir;
}

// What the calling thread saw of each named event when its current wait on it started.
thread_local std::unordered_map<const void*, uint32_t> t_seen;

class NamedEvent : public EventBase {
 public:
  NamedEvent(std::string path, int fd, uint64_t* word, bool manual)
      : path_(std::move(path)), fd_(fd), word_(word), manual_(manual) {}
  ~NamedEvent() override {
    munmap(word_ - kWordOffset / sizeof(uint64_t), kFileSize);
    if (fd_ >= 0) close(fd_);
  }

  const std::string& path() const { return path_; }

  bool IsCrossProcess() const override { return true; }

  void WaitStartingLocked() override { t_seen[this] = Unpack(Load()).gen; }
  void WaitEndedLocked() override { t_seen.erase(this); }

  bool IsSignalled() override { return Takeable(Unpack(Load()), Seen()); }

  bool TryConsume() override {
    const uint32_t* seen = Seen();
    uint64_t cur = Load();
    for (;;) {
      Word w = Unpack(cur);
      if (!Takeable(w, seen)) return false;
      if (manual_) return true;
      if (Ref().compare_exchange_weak(cur, Pack(Taken(w, seen)), std::memory_order_acq_rel)) return true;
    }
  }

  void Consume() override { (void)TryConsume(); }

  void Set() override {
    Change([](Word w) {
      if (!w.signalled) w.gen = Next(w.gen);
      w.signalled = true;
      return w;
    });
  }
  void Reset() override {
    Change([](Word w) {
      w.signalled = false;
      return w;
    });
  }
  void Pulse() override {
    Change([](Word w) {
      w.signalled = false;
      w.gen = Next(w.gen);
      return w;
    });
  }

  void OnLastHandleClosed() override {
    {
      std::lock_guard<std::mutex> mk(MapLock());
      auto it = Map().find(path_);
      if (it != Map().end() && it->second == this) Map().erase(it);
    }
    int fd;
    {
      std::lock_guard<std::mutex> lk(fdLock_);
      fd = fd_;
      fd_ = -1;
    }
    if (fd < 0) return;
    // The last holder on the device removes the file; a holder elsewhere keeps its lock.
    DeviceEventLock dl;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path_.c_str());
    close(fd);
  }

 private:
  std::atomic_ref<uint64_t> Ref() const { return std::atomic_ref<uint64_t>(*word_); }
  uint64_t Load() const { return Ref().load(std::memory_order_acquire); }

  const uint32_t* Seen() const {
    auto it = t_seen.find(this);
    return it == t_seen.end() ? nullptr : &it->second;
  }

  // The last time set or pulsed that a waiter which saw seen may still take.
  static uint32_t Base(const Word& w, uint32_t seen) { return After(w.taken, seen) ? w.taken : seen; }

  // Whether a waiter that saw seen (null: a test outside a wait) is released: by the state, or
  // by a set or pulse since its wait started, which for an auto-reset event nobody has taken.
  bool Takeable(const Word& w, const uint32_t* seen) const {
    if (w.signalled) return true;
    if (!seen) return false;
    return manual_ ? After(w.gen, *seen) : After(w.gen, Base(w, *seen));
  }

  // An auto-reset event once a waiter has taken it: the earliest time left that came during its
  // wait, else the set state.
  static Word Taken(Word w, const uint32_t* seen) {
    if (seen && After(w.gen, Base(w, *seen))) {
      w.taken = Next(Base(w, *seen));
      if (w.taken == w.gen) w.signalled = false;
    } else {
      w.signalled = false;
      w.taken = w.gen;
    }
    return w;
  }

  template <class F>
  void Change(F change) {
    uint64_t cur = Load();
    while (!Ref().compare_exchange_weak(cur, Pack(change(Unpack(cur))), std::memory_order_acq_rel)) {
    }
    {
      // Other programs hear of it through inotify, which reports writes only.
      std::lock_guard<std::mutex> lk(fdLock_);
      if (fd_ >= 0) {
        const char ping = 1;
        ssize_t n;
        do {
          n = pwrite(fd_, &ping, 1, kPingOffset);
        } while (n < 0 && errno == EINTR);
      }
    }
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    NotifyLocked();
  }

  const std::string path_;
  std::mutex fdLock_;
  int fd_;  // under fdLock_; closed when the last handle goes
  uint64_t* const word_;  // in the shared mapping of the file, until the object goes
  const bool manual_;
};

void NotifyPath(const std::string& path) {
  NamedEvent* ev = nullptr;
  {
    std::lock_guard<std::mutex> mk(MapLock());
    auto it = Map().find(path);
    if (it == Map().end()) return;
    ev = it->second;
    ev->AddRef();
  }
  {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    ev->NotifyLocked();
  }
  ev->Release();
}

void NotifyAll() {
  std::vector<NamedEvent*> all;
  {
    std::lock_guard<std::mutex> mk(MapLock());
    for (auto& e : Map()) {
      e.second->AddRef();
      all.push_back(e.second);
    }
  }
  {
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    for (NamedEvent* ev : all) ev->NotifyLocked();
  }
  for (NamedEvent* ev : all) ev->Release();
}

thread_local int t_deviceLockDepth = 0;
thread_local int t_deviceLockFd = -1;

// Opens (and holds with a shared lock) the file of a name, creating the name when create is
// set, and maps its state. Returns the object (one reference) or null with last error.
NamedEvent* OpenFile(const std::string& path, bool create, bool manual, bool initial, bool* existed) {
  DeviceEventLock dl;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) {
    SetLastError(FileError(errno));
    return nullptr;
  }
  bool fresh = false;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Nobody holds the name (a file left by a program that died does not count).
    if (!create) {
      unlink(path.c_str());
      close(fd);
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    fresh = true;
  }
  *existed = !fresh;
  Word w;
  w.manual = manual;
  w.signalled = initial;
  // A holder always leaves a whole file; one that is not is made again.
  if ((fresh || !ReadMagic(fd)) && !WriteFresh(fd, w)) {
    const int error = errno;
    close(fd);
    SetLastError(FileError(error));
    return nullptr;
  }
  if (fresh) FlockRetry(fd, LOCK_SH);
  void* map = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  uint64_t* word = static_cast<uint64_t*>(map) + kWordOffset / sizeof(uint64_t);
  const bool isManual = Unpack(std::atomic_ref<uint64_t>(*word).load()).manual;
  return new NamedEvent(path, fd, word, isManual);
}

// The object of a name: this program's own when it holds the name already. No program-wide lock
// is held while the device-wide one is waited for.
NamedEvent* Attach(const char16_t* name, bool create, bool manual, bool initial, bool* existed) {
  std::string dir = EventsDir();
  std::string path = dir + "/" + FileNameFor(name);
  {
    std::lock_guard<std::mutex> mk(MapLock());
    auto it = Map().find(path);
    if (it != Map().end()) {
      it->second->AddRef();
      *existed = true;
      return it->second;
    }
  }
  // Watch first, so no change made after the state is read can go unnoticed.
  EnsureWatch(dir);
  NamedEvent* ev = OpenFile(path, create, manual, initial, existed);
  if (!ev) return nullptr;
  std::lock_guard<std::mutex> mk(MapLock());
  auto it = Map().find(path);
  if (it != Map().end()) {
    // Another thread of this program got there first; its file keeps the name held.
    ev->Release();
    it->second->AddRef();
    return it->second;
  }
  Map()[path] = ev;
  return ev;
}

}  // namespace

DeviceEventLock::DeviceEventLock() {
  if (t_deviceLockDepth++ > 0) return;
  std::string path = nvdev::RunDir() + "/events.lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0) FlockRetry(fd_, LOCK_EX);
  t_deviceLockFd = fd_;
}

DeviceEventLock::~DeviceEventLock() {
  if (--t_deviceLockDepth > 0) return;
  if (t_deviceLockFd >= 0) close(t_deviceLockFd);
  t_deviceLockFd = -1;
}

HANDLE CreateNamedEvent(LPCWSTR name, bool manualReset, bool initialState) {
  bool existed = false;
  NamedEvent* ev = Attach(name, true, manualReset, initialState, &existed);
  if (!ev) return nullptr;
  HANDLE h = NewHandle(ev);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenNamedEvent(LPCWSTR name) {
  bool existed = false;
  NamedEvent* ev = Attach(name, false, false, false, &existed);
  if (!ev) return nullptr;
  HANDLE h = NewHandle(ev);
  SetLastError(ERROR_SUCCESS);
  return h;
}

}  // namespace nvk
