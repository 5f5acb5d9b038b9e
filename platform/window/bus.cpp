// The message bus between programs. Each program has, in run/ (a folder only the device's user
// can enter), a spool file that other programs append their messages to and two Unix datagram
// sockets that only wake it up, all named after the program's process id and start time: the
// bus socket, read by the program's bus thread, and the wait socket, polled by the program's
// threads while they wait on their message queues. Whoever is woken takes out of the spool what
// other programs post and send to this program's windows and the answers to this program's own
// sends, into the queues of the threads they are for.
//
// A sender never waits for the receiver: the message is in the receiver's spool once appended,
// and the wake-up is sent without waiting; when the receiver's socket queue is full the wake-up
// is dropped, which is harmless, since the wake-ups already queued make the receiver read the
// spool after this message was appended. So a program that is stopped or busy keeps what others
// post to it, in order, up to the spool's bound, and holds none of them up. A small message
// travels whole in a datagram to the wait socket instead, sent without waiting as well; it goes to
// the spool when that socket's queue is full, and counts against the same bound while it is
// unread (spool.h tells how each sender's order is kept).
//
// Who is woken. The spool's shared first page counts the receiver's watchers: the threads that
// wait on their queues right now (bus_watch.h; a thread counts itself in before its wait and out
// after it, never while it runs a window procedure). A sender counts its append there, then reads
// the watchers: with one or more it wakes the wait socket, so a waiting thread is woken by the
// sender itself, takes the records and finds its own message without any hand-over between
// threads; with none it wakes the bus socket, and the bus thread takes the records into the
// queues, so a thread that does not wait (busy, or blocked elsewhere) still has its messages kept
// and counted when it looks, and sent messages to a window that is gone are still answered. A
// watcher that leaves takes the records itself when the count of appends has moved since the
// last take: the sender and the leaving watcher write one count and then read the other, both
// sequentially consistent, so either the sender sees the watcher gone and wakes the bus thread,
// or the watcher sees the append. Wake-ups left on the wait socket by then are only taken out by
// the next waiting thread. In the same way a thread that comes to wait takes the records whose
// senders saw no watcher and woke the bus thread, if that thread has not taken them yet: what
// was appended before a wait is found by that wait without the bus thread's hand-over. Several threads may take records, one at a time and each time from
// where the last one stopped, so records are handled one by one in the order they were appended.
//
// Messages carried on the wait socket are counted in the same way (after the send, then the
// watchers read), and a sender that finds no watcher after its count wakes the bus thread, which
// takes them from the wait socket, as does a thread that comes to wait before it.
//
// A sender keeps the spool, its connected sockets and a watch open for each program it delivers
// to (peer_link.h), for as long as that program runs.
//
// Wake-ups of the bus socket must come from a process of the same user (their credentials are
// checked); those of the wait socket are bare wake-ups or messages, and only the device's user can
// reach that socket, as only that user can write the spool and its first page, so a message on it
// is believed as one in the spool is.
// Descriptors passed with a wake-up are closed or never taken in. Records must be well formed
// and within the size bound; anything else is dropped. Message numbers travel as numbers; only
// WM_COPYDATA's bytes and WM_SETTEXT's text travel as memory, copied, and the receiver points its
// window procedure at its own copy.
#include "platform/window/bus.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <thread>

#include "platform/device/device.h"
#include "platform/device/reserved_blocks.h"
#include "platform/kernel/background_thread.h"
#include "platform/kernel/thread_wake.h"
#include "platform/window/bus_address.h"
#include "platform/window/peer_link.h"
#include "platform/window/spool.h"

