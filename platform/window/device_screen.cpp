// The device screen shared between programs (see device_screen.h): the framebuffer files, the
// device-wide order of windows, and their composition.
#include "platform/window/device_screen.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/device/device.h"
#include "platform/device/device_lock.h"
#include "platform/device/reserved_blocks.h"
#include "platform/draw/gdi_internal.h"
#include "platform/files/full_io.h"
#include "platform/window/records.h"
#include "platform/window/screen_internal.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

// Copies this program's finished pixels into a shared mapping and lists its visible windows in a
// file common to the device's programs, then reads both back to build one picture. Publishing runs
// from OwnWindows through Merge, which rewrites the list under order.lock; composing runs from
// LiveOrder to one FbView per program, painted bottom to top. Pixels are copied with no lock
// between programs, so a count raised after the copy tells readers to compose again. Programs are
// known by process id and start time together, so a reused id does not revive an old entry.
constexpr uint32_t kFbMagic = 0x4246564Eu;     // "NVFB"
constexpr uint32_t kOrderMagic = 0x325A564Eu;  // "NVZ2"
constexpr uint32_t kWhite = 0xFFFFFFu;

// The start of a framebuffer file, shared by writer and readers as raw memory: 24 bytes, with the
// pixels right behind. A 240 by 320 screen therefore needs 24 + 240 * 320 * 4 = 307224 bytes.
struct FbHeader {
  uint32_t magic;
  uint32_t width;
  uint32_t height;
  uint32_t reserved;
  uint64_t changes;  // counted up after every copy (atomically)
};

// The start of the order file, 16 bytes, followed by count entries of 40 bytes each; two windows
// make a file of 96 bytes. Programs exchange these bytes as they lie in memory, so a changed
// layout needs another magic.
struct OrderHeader {
  uint32_t magic;
  uint32_t count;
  uint64_t changes;
};

// Flags of an entry.
constexpr uint32_t kEntryTopmost = 1;

// One shown window in screen coordinates. Its place in the file is its place in the stack, the
// first entry lying lowest.
struct OrderEntry {
  uint32_t pid;
  uint32_t id;
  uint64_t start;
  int32_t left, top, right, bottom;
  uint32_t flags;
  uint32_t reserved;
};

// Leaves out reserved, which carries no meaning. Merge and PublishWindowOrder compare whole lists
// with this to avoid needless writes, so a new field that matters on screen must be added here.
bool operator==(const OrderEntry& a, const OrderEntry& b) {
  return a.pid == b.pid && a.id == b.id && a.start == b.start && a.left == b.left &&
         a.top == b.top && a.right == b.right && a.bottom == b.bottom && a.flags == b.flags;
}

std::string ScreenPath() { return nvdev::RunDir() + "/screen"; }

// The name starts with a slash, so callers append it straight to the folder: pid 12 started at 345
// gives "/fb-12-345".
std::string FbName(uint32_t pid, uint64_t start) {
  char name[64];
  snprintf(name, sizeof name, "/fb-%u-%llu", (unsigned)pid, (unsigned long long)start);
  return name;
}

// run/screen, made when a program first publishes; empty when it cannot be made.
std::string MadeScreenDir() {
  std::string dir = ScreenPath();
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return dir;
  if (stat(nvdev::RunDir().c_str(), &st) != 0) return std::string();  // no device (any more)
  return nvdev::MakeDeviceDirs(dir, 0700) ? dir : std::string();
}

// ---- this program's framebuffer file

class FbWriter {
 public:
  static FbWriter& Instance() {
    static FbWriter* w = new FbWriter;  // used until the program's very end
    return *w;
  }

  // 0, or the host's error when the storage refused the file (full or read-only card).
  int Publish(const uint32_t* pixels, int width, int height) {
    std::lock_guard<std::mutex> lk(m_);
    std::string run = nvdev::RunDir();
    // Closing also clears failed_, so a failure on the former device does not stop publishing on
    // this one.
    if (run != run_) Close();  // another device (a test's next root)
    size_t need = sizeof(FbHeader) + (size_t)width * (size_t)height * 4;
    if (!Ensure(run, need)) {
      // The refusal is handed out once and cleared; later calls that fail for the same file return
      // 0.
      const int error = refused_;
      refused_ = 0;
      return error;
    }
    auto* header = static_cast<FbHeader*>(map_);
    header->magic = kFbMagic;
    header->width = (uint32_t)width;
    header->height = (uint32_t)height;
    std::memcpy(header + 1, pixels, (size_t)width * (size_t)height * 4);
    // Raised after the pixels, with release order: a reader that sees the new count also sees the
    // copy that led to it.
    __atomic_add_fetch(&header->changes, 1, __ATOMIC_RELEASE);
    return 0;
  }

