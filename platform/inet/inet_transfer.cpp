// The transfer engine: one curl transfer driven by the calling thread through a multi handle,
// so that an answer is handed on as it arrives and a transfer can be woken and abandoned from
// any thread at once.
#include <strings.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/inet/inet_handle_pool.h"
#include "platform/inet/inet_internal.h"
#include "platform/kernel/kobject.h"
#include "platform/net/socket_sys.h"

namespace nvinet {
namespace {

// Room kept for an answer the caller has not read yet; beyond it the transfer pauses.
const size_t kHighWater = 256 * 1024;

// curl reads a connection in pieces of its receive buffer, each piece a system call, a test of
// the socket and a pass of its loop; with its default of 16 KiB a page of 50 KiB took four of each,
// which cost more than the rest of the engine's own work on the page. Most weather pages and map
// tiles fit in one piece of this size, which each kept handle holds once.
const long kReceiveBufferBytes = 64 * 1024;

std::once_flag g_curlInit;

void InitCurl() {
  std::call_once(g_curlInit, [] { Curl().global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl hands on its TLS library's own verdict on a refused certificate: an OpenSSL error
// number, or GnuTLS's status bits, of which a signer that cannot be trusted is looked at first, as
// OpenSSL's chain check stops there before it looks at dates. GnuTLS's verdict is empty when only
// the host name is wrong, which libcurl checks itself afterwards.
DWORD CertificateError(long verify) {
  static const bool gnutls = [] {
    const curl_version_info_data* v = Curl().version_info(CURLVERSION_NOW);
    return v && v->ssl_version && strncmp(v->ssl_version, "GnuTLS", 6) == 0;
  }();
  if (!gnutls) {
    if (verify == 9 || verify == 10) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;  // not yet valid, expired
    if (verify == 62) return ERROR_INTERNET_SEC_CERT_CN_INVALID;                   // wrong host name
    return ERROR_INTERNET_INVALID_CA;
  }
  // GNUTLS_CERT_REVOKED, _SIGNER_NOT_FOUND, _SIGNER_NOT_CA, _INSECURE_ALGORITHM, _SIGNATURE_FAILURE
  const long untrusted = 0x20 | 0x40 | 0x80 | 0x100 | 0x800;
  const long dated = 0x200 | 0x400;  // GNUTLS_CERT_NOT_ACTIVATED, _EXPIRED
  if (verify == 0) return ERROR_INTERNET_SEC_CERT_CN_INVALID;
  if (!(verify & untrusted) && (verify & dated)) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
  return ERROR_INTERNET_INVALID_CA;
}

// Which easy handle opened each descriptor still open, to find a request's connection: a kept
// connection goes with its handles from request to request.
struct Descriptors {
  std::mutex lock;
  std::map<int, const void*> owner;
  std::map<int, uint64_t> order;
  uint64_t next = 0;
};

Descriptors& Fds() {
  static Descriptors* d = new Descriptors;
  return *d;
}

// Connections can be closed long after their transfer is gone (from a connection cache), so
// this callback needs no transfer.
int CloseSocket(void*, curl_socket_t fd) {
  {
    Descriptors& d = Fds();
    std::lock_guard<std::mutex> lk(d.lock);
    d.owner.erase(fd);
    d.order.erase(fd);
  }
  nvnet::SockForgetDescriptor(fd);
  return ::close(fd);
}

long StatusOfLine(const std::string& line) {
  if (line.compare(0, 5, "HTTP/") != 0) return 0;
  size_t sp = line.find(' ');
  if (sp == std::string::npos) return 0;
  return strtol(line.c_str() + sp + 1, nullptr, 10);
}

bool HasHeader(const std::vector<std::string>& block, const char* name) {
  size_t n = strlen(name);
  for (const std::string& l : block) {
    if (l.size() > n && l[n] == ':' && strncasecmp(l.c_str(), name, n) == 0) return true;
  }
  return false;
}

// An answer whose Transfer-Encoding names a coding besides chunked (gzip, deflate ...), which
// curl undoes on its way to the reader.
bool DecodedOnTheWay(const std::vector<std::string>& block) {
  for (DWORD i = 0;; ++i) {
    std::string value;
    if (!FindHeader(block, "Transfer-Encoding", i, &value)) return false;
    size_t at = 0;
    while (at <= value.size()) {
      size_t comma = value.find(',', at);
      if (comma == std::string::npos) comma = value.size();
      std::string coding = value.substr(at, comma - at);
      coding.erase(0, coding.find_first_not_of(" \t"));
      coding.erase(coding.find_last_not_of(" \t") + 1);
      if (!coding.empty() && strcasecmp(coding.c_str(), "chunked") != 0 && strcasecmp(coding.c_str(), "identity") != 0)
        return true;
      at = comma + 1;
    }
  }
}

thread_local InternetWaitHook t_waitHook;

}  // namespace

// What a thread's wait hook is handed to wait on for the network: a descriptor that the kernel's
// wait polls beside the thread's other objects (its message queue), so that one sleep serves
// both. Signalled too when the transfer is woken from another thread. One per thread, kept for
// the thread's life.
//
// A transfer mostly waits for one connection to become readable: the wait then polls that socket
// itself. Anything else (a connect, which waits to write, or several descriptors) goes through
// an epoll descriptor holding them, which costs a change of its set and a second wake-up layer.
class NetworkWait : public nvk::KObject {
 public:
  NetworkWait() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}
  ~NetworkWait() override {
    if (epoll_ >= 0) ::close(epoll_);
  }
  bool Valid() const { return epoll_ >= 0; }

  bool IsSignalled() override { return woken_ || ready_.load(); }
  void Consume() override {
    woken_ = false;
    ready_.store(false);
  }
  int WaitDescriptor() override { return direct_ >= 0 ? direct_ : epoll_; }
  void DescriptorReady() override { ready_.store(true); }

  // Safe from any thread.
  void Signal() {
    std::lock_guard<nvk::OwnedMutex> lk(nvk::StateLock());
    woken_ = true;
    NotifyLocked();
  }

  // Watches what the multi handle waits for now. False when it waits for nothing that a
  // descriptor shows (it then wants to be driven again after a short while).
  bool Watch(CURLM* multi) {
    std::vector<std::pair<int, uint32_t>>& now = wanted_;
    now.clear();
    fd_set readable, writable, other;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&other);
    int last = -1;
    if (Curl().multi_fdset(multi, &readable, &writable, &other, &last) == CURLM_OK) {
      for (int fd = 0; fd <= last && fd < FD_SETSIZE; ++fd) {
        uint32_t events = (FD_ISSET(fd, &readable) ? EPOLLIN : 0u) | (FD_ISSET(fd, &writable) ? EPOLLOUT : 0u) |
                          (FD_ISSET(fd, &other) ? EPOLLPRI : 0u);
        if (events) now.emplace_back(fd, events);
      }
    }
    ready_.store(false);
    if (now.size() == 1 && now.front().second == EPOLLIN) {
      // The epoll set keeps what it held; it is stated again whenever it is used next.
      direct_ = now.front().first;
      return true;
    }
    direct_ = -1;
    // A descriptor closed since the last wait left the set by itself, and its number may now
    // be another connection's: each one is stated again rather than trusted to be there.
    for (const auto& [fd, events] : watched_) {
      bool kept = std::any_of(now.begin(), now.end(), [fd = fd](const auto& n) { return n.first == fd; });
      if (!kept) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    }
    for (const auto& [fd, events] : now) {
      epoll_event e{};
      e.events = events;
      e.data.fd = fd;
      if (epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &e) != 0 && errno == ENOENT) epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
    }
    watched_.swap(now);
    return !watched_.empty();
  }