namespace nvwin {
namespace {

constexpr uint32_t kWireMagic = 0x5542564Eu;  // "NVBU"
constexpr uint16_t kWireVersion = 1;
enum Kind : uint16_t { kPost = 1, kSend = 2, kReply = 3 };

struct Wire {
  uint32_t magic;
  uint16_t version;
  uint16_t kind;
  uint32_t senderPid;
  uint32_t target;  // window id
  uint64_t senderStart;
  uint64_t callId;
  uint64_t wParam;
  uint64_t lParam;
  uint64_t result;
  uint64_t copyDataTag;
  uint32_t msg;
  uint32_t payloadKind;
  uint32_t payloadSize;
  uint32_t ok;
};
// A receiver keeps, unread in its spool or beyond its queue's bound, what as many posts as a
// queue holds would take; a post beyond that fails as a post to a full queue does.
constexpr uint64_t kSpoolBound = kMaxPostedPerQueue * Spool::FrameSize(sizeof(Wire));

struct BusState {
  std::mutex m;
  bool started = false;
  int fd = -1;
  int waitFd = -1;  // set before spool
  std::string path;
  std::string waitPath;
  std::string spoolPath;
  // Set once the bus is ready; never destroyed: the bus thread runs until the end.
  std::atomic<Spool*> spool{nullptr};
};
BusState& B() {
  static BusState* b = new BusState;  // never destroyed: the bus thread runs until the end
  return *b;
}

Wire Header(Kind kind) {
  Wire w{};
  w.magic = kWireMagic;
  w.version = kWireVersion;
  w.kind = kind;
  w.senderPid = SelfPid();
  w.senderStart = SelfStartTime();
  return w;
}

std::string Build(const Wire& w, const std::string& payload = std::string()) {
  Wire h = w;
  h.payloadSize = (uint32_t)payload.size();
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out += payload;
  return out;
}

std::string SpoolPath(uint32_t pid, uint64_t start) {
  return nvdev::RunDir() + "/" + BusSpoolName(pid, start);
}

// Links to the programs this one delivers to, one per program, kept while it runs.
class Links {
 public:
  // The link to the program, made on first use; null when that program is gone.
  std::shared_ptr<PeerLink> To(uint32_t pid, uint64_t start) {
    std::lock_guard<std::mutex> lk(m_);
    const Owner owner{pid, start};
    auto it = links_.find(owner);
    if (it != links_.end()) return it->second;
    // Links to programs that have ended go as new ones come, so they never pile up.
    DropEndedLocked();
    std::shared_ptr<PeerLink> link = PeerLink::Open(pid, start);
    if (link) links_.emplace(owner, link);
    return link;
  }
  void DropEnded() {
    std::lock_guard<std::mutex> lk(m_);
    DropEndedLocked();
  }
  void Drop(uint32_t pid, uint64_t start, const std::shared_ptr<PeerLink>& link) {
    std::lock_guard<std::mutex> lk(m_);
    auto it = links_.find(Owner{pid, start});
    if (it != links_.end() && it->second == link) links_.erase(it);
  }