  void Remove() {
    std::lock_guard<std::mutex> lk(m_);
    if (!path_.empty()) unlink(path_.c_str());
    Close();
  }

 private:
  // Makes the file open and mapped for at least need bytes. False means nothing can be copied now;
  // refused_ is set only when the storage itself turned the file down.
  bool Ensure(const std::string& run, size_t need) {
    if (fd_ < 0) {
      // A file that could not be made is not tried again on the same device, which spares a
      // failing open on every screen change.
      if (failed_ && run == run_) return false;
      run_ = run;
      std::string dir = MadeScreenDir();
      failed_ = dir.empty();
      if (failed_) return false;
      path_ = dir + FbName(SelfPid(), SelfStartTime());
      fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      failed_ = fd_ < 0;
      if (failed_) {
        if (nvdev::IsStorageRefusal(errno)) refused_ = errno;
        return false;
      }
    }
    // A smaller screen keeps the larger file and mapping; the header's width and height tell
    // readers how much of it counts.
    if (need <= size_) return true;
    // Grown, never shrunk: a reader that mapped the old size stays inside the file. Its pages
    // are the card's before they are mapped, or the copy into them would fault on a full card.
    const int error = nvdev::ReserveFileBlocks(fd_, need);
    if (error != 0) {
      if (nvdev::IsStorageRefusal(error)) refused_ = error;
      return false;
    }
    if (map_) munmap(map_, size_);
    map_ = mmap(nullptr, need, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (map_ == MAP_FAILED) {
      map_ = nullptr;
      // With size_ back at 0 the next Publish maps again instead of writing through a null
      // pointer.
      size_ = 0;
      return false;
    }
    size_ = need;
    return true;
  }

  void Close() {
    if (map_) munmap(map_, size_);
    if (fd_ >= 0) close(fd_);
    map_ = nullptr;
    size_ = 0;
    fd_ = -1;
    failed_ = false;
    path_.clear();
    run_.clear();
  }

  std::mutex m_;
  std::string run_;
  std::string path_;
  int fd_ = -1;
  void* map_ = nullptr;
  size_t size_ = 0;
  bool failed_ = false;
  int refused_ = 0;
};

// A reader's look at a program's framebuffer file.
class FbView {
 public:
  // Maps the file at its present size and takes the header's values once. When anything is missing
  // or does not fit, pixels_ stays null and Valid() is false.
  FbView(uint32_t pid, uint64_t start) {
    std::string path = ScreenPath() + FbName(pid, start);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && (size_t)st.st_size >= sizeof(FbHeader)) {
      void* m = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_SHARED, fd, 0);
      if (m != MAP_FAILED) {
        map_ = m;
        size_ = (size_t)st.st_size;
      }
    }
    // The mapping outlives the descriptor, so nothing but the mapping is left for the destructor.
    close(fd);
    if (!map_) return;
    const auto* h = static_cast<const FbHeader*>(map_);
    // The writer may have grown its screen after this mapping was made. If 307224 bytes are mapped
    // and the header now says 480 by 640, 1228824 bytes would be needed, so the view is invalid
    // this time.
    if (h->magic != kFbMagic ||
        sizeof(FbHeader) + (size_t)h->width * (size_t)h->height * 4 > size_) {
      return;
    }
    width_ = (int)h->width;
    height_ = (int)h->height;
    // Read before any pixel is copied. If the writer is in the middle of a copy, its count rises
    // afterwards, so a frame with half-new pixels carries an older generation and is composed
    // again.
    changes_ = __atomic_load_n(&h->changes, __ATOMIC_ACQUIRE);
    pixels_ = reinterpret_cast<const uint32_t*>(h + 1);
  }
  ~FbView() {
    if (map_) munmap(map_, size_);
  }
  FbView(const FbView&) = delete;
  FbView& operator=(const FbView&) = delete;

  [[nodiscard]] bool Valid() const { return pixels_ != nullptr; }
  [[nodiscard]] uint64_t Changes() const { return changes_; }
  // Copies the part of r that lies on both screens.
  void CopyTo(const RECT& r, nvgdi::ScreenFrame* frame) const {
    // Program and device share one coordinate system, so the same x and y serve both sides. A
    // window from -10 to 300 on screens 240 wide is copied from 0 to 239; one wholly outside gives
    // an empty loop.
    int left = std::max<int>({(int)r.left, 0}), top = std::max<int>({(int)r.top, 0});
    int right = std::min<int>({(int)r.right, width_, frame->width});
    int bottom = std::min<int>({(int)r.bottom, height_, frame->height});
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        frame->pixels[(size_t)y * (size_t)frame->width + (size_t)x] =
            pixels_[(size_t)y * (size_t)width_ + (size_t)x] & 0xFFFFFFu;
      }
    }
  }

 private:
  void* map_ = nullptr;
  size_t size_ = 0;
  int width_ = 0;
  int height_ = 0;
  uint64_t changes_ = 0;
  const uint32_t* pixels_ = nullptr;
};

