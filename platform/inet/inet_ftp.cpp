// FTP connections and files. The connection logs in when it is made; its control connection
// then waits in the connection's own connection cache for the file transfers.
#include <algorithm>

#include "platform/inet/inet_internal.h"

namespace nvinet {
namespace {

// Logs in to FTP servers and opens their files as readable streams. FtpLogin creates the
// connection's multi handle and must have succeeded before OpenFtpFile runs transfers on it. The
// ftpFileOpen flag admits one file at a time: OpenFtpFile claims it, and the FtpFile gives it back
// when its last handle closes or it is destroyed. Opening waits only until the transfer starts;
// Read fetches the rest. Sum joins two timeouts for these waits: 60000 and 30000 give 90000, while
// 0 or kNoLimit on either side gives no limit.
DWORD Sum(DWORD a, DWORD b) {
  if (a == kNoLimit || a == 0 || b == kNoLimit || b == 0) return kNoLimit;
  unsigned long long s = (unsigned long long)a + b;
  return s >= kNoLimit ? kNoLimit : (DWORD)s;
}

// Everything but unreserved characters and '/' is escaped, so a file name never turns into a
// query or a fragment.
std::string FtpEscape(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes from 0x80 up within the table: 0xC3 becomes "%C3". A space
  // becomes "%20", and '%' itself "%25".
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += (char)c;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Shared by login and file transfers, so that host, port and credentials match and curl can reuse
// the logged-in control connection.
void SetUpFtp(Connection* c, CURL* e, const std::string& urlPath) {
  INTERNET_PORT port = c->port ? c->port : INTERNET_DEFAULT_FTP_PORT;
  std::string url = "ftp://" + UrlHost(c->server) + ":" + std::to_string(port) + urlPath;
  Curl().easy_setopt(e, CURLOPT_URL, url.c_str());
  Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
  // An empty proxy also overrides the proxy environment variables.
  Curl().easy_setopt(e, CURLOPT_PROXY, "");
  std::string user = c->GetText(TextOpt::UserName);
  // Without a user name curl logs in anonymously, and a password alone is ignored.
  if (!user.empty()) {
    std::string password = c->GetText(TextOpt::Password);
    Curl().easy_setopt(e, CURLOPT_USERNAME, user.c_str());
    Curl().easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
  }
  // Active mode unless the connection asked for passive; "-" makes curl offer the control
  // connection's own local address.
  if (!(c->flags & INTERNET_FLAG_PASSIVE)) Curl().easy_setopt(e, CURLOPT_FTPPORT, "-");
  DWORD connectMs = c->GetOption(Opt::ConnectTimeout);
  // For 0 or kNoLimit curl's own default connect timeout stays in force.
  if (connectMs != kNoLimit && connectMs != 0) Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, (long)connectMs);
}

class FtpFile : public Stream {
 public:
  explicit FtpFile(Connection* c) : Stream(Kind::FtpFile, c), transfer_(c->ftpMulti) {}
  ~FtpFile() override {
    Detach();
    FreeSlot();
  }
  // Frees the slot at once, though a running Read may still keep the object alive; another file
  // can then be opened.
  void OnLastHandleClosed() override {
    InetObject::OnLastHandleClosed();
    FreeSlot();
  }
  BOOL Read(void* buffer, DWORD toRead, DWORD* read) override;

  std::mutex callLock;
  // True while this file owns the connection's ftpFileOpen flag.
  bool holdsSlot = false;
  Transfer transfer_;

 protected:
  void Wake() override { transfer_.Wake(); }