 private:
  using Owner = std::pair<uint32_t, uint64_t>;
  void DropEndedLocked() {
    std::erase_if(links_, [](const auto& entry) { return entry.second->Ended(); });
  }
  std::mutex m_;
  std::map<Owner, std::shared_ptr<PeerLink>> links_;
};
Links& L() {
  static Links* links = new Links;  // used until the end, exit handlers included
  return *links;
}

// Hands a record to another program; ERROR_SUCCESS, or the error of a failed post. Bounded
// records (posts) are refused while the receiver keeps as much as it may.
DWORD Deliver(uint32_t pid, uint64_t start, const std::string& record, bool bounded) {
  std::shared_ptr<PeerLink> link = L().To(pid, start);
  if (!link) return ERROR_INVALID_WINDOW_HANDLE;
  const DWORD error = link->Deliver(record, bounded ? kSpoolBound : 0);
  if (error == ERROR_INVALID_WINDOW_HANDLE) L().Drop(pid, start, link);
  return error;
}

// The memory a sent message carries, made into what the receiver's window procedure sees.
bool DecodePayload(const Wire& w, const char* payload, SentItem* item) {
  switch (w.payloadKind) {
    case (uint32_t)Payload::None:
      if (w.payloadSize != 0) return false;
      // A pointer from another program means nothing here; only "no memory" is allowed.
      if (CarriesPointer(w.msg)) {
        if (!((w.msg == WM_COPYDATA || w.msg == WM_SETTEXT) && w.lParam == 0)) return false;
      }
      return true;
    case (uint32_t)Payload::CopyData:
      if (w.msg != WM_COPYDATA) return false;
      item->kind = Payload::CopyData;
      item->copyDataTag = (ULONG_PTR)w.copyDataTag;
      item->bytes.assign(payload, payload + w.payloadSize);
      item->lParam = 0;
      return true;
    case (uint32_t)Payload::Text:
      if (w.msg != WM_SETTEXT || (w.payloadSize % 2) != 0) return false;
      item->kind = Payload::Text;
      item->bytes.assign(payload, payload + w.payloadSize);
      item->lParam = 0;
      return true;
    default:
      return false;
  }
}

// One record of the spool. Only the device's user can write the spool, so the sender named in
// the record is the one that wrote it.
void HandleRecord(const char* data, size_t size) {
  if (size < sizeof(Wire)) return;
  Wire w;
  memcpy(&w, data, sizeof w);
  if (w.magic != kWireMagic || w.version != kWireVersion) return;
  if (w.payloadSize > kMaxPayload || w.payloadSize != size - sizeof w) return;
  const uint32_t senderPid = w.senderPid;
  const char* payload = data + sizeof w;
  const HWND hwnd = WindowIdToHandle(w.target);
  switch (w.kind) {
    case kPost: {
      if (w.payloadKind != 0 || w.payloadSize != 0 || CarriesPointer(w.msg)) return;
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      if (Window* win = FindLocked(hwnd)) {
        KeepPostLocked(win->queue, PostedMsg{hwnd, w.msg, (WPARAM)w.wParam, (LPARAM)w.lParam, GetTickCount()});
      }
      return;
    }
    case kSend: {
      // The answer goes to the sender's socket, named after its start time: it must be the
      // sender's own.
      if (ProcessStartTime(senderPid) != w.senderStart) return;
      auto item = std::make_shared<SentItem>();
      item->hwnd = hwnd;
      item->msg = w.msg;
      item->wParam = (WPARAM)w.wParam;
      item->lParam = (LPARAM)w.lParam;
      item->remote = true;
      item->replyPid = senderPid;
      item->replyStart = w.senderStart;
      item->callId = w.callId;
      if (!DecodePayload(w, payload, item.get())) {
        BusReply(*item, false, 0);
        return;
      }
      bool queued;
      {
        std::lock_guard<nvk::OwnedMutex> lk(Lock());
        Window* win = FindLocked(hwnd);
        queued = win && QueueSentLocked(win->queue, item);
      }
      if (!queued) BusReply(*item, false, 0);
      return;
    }
    case kReply: {
      if (w.payloadKind != 0 || w.payloadSize != 0) return;
      std::shared_ptr<SentItem> item;
      {
        std::lock_guard<nvk::OwnedMutex> lk(Lock());
        auto it = G().pendingRemote.find(w.callId);
        if (it == G().pendingRemote.end() || it->second->targetPid != senderPid) return;
        item = it->second;
      }
      Complete(item, w.ok != 0, (LRESULT)w.result);
      return;
    }
    default:
      return;
  }
}

void BusLoop(int fd, int waitFd, Spool* spool, int stopFd) {
  char buf[64];  // a wake-up carries nothing; longer datagrams are cut, which does no harm
  const uid_t self = getuid();
  for (;;) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * 16)];
    iovec iov{buf, sizeof buf};
    msghdr mh{};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    mh.msg_control = control;
    mh.msg_controllen = sizeof control;
    if (!nvk::WaitReadableOrStopped(fd, stopFd)) return;
    ssize_t n = recvmsg(fd, &mh, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EBADF || errno == ENOTSOCK) return;
      continue;
    }
    bool haveCred = false;
    ucred cred{};
    for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
      if (c->cmsg_level != SOL_SOCKET) continue;
      if (c->cmsg_type == SCM_RIGHTS) {
        // Nobody hands this program descriptors through the bus.
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
          int passed;
          memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
          close(passed);
        }
      } else if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        memcpy(&cred, CMSG_DATA(c), sizeof cred);
        haveCred = true;
      }
    }
    if (mh.msg_flags & MSG_CTRUNC) continue;
    if (!haveCred || cred.uid != self || cred.pid <= 0) continue;
    // A waiting thread may have taken the records already.
    if (spool->HasNew()) spool->Drain(waitFd, false, HandleRecord);
  }
}