 private:
  const int epoll_;
  int direct_ = -1;  // the one socket polled itself, or -1 for the epoll descriptor
  bool woken_ = false;  // guarded by StateLock
  std::atomic<bool> ready_{false};
  std::vector<std::pair<int, uint32_t>> watched_;  // what the epoll set holds
  std::vector<std::pair<int, uint32_t>> wanted_;   // kept for its room
};

namespace {

// The calling thread's network wait and its handle, made on first use.
struct ThreadNetworkWait {
  NetworkWait* wait = nullptr;
  HANDLE handle = nullptr;
  ThreadNetworkWait() {
    auto* w = new NetworkWait;
    if (!w->Valid()) {
      w->Release();
      return;
    }
    // One reference for the handle (NewHandle takes it over) and one kept here.
    w->AddRef();
    handle = nvk::NewHandle(w);
    wait = w;
  }
  ~ThreadNetworkWait() {
    if (handle) nvk::CloseKernelHandle(handle);
    if (wait) wait->Release();
  }
};

ThreadNetworkWait& CurrentNetworkWait() {
  thread_local ThreadNetworkWait w;
  return w;
}

}  // namespace

void ApplyCommonOptions(CURL* easy) {
  Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  Curl().easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
  Curl().easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, nullptr);
  // Certificates are always checked, against the host's trusted authorities.
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
}