 private:
  // Runs on last close and again on destruction. Clearing holdsSlot makes the second run do
  // nothing; otherwise it would free the slot of a file opened in between.
  void FreeSlot() {
    std::lock_guard<std::mutex> lk(slotLock_);
    if (holdsSlot) {
      holdsSlot = false;
      static_cast<Connection*>(parent())->ftpFileOpen.store(false);
    }
  }
  std::mutex slotLock_;
};

BOOL FtpFile::Read(void* buffer, DWORD toRead, DWORD* read) {
  std::lock_guard<std::mutex> lk(callLock);
  // Checked under the lock, so a Read that waited for another one notices a cancel made meanwhile.
  if (Cancelled()) {
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return FALSE;
  }
  return transfer_.ReadBody(this, RunDeadline(), buffer, toRead, read);
}

}  // namespace

// Returns 0 or an error. After a failure the handles made so far stay on the connection, whose
// destructor frees them.
DWORD FtpLogin(Connection* c) {
  c->ftpMulti = Curl().multi_init();
  if (!c->ftpMulti) return ERROR_NOT_ENOUGH_MEMORY;
  c->ftpLogin = std::make_unique<Transfer>(c->ftpMulti);
  Transfer& t = *c->ftpLogin;
  if (!t.Valid()) return ERROR_NOT_ENOUGH_MEMORY;
  t.Prepare(false, false, false);
  SetUpFtp(c, t.easy(), "/");
  // Only the login matters, so no listing of "/" is fetched.
  Curl().easy_setopt(t.easy(), CURLOPT_NOBODY, 1L);
  DWORD receiveMs = c->GetOption(Opt::ReceiveTimeout);
  return t.Run(c, c->RunDeadline(), nullptr, Sum(c->GetOption(Opt::ConnectTimeout), receiveMs), receiveMs);
}

Stream* OpenFtpFile(Connection* c, const std::string& name, DWORD access, DWORD flags, DWORD* error) {
  if (name.empty()) {
    *error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if (access != GENERIC_READ) {
    *error = ERROR_NOT_SUPPORTED;
    return nullptr;
  }
  if (c->Cancelled()) {
    *error = ERROR_INTERNET_OPERATION_CANCELLED;
    return nullptr;
  }
  // Tests and claims the slot in one atomic step, so of two threads opening at once only one goes
  // on. The checks above come first because they return without giving a slot back.
  if (c->ftpFileOpen.exchange(true)) {
    *error = ERROR_FTP_TRANSFER_IN_PROGRESS;
    return nullptr;
  }
  auto* f = new FtpFile(c);
  // Must be set before any Release, since the failures below rely on the destructor to free the
  // slot.
  f->holdsSlot = true;
  Transfer& t = f->transfer_;
  if (!t.Valid()) {
    f->Release();
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  // A leading '/' starts at the server's root ("%2F" keeps it from being taken as the
  // separator after the host); any other path starts at the login folder.
  std::string urlPath = name[0] == '/' ? "/%2F" + FtpEscape(name.substr(1)) : "/" + FtpEscape(name);
  // No other thread knows the file yet: no lock needed.
  t.Prepare(false, false, false);
  SetUpFtp(c, t.easy(), urlPath);
  // The low two bits select the type; anything but ASCII is transferred as binary.
  Curl().easy_setopt(t.easy(), CURLOPT_TRANSFERTEXT, (flags & 3) == FTP_TRANSFER_TYPE_ASCII ? 1L : 0L);
  t.LimitBody(f->GetOption(Opt::BodyLimit));
  DWORD receiveMs = f->GetOption(Opt::ReceiveTimeout);
  // Returns at the transfer's start or first bytes, so a refused file fails the open. An empty
  // file buffers no byte, which is why the start counts by itself.
  DWORD err = t.Run(f, f->RunDeadline(), [&t] { return t.sawTransferStart() || t.buffered() > 0; },
                    Sum(f->GetOption(Opt::ConnectTimeout), receiveMs), receiveMs);
  if (err) {
    *error = err;
    f->Release();
    return nullptr;
  }
  return f;
}

}  // namespace nvinet

using namespace nvinet;

HINTERNET FtpOpenFileW(HINTERNET hConnect, LPCWSTR lpszFileName, DWORD dwAccess, DWORD dwFlags, DWORD_PTR) {
  Connection* c = RefAs<Connection>(hConnect, InetObject::Kind::Connection);
  if (!c) return nullptr;
  HINTERNET h = nullptr;
  // FtpLogin ran only for FTP connections; an HTTP one has no multi handle for a file.
  if (c->service != INTERNET_SERVICE_FTP) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  } else {
    DWORD err = 0;
    Stream* f = OpenFtpFile(c, WideToUtf8(lpszFileName), dwAccess, dwFlags, &err);
    if (!f) {
      SetLastError(err);
    } else {
      h = nvk::NewHandle(f);
      if (!h) SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
    }
  }
  c->Release();
  return h;
}