// A socket of the bus bound at its name in run/ (only the device's user may reach it); -1 when it
// cannot be made.
int BindSocket(const std::string& name, bool passCredentials) {
  BusAddress addr(name);
  int fd = addr.ok() ? socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0) : -1;
  if (fd < 0) return -1;
  int one = 1;
  if (passCredentials) setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &one, sizeof one);
  unlink(addr.path());  // a socket left by an earlier process of this id and start cannot live
  if (bind(fd, addr.get(), addr.size()) != 0) {
    close(fd);
    return -1;
  }
  chmod(addr.path(), 0600);
  return fd;
}

void RemoveBusAtExit() {
  BusState& b = B();
  if (!b.path.empty()) unlink(b.path.c_str());
  if (!b.waitPath.empty()) unlink(b.waitPath.c_str());
  if (!b.spoolPath.empty()) unlink(b.spoolPath.c_str());
  RemoveOwnRecords();
}

bool TargetAlive(void* arg) {
  const WindowRecord* rec = static_cast<const WindowRecord*>(arg);
  return ProcessAlive(rec->pid, rec->start);
}

}  // namespace

bool EnsureBus() {
  BusState& b = B();
  std::unique_lock<std::mutex> lk(b.m);
  if (b.started) return true;
  const uint64_t start = SelfStartTime();
  if (start == 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  // The spool comes first: a program that finds the socket finds the spool.
  std::string spoolPath = SpoolPath((uint32_t)getpid(), start);
  std::unique_ptr<Spool> spool = Spool::Create(spoolPath);
  if (!spool) {
    const int error = errno;
    // Without its spool no program of the device can reach this one: a full or read-only card
    // ends it here with a word, rather than with windows nobody can talk to.
    if (nvdev::IsStorageRefusal(error)) {
      lk.unlock();
      nvdev::ExitForStorage(error, "its message spool in run/ cannot be made");
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // The waiting threads' socket before the bus thread's: a sender reaches both or neither.
  const std::string waitName = BusWaitSocketName((uint32_t)getpid(), start);
  const std::string name = BusSocketName((uint32_t)getpid(), start);
  const int waitFd = BindSocket(waitName, false);
  const int fd = waitFd < 0 ? -1 : BindSocket(name, true);
  if (fd < 0) {
    if (waitFd >= 0) {
      close(waitFd);
      unlink((nvdev::RunDir() + "/" + waitName).c_str());
    }
    unlink(spoolPath.c_str());
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  b.fd = fd;
  b.waitFd = waitFd;
  b.path = nvdev::RunDir() + "/" + name;
  b.waitPath = nvdev::RunDir() + "/" + waitName;
  b.spoolPath = spoolPath;
  Spool* const spoolRead = spool.release();
  b.spool.store(spoolRead);
  // Without its reader no message reaches this program: a bus that cannot start it fails whole.
  if (!nvk::StartBackgroundThread(
          [fd, waitFd, spoolRead](int stopFd) { BusLoop(fd, waitFd, spoolRead, stopFd); })) {
    b.spool.store(nullptr);
    delete spoolRead;
    close(fd);
    close(waitFd);
    unlink(b.path.c_str());
    unlink(b.waitPath.c_str());
    unlink(b.spoolPath.c_str());
    b.fd = b.waitFd = -1;
    b.path.clear();
    b.waitPath.clear();
    b.spoolPath.clear();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  atexit(RemoveBusAtExit);
  b.started = true;
  return true;
}

bool BusPost(const WindowRecord& target, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Wire w = Header(kPost);
  w.target = HandleToWindowId(hwnd);
  w.msg = msg;
  w.wParam = (uint64_t)wParam;
  w.lParam = (uint64_t)lParam;
  const DWORD error = Deliver(target.pid, target.start, Build(w), true);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return false;
  }
  return true;
}

void BusHeldPosts(int count) {
  if (Spool* spool = B().spool.load()) spool->AddHeld((int64_t)count * (int64_t)Spool::FrameSize(sizeof(Wire)));
}

void BusDropEndedLinks() { L().DropEnded(); }

int BusWatchBegin() {
  Spool* spool = B().spool.load();
  // The wait polls the socket only with a wake-up descriptor of the thread beside it.
  if (!spool || nvk::ThreadWakeFd() < 0) return -1;
  spool->AddWatcher(1);
  // A sender that read no watcher just before woke the bus thread, which has perhaps not taken the
  // record yet: taken here, it is found by this wait without the bus thread's hand-over.
  if (spool->HasNew()) spool->Drain(B().waitFd, false, HandleRecord);
  return B().waitFd;
}

void BusWatchEnd() {
  Spool* spool = B().spool.load();
  spool->AddWatcher(-1);
  // A sender that counted its record before this thread left woke the wait socket, perhaps after
  // the thread's last look at it; the record is taken here, else nobody might take it soon.
  if (spool->HasNew()) spool->Drain(B().waitFd, false, HandleRecord);
}

void BusPump() {
  BusState& b = B();
  b.spool.load()->Drain(b.waitFd, true, HandleRecord);
}

bool BusSend(const WindowRecord& target, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
             DWORD timeoutMs, LRESULT* result) {
  if (result) *result = 0;
  Wire w = Header(kSend);
  w.target = HandleToWindowId(hwnd);
  w.msg = msg;
  w.wParam = (uint64_t)wParam;
  w.lParam = (uint64_t)lParam;
  std::string payload;
  if (msg == WM_COPYDATA && lParam != 0) {
    const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if ((cds->cbData > 0 && !cds->lpData) || cds->cbData > kMaxPayload) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    w.payloadKind = (uint32_t)Payload::CopyData;
    w.copyDataTag = (uint64_t)cds->dwData;
    w.lParam = 0;
    if (cds->cbData > 0) payload.assign(static_cast<const char*>(cds->lpData), cds->cbData);
  } else if (msg == WM_SETTEXT && lParam != 0) {
    LPCWSTR text = reinterpret_cast<LPCWSTR>(lParam);
    size_t n = 0;
    while (text[n]) ++n;
    if (n * 2 > kMaxPayload) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    w.payloadKind = (uint32_t)Payload::Text;
    w.lParam = 0;
    payload.assign(reinterpret_cast<const char*>(text), n * 2);
  } else if (CarriesPointer(msg) && lParam != 0) {
    // Other messages that point into the sender's memory cannot reach another program.
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  if (!EnsureBus()) return false;  // the answer comes to this program's socket
  MsgQueue* q = CurrentQueue();
  auto item = std::make_shared<SentItem>();
  item->hwnd = hwnd;
  item->msg = msg;
  item->sender = q;
  item->targetPid = target.pid;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    item->callId = G().nextCallId++;
    G().pendingRemote[item->callId] = item;
  }
  w.callId = item->callId;
  int waited;
  // A send is never refused for the bound: its sender waits for it, so few are ever on the way.
  if (Deliver(target.pid, target.start, Build(w, payload), false) != ERROR_SUCCESS) {
    waited = -2;
  } else {
    WindowRecord t = target;
    waited = WaitForAnswer(q, item, timeoutMs, TargetAlive, &t);
  }
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    G().pendingRemote.erase(item->callId);
  }
  return AnswerOf(waited, item, result);
}

void BusReply(const SentItem& item, bool ok, LRESULT result) {
  Wire w = Header(kReply);
  w.callId = item.callId;
  w.target = HandleToWindowId(item.hwnd);
  w.msg = item.msg;
  w.ok = ok ? 1 : 0;
  w.result = (uint64_t)result;
  // Answers are few as the sends they answer, and the sender waits for them: never refused.
  (void)Deliver(item.replyPid, item.replyStart, Build(w), false);
}

}  // namespace nvwin