void AppendEscapedPath(const std::string& path, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7F || strchr("\"<>\\^`{|}", c)) {
      *out += '%';
      *out += kHex[c >> 4];
      *out += kHex[c & 15];
    } else {
      *out += (char)c;
    }
  }
}

std::string UrlHost(const std::string& host) {
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

Transfer::Transfer(CURLM* sharedMulti) {
  InitCurl();
  easy_ = Curl().easy_init();
  if (sharedMulti) {
    multi_ = sharedMulti;
  } else {
    multi_ = Curl().multi_init();
    ownMulti_ = true;
  }
}

Transfer::Transfer(const std::string& poolOrigin) : pooled_(true), origin_(poolOrigin) {
  InitCurl();
  CurlHandles handles = HandlePool::Instance().Take(origin_);
  easy_ = handles.easy;
  multi_ = handles.multi;
  options_ = std::move(handles.options);
}

Transfer::~Transfer() {
  // A transfer cut short in its middle has its connection closed by curl; its handles are not
  // trusted with another request (a pause or a half-read answer would carry over).
  bool interrupted = abandoned_ != 0 || paused_ || (added_ && !finished_);
  if (added_) Curl().multi_remove_handle(multi_, easy_);
  if (pooled_) {
    CurlHandles handles{easy_, multi_, std::move(options_)};
    if (interrupted) {
      HandlePool::Close(handles);
    } else {
      HandlePool::Instance().Give(handles, origin_);
    }
    return;
  }
  if (easy_) Curl().easy_cleanup(easy_);
  if (ownMulti_ && multi_) Curl().multi_cleanup(multi_);
}

void Transfer::Prepare(bool http, bool followRedirects, bool secure) {
  options_.clear();
  Clear(http, followRedirects, secure, true);
}

bool Transfer::PrepareFor(bool http, bool followRedirects, bool secure, const std::string& options) {
  const bool same = pooled_ && !options_.empty() && options_ == options;
  Clear(http, followRedirects, secure, !same);
  options_ = options;
  return same;
}

void Transfer::Clear(bool http, bool followRedirects, bool secure, bool setOptions) {
  if (added_) {
    Curl().multi_remove_handle(multi_, easy_);
    added_ = false;
  }
  finished_ = false;
  result_ = CURLE_OK;
  abandoned_ = 0;
  block_.clear();
  finalBlock_.clear();
  headersDone_ = false;
  finalStatus_ = 0;
  announced_ = -1;
  holdBody_ = false;
  heldForReader_ = false;
  sawTransferStart_ = false;
  sawRedirect_ = false;
  deadline_.reset();
  pastDeadline_ = false;
  bodyLimit_ = 0;
  bodyTaken_ = 0;
  bodyTooLarge_ = false;
  decoded_ = false;
  body_.clear();
  bodyOff_ = 0;
  paused_ = false;
  lastDl_ = lastUl_ = 0;
  http_ = http;
  follow_ = followRedirects;
  secure_ = secure;
  if (setOptions) {
    Curl().easy_reset(easy_);
    ApplyCommonOptions(easy_);
    Curl().easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    Curl().easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    Curl().easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    Curl().easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(easy_, CURLOPT_SOCKOPTFUNCTION, &Transfer::OnSocketOpened);
  }
  Curl().easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  Curl().easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  Curl().easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  Curl().easy_setopt(easy_, CURLOPT_SOCKOPTDATA, this);
}

size_t Transfer::OnWrite(char* data, size_t size, size_t count, void* self) {
  Transfer* t = static_cast<Transfer*>(self);
  size_t n = size * count;
  if (t->http_ && !t->headersDone_) {
    t->finalBlock_ = t->block_;
    t->headersDone_ = true;
  }
  // Held back until the reader comes, as more is still to come from the connection; a 2xx
  // answer only, as the body of another is often never read. A decoded answer is never held:
  // curl would keep the rest of what one piece of the wire decodes into.
  if (t->holdBody_ && !t->decoded_ && !t->direct_ && t->buffered() == 0 && t->finalStatus_ >= 200 &&
      t->finalStatus_ < 300 && t->announced_ > (long long)n) {
    t->holdBody_ = false;
    t->heldForReader_ = true;
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Past the body's limit the transfer ends here, before curl decodes any more of it; what came
  // within the limit is kept for the reader.
  const size_t offered = n;
  if (t->bodyLimit_ != 0 && t->bodyTaken_ + n > t->bodyLimit_) {
    n = (size_t)(t->bodyLimit_ - t->bodyTaken_);
    t->bodyTooLarge_ = true;
  }
  if (t->buffered() >= kHighWater && !t->decoded_ && !t->bodyTooLarge_) {
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t->bodyTaken_ += n;
  size_t direct = 0;
  if (t->direct_ && t->buffered() == 0) {
    direct = std::min(n, t->directRoom_ - t->directGot_);
    memcpy(t->direct_ + t->directGot_, data, direct);
    t->directGot_ += direct;
    if (t->directGot_ == t->directRoom_) t->direct_ = nullptr;
  }
  if (direct < n) {
    if (t->bodyOff_ > 0 && t->bodyOff_ >= t->body_.size() / 2) {
      t->body_.erase(0, t->bodyOff_);
      t->bodyOff_ = 0;
    }
    t->body_.append(data + direct, n - direct);
  }
  t->sawTransferStart_ = true;
  t->activity_.fetch_add(1);
  return t->bodyTooLarge_ ? 0 : offered;
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  Transfer* t = static_cast<Transfer*>(self);
  size_t n = size * count;
  t->activity_.fetch_add(1);
  const std::string_view line(data, n);
  if (!t->http_) {
    // An FTP server's replies: 125 or 150 announce the file's data.
    if (line.substr(0, 3) == "150" || line.substr(0, 3) == "125") t->sawTransferStart_ = true;
    return n;
  }
  if (line.substr(0, 5) == "HTTP/") {
    t->block_.clear();
    // Room for an answer's usual header lines at once, not grown line by line.
    t->block_.reserve(16);
  }
  t->block_.emplace_back(line);
  if (line == "\r\n" || line == "\n") {
    long code = StatusOfLine(t->block_.front());
    if (code >= 200) {
      bool redirect = t->follow_ && code >= 300 && code < 400 && HasHeader(t->block_, "location");
      if (redirect) {
        t->sawRedirect_ = true;
      } else {
        t->finalBlock_.swap(t->block_);
        t->headersDone_ = true;
        t->finalStatus_ = code;
        t->decoded_ = DecodedOnTheWay(t->finalBlock_);
        t->ReserveForBody();
      }
    }
    // Interim answers (1xx) and trailers of a chunked body are not the answer's headers.
    t->block_.clear();
  }
  return n;
}

void Transfer::ReserveForBody() {
  std::string length;
  if (!FindHeader(finalBlock_, "Content-Length", 0, &length)) return;
  announced_ = strtoll(length.c_str(), nullptr, 10);
  // A body held back for the reader goes to the reader's buffer.
  if (announced_ > 0 && !holdBody_)
    body_.reserve(bodyOff_ + (size_t)std::min<long long>(announced_, (long long)kHighWater));
}

void Transfer::ResumeHeldBody() {
  if (!heldForReader_) return;
  heldForReader_ = false;
  paused_ = false;
  Curl().easy_pause(easy_, CURLPAUSE_CONT);
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t dln, curl_off_t, curl_off_t uln) {
  Transfer* t = static_cast<Transfer*>(self);
  // curl asks at least once a second and at every piece moved, also between the hops of a
  // redirect and the interim answers, which never reach the run's own loop.
  if (t->deadline_ && t->deadline_->Passed()) {
    t->pastDeadline_ = true;
    return 1;
  }
  if (dln != t->lastDl_ || uln != t->lastUl_) {
    t->lastDl_ = dln;
    t->lastUl_ = uln;
    t->activity_.fetch_add(1);
  }
  return 0;
}

int Transfer::OnSocketOpened(void* self, curl_socket_t fd, curlsocktype) {
  Descriptors& d = Fds();
  std::lock_guard<std::mutex> lk(d.lock);
  d.owner[fd] = static_cast<Transfer*>(self)->easy_;
  d.order[fd] = ++d.next;
  return CURL_SOCKOPT_OK;
}

void Transfer::WakeFromStop(void* self) { static_cast<Transfer*>(self)->Wake(); }

void Transfer::Wake() {
  // Whoever asks for a wake-up has set what Run tests at the top of each pass (a cancel or a
  // stop) first; a thread that enters Run later sees it there.
  if (multi_ && running_.load() > 0) Curl().multi_wakeup(multi_);
  std::lock_guard<std::mutex> lk(waitLock_);
  if (hooked_) hooked_->Signal();
}

void Transfer::WaitForNetwork(int waitMs) {
  const InternetWaitHook hook = t_waitHook;
  ThreadNetworkWait* own = hook.fn ? &CurrentNetworkWait() : nullptr;
  if (!own || !own->wait) {
    Curl().multi_poll(multi_, nullptr, 0, waitMs, nullptr);
    return;
  }
  long curlMs = -1;
  Curl().multi_timeout(multi_, &curlMs);
  // Nothing to watch: driven again soon, as curl asks of a program that waits for it itself.
  if (!own->wait->Watch(multi_)) curlMs = curlMs < 0 ? 100 : std::min(curlMs, 100L);
  if (curlMs >= 0 && curlMs < waitMs) waitMs = (int)curlMs;
  {
    std::lock_guard<std::mutex> lk(waitLock_);
    hooked_ = own->wait;
  }
  hook.fn(hook.context, own->handle, (DWORD)waitMs);
  std::lock_guard<std::mutex> lk(waitLock_);
  hooked_ = nullptr;
}

DWORD Transfer::Run(const InetObject* owner, const Deadline& deadline, const std::function<bool()>& ready,
                    DWORD firstIdleMs, DWORD idleMs) {
  if (abandoned_) return abandoned_;
  if (!Valid()) return ERROR_NOT_ENOUGH_MEMORY;
  deadline_ = deadline;
  if (!holdBody_) ResumeHeldBody();
  if (!added_ && !finished_) {
    // curl's own limit for the whole transfer, redirects and interim answers included (0 would
    // mean none).
    const DWORD left = deadline.RemainingMs();
    Curl().easy_setopt(easy_, CURLOPT_TIMEOUT_MS, (long)(left == 0 ? 1 : left));
    if (Curl().multi_add_handle(multi_, easy_) != CURLM_OK) return ERROR_INTERNET_INTERNAL_ERROR;
    added_ = true;
  }
  // Counted before the stop callback is set and before the first test of a cancel, so that a
  // request to stop or a cancel either is seen by that test or wakes the poll.
  struct Inside {
    std::atomic<int>& count;
    explicit Inside(std::atomic<int>& c) : count(c) { count.fetch_add(1); }
    ~Inside() { count.fetch_sub(1); }
  } inside(running_);
  nvk::StopCallbackGuard guard(&Transfer::WakeFromStop, this);
  using Clock = std::chrono::steady_clock;
  uint64_t seen = activity_.load();
  bool moved = false;
  Clock::time_point lastMove = Clock::now();
  for (;;) {
    if ((owner && owner->Cancelled()) || nvk::CurrentThreadStopRequested()) {
      Abandon(ERROR_INTERNET_OPERATION_CANCELLED);
      return abandoned_;
    }
    if (deadline.Passed()) {
      pastDeadline_ = true;
      Abandon(ERROR_INTERNET_TIMEOUT);
      return abandoned_;
    }
    if (!finished_) {
      int running = 0;
      Curl().multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* m = Curl().multi_info_read(multi_, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy_) {
          finished_ = true;
          result_ = m->data.result;
        }
      }
    }
    if (ready && ready()) return 0;
    if (finished_) return ErrorCode();
    uint64_t a = activity_.load();
    Clock::time_point now = Clock::now();
    if (a != seen) {
      seen = a;
      moved = true;
      lastMove = now;
    }
    DWORD limit = moved ? idleMs : firstIdleMs;
    int wait = 1000;
    if (limit != kNoLimit && limit != 0) {
      auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastMove).count();
      if (idle >= (long long)limit) {
        Abandon(ERROR_INTERNET_TIMEOUT);
        return abandoned_;
      }
      wait = (int)std::min<long long>(1000, (long long)limit - idle);
    }
    // Awake when the deadline passes, not at the end of a slice after it.
    wait = (int)std::min<long long>(wait, (long long)deadline.RemainingMs() + 1);
    WaitForNetwork(wait);
  }
}

BOOL Transfer::ReadBody(const InetObject* owner, const Deadline& deadline, void* buffer, DWORD toRead, DWORD* read) {
  if (toRead == 0) return TRUE;
  DWORD err = 0;
  if (buffered() == 0 && !finished()) {
    DWORD idle = owner->GetOption(Opt::DataReceiveTimeout);
    direct_ = static_cast<char*>(buffer);
    directRoom_ = toRead;
    directGot_ = 0;
    err = Run(owner, deadline, [this] { return directGot_ > 0 || buffered() > 0; }, idle, idle);
    direct_ = nullptr;
    if (directGot_ > 0) {
      // What came after the reader's room is buffered behind it.
      *read = (DWORD)directGot_;
      directGot_ = 0;
      return TRUE;
    }
  }
  if (buffered() > 0) {
    *read = (DWORD)Take(buffer, toRead);
    return TRUE;
  }
  if (!err && finished()) err = ErrorCode();
  if (err) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

size_t Transfer::Take(void* dst, size_t n) {
  size_t k = std::min(n, buffered());
  memcpy(dst, body_.data() + bodyOff_, k);
  bodyOff_ += k;
  if (bodyOff_ == body_.size()) {
    body_.clear();
    bodyOff_ = 0;
  }
  if (paused_ && buffered() < kHighWater / 2 && !finished_) {
    paused_ = false;
    heldForReader_ = false;
    Curl().easy_pause(easy_, CURLPAUSE_CONT);
  }
  return k;
}

void Transfer::Abandon(DWORD error) {
  if (added_) {
    Curl().multi_remove_handle(multi_, easy_);
    added_ = false;
  }
  finished_ = true;
  abandoned_ = error;
}

void Transfer::SetSyntheticAnswer(long status, const char* reason) {
  finalBlock_.clear();
  finalBlock_.push_back("HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n");
  finalBlock_.push_back("Content-Length: 0\r\n");
  finalBlock_.push_back("\r\n");
  headersDone_ = true;
  body_.clear();
  bodyOff_ = 0;
  finished_ = true;
  result_ = CURLE_OK;
}

int Transfer::ConnectionDescriptor() {
  curl_socket_t active = CURL_SOCKET_BAD;
  if (Curl().easy_getinfo(easy_, CURLINFO_ACTIVESOCKET, &active) == CURLE_OK && active != CURL_SOCKET_BAD)
    return (int)active;
  // While the transfer runs its connection is not reported yet: the newest connected socket
  // this transfer's handle opened. An answer came in, so a handle with one socket open has it
  // connected.
  Descriptors& d = Fds();
  std::lock_guard<std::mutex> lk(d.lock);
  std::vector<int> mine;
  for (const auto& [fd, owner] : d.owner) {
    if (owner == easy_) mine.push_back(fd);
  }
  if (mine.size() == 1) return mine.front();
  int best = -1;
  uint64_t bestOrder = 0;
  for (int fd : mine) {
    struct sockaddr_storage peer;
    socklen_t len = sizeof peer;
    if (getpeername(fd, (struct sockaddr*)&peer, &len) != 0) continue;
    uint64_t o = d.order[fd];
    if (o > bestOrder) {
      bestOrder = o;
      best = fd;
    }
  }
  return best;
}

DWORD Transfer::ErrorCode() {
  if (abandoned_) return abandoned_;
  switch (result_) {
    case CURLE_OK:
      return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_WRITE_ERROR:
      return bodyTooLarge_ ? ERROR_FILE_TOO_LARGE : ERROR_INTERNET_INTERNAL_ERROR;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: {
      long osErr = 0;
      Curl().easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErr);
      return osErr == ECONNRESET ? ERROR_INTERNET_CONNECTION_RESET : ERROR_INTERNET_CONNECTION_ABORTED;
    }
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = 0;
      Curl().easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verify);
      return CertificateError(verify);
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_UNSUPPORTED_PROTOCOL:
      if (sawRedirect_) return secure_ ? ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR : ERROR_HTTP_REDIRECT_FAILED;
      // A request's own address is always http or https: curl says this of an answer without an
      // HTTP status line (it refuses HTTP/0.9), which is no fault of the address.
      if (http_) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_LOGIN_DENIED:
      return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_QUOTE_ERROR:
      return ERROR_INTERNET_EXTENDED_ERROR;
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
      return ERROR_FTP_NO_PASSIVE_MODE;
    case CURLE_FTP_WEIRD_PASS_REPLY:
      return ERROR_FTP_DROPPED;
    case CURLE_ABORTED_BY_CALLBACK:
      return pastDeadline_ ? ERROR_INTERNET_TIMEOUT : ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_OUT_OF_MEMORY:
      // The library says this too when a server sends a header line longer than it takes: that
      // is a bad answer from the server, not a shortage of memory here.
      if (http_ && !headersDone_) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

}  // namespace nvinet

InternetWaitHook InternetSetThreadWaitHook(InternetWaitHook hook) {
  InternetWaitHook before = nvinet::t_waitHook;
  nvinet::t_waitHook = hook;
  return before;
}