// ---- the device's order

bool ReadOrder(int fd, std::vector<OrderEntry>* entries, uint64_t* changes) {
  // An empty file, as a first open with O_CREAT leaves it, counts as a valid empty order. A
  // foreign magic, a short header or an absurd count gives false with no entries, and the count is
  // checked before it sizes the vector.
  entries->clear();
  *changes = 0;
  OrderHeader h{};
  ssize_t n = pread(fd, &h, sizeof h, 0);
  if (n != (ssize_t)sizeof h || h.magic != kOrderMagic || h.count > 100000) return n == 0;
  entries->resize(h.count);
  size_t bytes = h.count * sizeof(OrderEntry);
  if (bytes && pread(fd, entries->data(), bytes, sizeof h) != (ssize_t)bytes) {
    entries->clear();
    return false;
  }
  *changes = h.changes;
  return true;
}

// Rewrites the file in place rather than replacing it, so descriptors opened before the lock was
// taken still reach the current order. Callers hold order.lock.
bool WriteOrder(int fd, const std::vector<OrderEntry>& entries, uint64_t changes) {
  std::string data(sizeof(OrderHeader) + entries.size() * sizeof(OrderEntry), '\0');
  OrderHeader h{kOrderMagic, (uint32_t)entries.size(), changes};
  std::memcpy(data.data(), &h, sizeof h);
  if (!entries.empty()) {
    std::memcpy(data.data() + sizeof h, entries.data(), entries.size() * sizeof(OrderEntry));
  }
  size_t put = 0;
  if (lseek(fd, 0, SEEK_SET) != 0 || !nvfs::WriteAll(fd, data.data(), data.size(), &put)) {
    return false;
  }
  // Cuts off the old tail when the list became shorter.
  return ftruncate(fd, (off_t)data.size()) == 0;
}

