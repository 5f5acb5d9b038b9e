// Named events, known to every program of the device.
//
// Each name has a file in run/events/. Every program holding the name keeps the file open with a
// shared flock, so the name exists exactly as long as some living program holds it: the kernel
// drops the lock of a program that dies, however it dies. Whether a name is new is decided under
// the device-wide lock run/events.lock (taken exclusively): the name is free when an exclusive
// flock on its file can be had. The file also carries the event's state; every change of it is
// a write, which inotify reports to the other programs, whose watcher thread wakes their waiters.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <unicode/uchar.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/device/device.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/text/wtext.h"

namespace nvk {
namespace {

// State file layout: magic, flags, generation (each 32 bits, host order).
const uint32_t kMagic = 0x5645564Eu;  // "NVEV"
const uint32_t kSignalled = 1;
const uint32_t kManualReset = 2;

struct State {
  uint32_t magic;
  uint32_t flags;
  uint32_t generation;
};

bool ReadState(int fd, State* st) {
  ssize_t n;
  do {
    n = pread(fd, st, sizeof *st, 0);
  } while (n < 0 && errno == EINTR);
  return n == (ssize_t)sizeof *st && st->magic == kMagic;
}

void WriteState(int fd, State st) {
  st.magic = kMagic;
  ssize_t n;
  do {
    n = pwrite(fd, &st, sizeof st, 0);
  } while (n < 0 && errno == EINTR);
}

void FlockRetry(int fd, int op) {
  while (flock(fd, op) != 0 && errno == EINTR) {
  }
}

std::string EventsDir() {
  std::string dir = nvdev::RunDir() + "/events";
  nvdev::MakeDirs(dir, 0700);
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

void WatchLoop(int fd) {
  alignas(struct inotify_event) char buf[8192];
  for (;;) {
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
void PollLoop() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    NotifyAll();
  }
}

void StartPollingLocked(Watcher& w) {
  if (w.polling) return;
  w.polling = true;
  std::thread(PollLoop).detach();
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
    w.fd = fd;
    std::thread(WatchLoop, fd).detach();
  }
  if (w.fd < 0) return;
  int wd = inotify_add_watch(w.fd, dir.c_str(), IN_MODIFY);
  if (wd < 0) {
    StartPollingLocked(w);
    return;
  }
  w.dirs[wd] = dir;
}

class NamedEvent : public EventBase {
 public:
  NamedEvent(std::string path, int fd, bool manual) : path_(std::move(path)), fd_(fd), manual_(manual) {}
  ~NamedEvent() override {
    if (fd_ >= 0) close(fd_);
  }

  const std::string& path() const { return path_; }

  bool IsCrossProcess() const override { return true; }

  bool IsSignalled() override {
    if (fd_ < 0) return false;
    DeviceEventLock dl;
    State st;
    return ReadState(fd_, &st) && (st.flags & kSignalled);
  }

  bool TryConsume() override {
    if (fd_ < 0) return false;
    DeviceEventLock dl;
    State st;
    if (!ReadState(fd_, &st) || !(st.flags & kSignalled)) return false;
    if (!manual_) {
      st.flags &= ~kSignalled;
      ++st.generation;
      WriteState(fd_, st);
    }
    return true;
  }

  void Consume() override { TryConsume(); }

  void Set() override { Change(true); }
  void Reset() override { Change(false); }

  void Pulse() override {
    std::lock_guard<std::mutex> lk(StateLock());
    PulseLocked(manual_);
    ChangeLocked(false);
  }

  void OnLastHandleClosed() override {
    std::lock_guard<std::mutex> mk(MapLock());
    auto it = Map().find(path_);
    if (it != Map().end() && it->second == this) Map().erase(it);
    std::lock_guard<std::mutex> lk(StateLock());
    if (fd_ < 0) return;
    // The last holder on the device removes the file; a holder elsewhere keeps its lock.
    DeviceEventLock dl;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
  }

 private:
  void Change(bool signalled) {
    std::lock_guard<std::mutex> lk(StateLock());
    ChangeLocked(signalled);
    if (signalled) NotifyLocked();
  }

  void ChangeLocked(bool signalled) {
    if (fd_ < 0) return;
    DeviceEventLock dl;
    State st;
    if (!ReadState(fd_, &st)) st = State{kMagic, manual_ ? kManualReset : 0u, 0};
    st.flags = signalled ? (st.flags | kSignalled) : (st.flags & ~kSignalled);
    ++st.generation;
    WriteState(fd_, st);
  }

  const std::string path_;
  int fd_;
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
    std::lock_guard<std::mutex> lk(StateLock());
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
    std::lock_guard<std::mutex> lk(StateLock());
    for (NamedEvent* ev : all) ev->NotifyLocked();
  }
  for (NamedEvent* ev : all) ev->Release();
}

thread_local int t_deviceLockDepth = 0;
thread_local int t_deviceLockFd = -1;

// Opens (and holds with a shared lock) the file of a name, creating the name when create is
// set. Called with MapLock held. Returns the object (one reference) or null with last error.
NamedEvent* Attach(const char16_t* name, bool create, bool manual, bool initial, bool* existed) {
  std::string dir = EventsDir();
  std::string path = dir + "/" + FileNameFor(name);
  auto it = Map().find(path);
  if (it != Map().end()) {
    it->second->AddRef();
    *existed = true;
    return it->second;
  }
  // Watch first, so no change made after the state is read can go unnoticed.
  EnsureWatch(dir);
  DeviceEventLock dl;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  State st;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Nobody holds the name (a file left by a program that died does not count).
    if (!create) {
      unlink(path.c_str());
      close(fd);
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    *existed = false;
    if (ftruncate(fd, 0) != 0) {
      close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    st = State{kMagic, (manual ? kManualReset : 0u) | (initial ? kSignalled : 0u), 0};
    WriteState(fd, st);
    FlockRetry(fd, LOCK_SH);
  } else {
    *existed = true;
    FlockRetry(fd, LOCK_SH);
    if (!ReadState(fd, &st)) st = State{kMagic, manual ? kManualReset : 0u, 0};
  }
  NamedEvent* ev = new NamedEvent(path, fd, (st.flags & kManualReset) != 0);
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
  std::lock_guard<std::mutex> mk(MapLock());
  bool existed = false;
  NamedEvent* ev = Attach(name, true, manualReset, initialState, &existed);
  if (!ev) return nullptr;
  HANDLE h = NewHandle(ev);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenNamedEvent(LPCWSTR name) {
  std::lock_guard<std::mutex> mk(MapLock());
  bool existed = false;
  NamedEvent* ev = Attach(name, false, false, false, &existed);
  if (!ev) return nullptr;
  HANDLE h = NewHandle(ev);
  SetLastError(ERROR_SUCCESS);
  return h;
}

}  // namespace nvk