// The order as it is on the device, live programs only.
std::vector<OrderEntry> LiveOrder(uint64_t* changes) {
  std::vector<OrderEntry> entries;
  *changes = 0;
  // No order file means that nobody has published yet: the result is empty and changes is 0.
  int fd = open((ScreenPath() + "/order").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return entries;
  {
    nvdev::DeviceFileLock lock(ScreenPath() + "/order.lock");
    ReadOrder(fd, &entries, changes);
  }
  close(fd);
  std::map<std::pair<uint32_t, uint64_t>, bool> alive;
  // Each program is looked up once, however many windows it lists, and after the file lock is
  // released. Dead entries are only left out here; Merge removes them from the file.
  std::erase_if(entries, [&alive](const OrderEntry& e) {
    auto key = std::make_pair(e.pid, e.start);
    auto it = alive.find(key);
    if (it == alive.end()) it = alive.emplace(key, ProcessAlive(e.pid, e.start)).first;
    return !it->second;
  });
  return entries;
}

// Set by NoteWindowRaised under the windows lock and consumed by the next PublishWindowOrder.
std::atomic<bool> g_raised{false};

// Held over a whole publication, so snapshots reach the file in the order they were taken. It
// comes before the windows lock, which OwnWindows takes inside it.
std::mutex& PublishMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// What this program published last, and on which device.
std::vector<OrderEntry>& LastPublished() {
  static auto* v = new std::vector<OrderEntry>;
  return *v;
}
std::string& LastRun() {
  static auto* s = new std::string;
  return *s;
}

// A window owned by a topmost one shares its band.
bool InTopmostBandLocked(const Window* w) {
  // The walk up the owners stops after 256 steps, so a loop among them cannot hang it while the
  // windows lock is held.
  for (int depth = 0; w && depth < 256; ++depth) {
    if (w->exStyle & WS_EX_TOPMOST) return true;
    if (!w->parent) return false;
    w = FindLocked(WindowIdToHandle(w->parent));
  }
  return false;
}

// A snapshot in the order of G().zorder, without child, hidden, dying or empty windows. The
// windows lock is released on return, before any file is touched.
std::vector<OrderEntry> OwnWindows() {
  std::vector<OrderEntry> own;
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  for (DWORD id : G().zorder) {
    Window* w = FindLocked(WindowIdToHandle(id));
    if (!w || (w->style & WS_CHILD) || w->destroying || !ReallyVisibleLocked(w)) continue;
    RECT r = ScreenRectLocked(w);
    if (r.right <= r.left || r.bottom <= r.top) continue;
    const uint32_t flags = InTopmostBandLocked(w) ? kEntryTopmost : 0;
    own.push_back(OrderEntry{SelfPid(), id, SelfStartTime(), (int32_t)r.left, (int32_t)r.top,
                             (int32_t)r.right, (int32_t)r.bottom, flags, 0});
  }
  return own;
}

// Puts this program's windows into the device's order: at the top when it rose (or is new
// there), else where its windows were; topmost windows above all others. Entries of ended programs go, with their files.
void Merge(std::vector<OrderEntry> own, bool raised) {
  std::string dir = MadeScreenDir();
  if (dir.empty()) return;
  nvdev::DeviceFileLock lock(dir + "/order.lock");
  int fd = open((dir + "/order").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::vector<OrderEntry> entries;
  uint64_t changes = 0;
  ReadOrder(fd, &entries, &changes);
  std::vector<OrderEntry> next;
  long ownAt = -1;
  for (const OrderEntry& e : entries) {
    if (e.pid == SelfPid() && e.start == SelfStartTime()) {
      // Counts the kept entries below this program's first window, so the place stays right when
      // entries of ended programs are dropped before it.
      if (ownAt < 0) ownAt = (long)next.size();
      continue;
    }
    if (!ProcessAlive(e.pid, e.start)) {
      unlink((dir + FbName(e.pid, e.start)).c_str());
      continue;
    }
    next.push_back(e);
  }
  // With A, own, B in the file, an unraised program goes back to index 1 and stays between them; a
  // raised one goes to index 2, above B.
  if (raised || ownAt < 0) ownAt = (long)next.size();
  next.insert(next.begin() + ownAt, own.begin(), own.end());
  // Topmost windows stay above every program's others, whichever program rose later (a question
  // of the updater over the console started after it); among themselves they keep their order.
  std::stable_partition(next.begin(), next.end(),
                        [](const OrderEntry& e) { return (e.flags & kEntryTopmost) == 0; });
  // The count rises only when the list really differs, so raising a program already on top does
  // not make the presenter compose again.
  if (next != entries) WriteOrder(fd, next, changes + 1);
  close(fd);
}

// Depends on the order of the values, so the same windows stacked differently give another hash.
uint64_t Mix(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash;
}

}  // namespace

void PublishScreenPixels(const uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  const int refused = FbWriter::Instance().Publish(pixels, width, height);
  // A screen that cannot be published cannot be seen or shot: the program says so and ends,
  // outside the writer's lock (its exit handlers withdraw the screen).
  if (refused != 0) nvdev::ExitForStorage(refused, "its screen file in run/screen cannot be made");
}

// Leaves just a mark, since file work has no place under the windows lock.
void NoteWindowRaised() { g_raised = true; }

void PublishWindowOrder() {
  std::lock_guard<std::mutex> lk(PublishMutex());
  std::vector<OrderEntry> own = OwnWindows();
  bool raised = g_raised.exchange(false);
  std::string run = nvdev::RunDir();
  if (run != LastRun()) {
    // A new device folder knows nothing of this program, so the comparison starts afresh and its
    // windows enter at the top.
    LastRun() = run;
    LastPublished().clear();
    raised = true;
  }
  // A raise is merged even with an unchanged list, because other programs may have moved above
  // this one since.
  if (!raised && own == LastPublished()) return;
  Merge(own, raised);
  LastPublished() = std::move(own);
}

void WithdrawFromScreen() {
  {
    std::lock_guard<std::mutex> lk(PublishMutex());
    // An empty list takes this program's entries out. This comes before the file is removed, so
    // the order does not name a framebuffer that is already gone.
    if (!LastPublished().empty()) Merge({}, false);
    LastPublished().clear();
  }
  FbWriter::Instance().Remove();
}

std::vector<ScreenWindow> ScreenWindows() {
  uint64_t changes = 0;
  std::vector<ScreenWindow> out;
  for (const OrderEntry& e : LiveOrder(&changes)) {
    out.push_back(ScreenWindow{e.pid, e.start, e.id, RECT{e.left, e.top, e.right, e.bottom}});
  }
  return out;
}

// Mixes the same values in the same sequence as ComposeDeviceScreen; the two must be changed
// together, or a frame's generation would never match and viewers would compose without end.
uint64_t DeviceScreenChanges() {
  uint64_t changes = 0;
  std::vector<OrderEntry> entries = LiveOrder(&changes);
  uint64_t hash = Mix(0, changes);
  ScreenSettings s = ReadScreenSettings();
  // Width goes in the upper half and height in the lower: 240 by 320 becomes 0x000000F000000140.
  hash = Mix(hash, ((uint64_t)(uint32_t)s.width << 32) | (uint32_t)s.height);
  uint32_t lastPid = 0;
  for (const OrderEntry& e : entries) {
    hash = Mix(hash, ((uint64_t)e.pid << 32) | e.id);
    // Neighbouring windows of one program share a file, so it is opened once for the run. A
    // program split by the topmost band is mixed in again, here and in ComposeDeviceScreen alike.
    if (e.pid == lastPid) continue;
    lastPid = e.pid;
    FbView view(e.pid, e.start);
    hash = Mix(hash, view.Changes());
  }
  return hash;
}

void ComposeDeviceScreen(nvgdi::ScreenFrame* frame) {
  ScreenSettings s = ReadScreenSettings();
  uint64_t changes = 0;
  std::vector<OrderEntry> entries = LiveOrder(&changes);
  frame->width = s.width;
  frame->height = s.height;
  frame->pixels.assign((size_t)s.width * (size_t)s.height, kWhite);
  uint64_t hash = Mix(Mix(0, changes), ((uint64_t)(uint32_t)s.width << 32) | (uint32_t)s.height);
  // One mapping per program, however many windows it shows.
  std::map<std::pair<uint32_t, uint64_t>, std::unique_ptr<FbView>> views;
  uint32_t lastPid = 0;
  for (const OrderEntry& e : entries) {
    hash = Mix(hash, ((uint64_t)e.pid << 32) | e.id);
    auto& view = views[{e.pid, e.start}];
    if (!view) view = std::make_unique<FbView>(e.pid, e.start);
    if (e.pid != lastPid) hash = Mix(hash, view->Changes());
    lastPid = e.pid;
    // Later entries paint over earlier ones. A program without a usable framebuffer leaves what
    // lies beneath its window, or white.
    if (view->Valid()) view->CopyTo(RECT{e.left, e.top, e.right, e.bottom}, frame);
  }
  frame->generation = hash;
}

bool WriteDeviceScreenPng(const std::string& path) {
  nvgdi::ScreenFrame frame;
  ComposeDeviceScreen(&frame);
  // Writing beside the target keeps the rename within one folder, so a reader of path finds the
  // old picture or the complete new one.
  std::string tmp = path + ".tmp";
  if (!nvgdi::WritePng(tmp, frame.pixels.data(), frame.width, frame.height)) {
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

int TryPresenterLock() {
  std::string dir = MadeScreenDir();
  if (dir.empty()) return -1;
  int fd = open((dir + "/presenter").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // Does not wait: a held lock gives -1 at once. The lock lives as long as the open descriptor,
  // and O_CLOEXEC keeps a program started from here from inheriting and prolonging it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint32_t ProgramAt(POINT p) {
  std::vector<ScreenWindow> windows = ScreenWindows();
  // Searches from the top down, so the uppermost window wins. Right and bottom are outside: a
  // window from 0 to 100 takes x = 99 but not 100.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (p.x >= it->rect.left && p.x < it->rect.right && p.y >= it->rect.top &&
        p.y < it->rect.bottom) {
      return it->pid;
    }
  }
  return 0;
}

uint32_t ProgramInFront() {
  std::vector<ScreenWindow> windows = ScreenWindows();
  return windows.empty() ? 0 : windows.back().pid;
}

}  // namespace nvwin
