// The WinINet handle tree and the transfer engine behind it. Internal to the network area.
#pragma once


#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/inet/curl_library.h"
#include "platform/inet/wininet.h"
#include "platform/kernel/deadline.h"
#include "platform/kernel/kobject.h"

namespace nvinet {

// Handle-wide settings. A handle without its own value uses its parent's.
enum class Opt { ConnectTimeout, SendTimeout, ReceiveTimeout, DataSendTimeout, DataReceiveTimeout, BodyLimit, Count };
enum class TextOpt { UserName, Password, ProxyUserName, ProxyPassword, Count };

const DWORD kNoLimit = 0xFFFFFFFFu;

class InetObject : public nvk::KObject {
 public:
  enum class Kind { Session, Connection, Request, FtpFile };

  InetObject(Kind kind, InetObject* parent);
  ~InetObject() override;

  Kind kind() const { return kind_; }
  InetObject* parent() const { return parent_; }

  // True once this handle or one of its ancestors was closed (or cancelled).
  bool Cancelled() const;
  // Cancels this object and all below it, waking any call blocked on them. Safe from any thread.
  void CancelTree();
  void OnLastHandleClosed() override { CancelTree(); }

  // Every handle the API is given is looked up as one of these (RefInet).
  using FamilyRoot = InetObject;
  static const char kFamily;
  const void* Family() const override { return &kFamily; }

  DWORD GetOption(Opt o) const;
  void SetOption(Opt o, DWORD value);
  std::string GetText(TextOpt o) const;  // UTF-8
  void SetText(TextOpt o, const std::string& value);
  // The deadline of the session the handle belongs to, which every transfer below it keeps.
  Deadline RunDeadline() const;

 protected:
  // Wakes a call blocked on this object's own transfer.
  virtual void Wake() {}
  // Removes the object from its parent's list; every derived destructor calls it first, before
  // anything a cancellation could touch goes away.
  void Detach();

 private:
  const Kind kind_;
  InetObject* const parent_;  // holds one reference
  std::atomic<bool> cancelled_{false};
  bool detached_ = false;

  mutable std::mutex optLock_;
  DWORD opts_[(int)Opt::Count];
  bool optSet_[(int)Opt::Count] = {};
  std::string texts_[(int)TextOpt::Count];
  bool textSet_[(int)TextOpt::Count] = {};

  std::mutex childLock_;
  std::vector<InetObject*> children_;
};

class Session : public InetObject {
 public:
  explicit Session(Deadline runDeadline) : InetObject(Kind::Session, nullptr), deadline(runDeadline) {}
  ~Session() override { Detach(); }

  const Deadline deadline;

  std::mutex lock;
  std::string agent;  // UTF-8
  DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy, bypass;  // for INTERNET_OPEN_TYPE_PROXY

  // The proxy URL ("http://host:port") for a request to host over the scheme, or "".
  std::string ProxyFor(const std::string& scheme, const std::string& host);
};

class NetworkWait;

// One curl transfer driven by the calling thread: the answer is read as it arrives, and the
// transfer can be cut short from any thread.
class Transfer {
 public:
  // multi: a shared multi handle (connection cache) or null for one of the transfer's own.
  explicit Transfer(CURLM* sharedMulti = nullptr);
  // Handles from the pool of kept connections (inet_handle_pool.h), by the origin the transfer
  // speaks to; given back when the transfer goes, unless it was cut short.
  explicit Transfer(const std::string& poolOrigin);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  bool Valid() const { return easy_ && multi_; }
  CURL* easy() { return easy_; }

  // Clears the answer of an earlier run and sets the callbacks again; the caller sets the rest.
  void Prepare(bool http, bool followRedirects, bool secure);
  // As Prepare, for a pooled transfer whose caller describes in `options` every option it is
  // about to set (all but the address and what points into the request). True when the handle's
  // last request described the same: its options are kept, only the callbacks' data is set
  // again, and the caller sets just the address and its pointers.
  bool PrepareFor(bool http, bool followRedirects, bool secure, const std::string& options);
  // Runs the transfer until ready() holds or it ends. idleMs limits the time without any byte
  // moving (firstIdleMs before the first one), inside the deadline, which nothing the peer sends
  // moves (redirects and interim answers included). Returns 0, or a WinINet error code; a
  // cancelled or timed-out transfer is abandoned.
  DWORD Run(const InetObject* owner, const Deadline& deadline, const std::function<bool()>& ready, DWORD firstIdleMs,
            DWORD idleMs);
  // Safe from any thread.
  void Wake();
  // While set (by a request waiting for its answer's headers), a body that is still coming is
  // held back at its first bytes until the reader asks for it, so that it goes straight into the
  // reader's buffer instead of through body_ first. Any later run lets it go on.
  void HoldBodyForReader(bool hold) { holdBody_ = hold; }

  bool finished() const { return finished_; }
  CURLcode result() const { return result_; }
  bool headersDone() const { return headersDone_; }
  const std::vector<std::string>& headerLines() const { return finalBlock_; }  // with CR LF
  bool sawTransferStart() const { return sawTransferStart_; }
  size_t buffered() const { return body_.size() - bodyOff_; }
  // Takes up to n buffered bytes; resumes a transfer paused for want of room.
  size_t Take(void* dst, size_t n);
  // InternetReadFile's body read, the same for HTTP and FTP: waits (up to the owner's data
  // receive time-out without a byte, and never past the deadline) until something is buffered or
  // the transfer ended, then hands over what is there. *read stays 0 at the end of the body.
  BOOL ReadBody(const InetObject* owner, const Deadline& deadline, void* buffer, DWORD toRead, DWORD* read);
  // The most bytes of the body, as they come out of any decoding, that the transfer takes: once
  // passed, the transfer stops at once (ERROR_FILE_TOO_LARGE after what came within it has been
  // read), so that a small answer that decodes into a huge one costs no more than the limit.
  // 0: no limit.
  void LimitBody(unsigned long long bytes) { bodyLimit_ = bytes; }
  // The transfer's error as a WinINet code (0 when it ended well).
  DWORD ErrorCode();
  // Replaces the answer by a status of the caller's (a proxy's refusal of a tunnel).
  void SetSyntheticAnswer(long status, const char* reason);
  // Stops the transfer; later runs report `error`.
  void Abandon(DWORD error);
  DWORD abandonedError() const { return abandoned_; }
  // The descriptor of the transfer's connection, or -1.
  int ConnectionDescriptor();

 private:
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t dlt, curl_off_t dln, curl_off_t ult, curl_off_t uln);
  static void WakeFromStop(void* self);
  static int OnSocketOpened(void* self, curl_socket_t fd, curlsocktype purpose);
  // Clears what an earlier run left; with setOptions, resets the handle and sets the callbacks,
  // else points the callbacks kept in the handle at this transfer.
  void Clear(bool http, bool followRedirects, bool secure, bool setOptions);
  // Room in body_ for the announced body (up to the high-water mark), so that it does not grow
  // by copies as the answer comes.
  void ReserveForBody();
  // Lets a body held back for the reader go on: its first bytes come at once.
  void ResumeHeldBody();
  // Sleeps until the network has something for the transfer, it is woken, or waitMs pass;
  // through the thread's wait hook when it has one.
  void WaitForNetwork(int waitMs);

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  bool ownMulti_ = false;
  bool pooled_ = false;
  std::string origin_;
  std::string options_;  // what the handle's options are, as PrepareFor was told; empty: unknown
  bool added_ = false;
  bool http_ = true;
  bool follow_ = true;
  bool secure_ = false;
  bool sawRedirect_ = false;
  // The deadline of the run in progress, for the progress callback; and whether it ended it.
  std::optional<Deadline> deadline_;
  bool pastDeadline_ = false;
  // The body's limit and how much of it came (decoded), and whether the limit ended it.
  unsigned long long bodyLimit_ = 0;
  unsigned long long bodyTaken_ = 0;
  bool bodyTooLarge_ = false;
  // The answer is decoded on its way (a transfer- or content-coding other than chunked): one
  // piece of the wire may become megabytes, which a pause would leave for curl to hold.
  bool decoded_ = false;

  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
  DWORD abandoned_ = 0;

  std::vector<std::string> block_;       // header lines of the answer being received
  std::vector<std::string> finalBlock_;  // header lines of the final answer
  bool headersDone_ = false;
  long finalStatus_ = 0;         // of the final answer, once its headers are done
  long long announced_ = -1;     // its Content-Length, -1 when it gave none
  bool holdBody_ = false;
  bool heldForReader_ = false;   // paused at the body's first bytes (see HoldBodyForReader)
  bool sawTransferStart_ = false;  // FTP: the server began sending the file

  std::string body_;
  size_t bodyOff_ = 0;
  // The reader's own buffer while ReadBody waits with nothing buffered: the answer goes there
  // straight from curl, without a pass through body_.
  char* direct_ = nullptr;
  size_t directRoom_ = 0;
  size_t directGot_ = 0;
  bool paused_ = false;
  std::atomic<uint64_t> activity_{0};
  // Threads inside Run. Only they sleep in the multi handle's poll: a wake-up sent while none is
  // there would stay in the handle and cut short the poll of its next transfer, often another
  // request over the same kept connection.
  std::atomic<int> running_{0};
  curl_off_t lastDl_ = 0, lastUl_ = 0;
  // The thread's network wait while the transfer sleeps in its wait hook, for Wake.
  std::mutex waitLock_;
  NetworkWait* hooked_ = nullptr;
};

// Shared curl set-up of every transfer.
void ApplyCommonOptions(CURL* easy);
// Appends a request path with the characters a URL cannot carry %-escaped.
void AppendEscapedPath(const std::string& path, std::string* out);
// "[::1]" for an IPv6 literal, else the name as it is.
std::string UrlHost(const std::string& host);

// The index-th value of a header among "Name: value" lines (with line ends; the first line, the
// status line, is not a header), trimmed; false when there are not that many.
bool FindHeader(const std::vector<std::string>& lines, const std::string& name, DWORD index, std::string* value);
// UTF-16 text of the caller (length in characters, (DWORD)-1 or 0 for zero-terminated).
std::string WideToUtf8(LPCWSTR text, DWORD length = (DWORD)-1);

// Handle helpers: a new reference to the object of the given kind, or null with the last error
// set (ERROR_INVALID_HANDLE, ERROR_INTERNET_INCORRECT_HANDLE_TYPE).
InetObject* RefInet(HINTERNET h);
template <class T>
T* RefAs(HINTERNET h, InetObject::Kind kind) {
  InetObject* o = RefInet(h);
  if (!o) return nullptr;
  if (o->kind() != kind) {
    o->Release();
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return static_cast<T*>(o);
}

// Reading and writing are offered by requests and FTP files alike.
class Stream : public InetObject {
 public:
  using InetObject::InetObject;
  virtual BOOL Read(void* buffer, DWORD toRead, DWORD* read) = 0;
  virtual BOOL Write(const void*, DWORD, DWORD*) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
};

class Connection : public InetObject {
 public:
  explicit Connection(Session* s) : InetObject(Kind::Connection, s) {}
  ~Connection() override;
  Session* session() const { return static_cast<Session*>(parent()); }

  DWORD service = INTERNET_SERVICE_HTTP;
  std::string server;  // UTF-8
  INTERNET_PORT port = 0;
  DWORD flags = 0;

  // FTP: the logged-in control connection waits in this multi handle's cache for the files.
  CURLM* ftpMulti = nullptr;
  std::unique_ptr<Transfer> ftpLogin;
  std::atomic<bool> ftpFileOpen{false};

 protected:
  void Wake() override;
};

// A new connection (one reference, a child of the session). An FTP connection logs in first;
// null with *error when that fails.
Connection* MakeConnection(Session* s, const std::string& server, INTERNET_PORT port, const std::string& user,
                           const std::string& password, DWORD service, DWORD flags, DWORD* error);

// HTTP requests (inet_http.cpp). Each returns null or FALSE with *error / the last error set.
Stream* OpenHttpRequest(Connection* c, const std::string& verb, const std::string& object, const std::string& version,
                        const std::string& referrer, const std::vector<std::string>& acceptTypes, DWORD flags);
BOOL AddHeaders(Stream* request, const std::string& text, DWORD modifiers);
BOOL SendRequest(Stream* request, const std::string* body);
// The request's socket (INTERNET_OPTION_DIAGNOSTIC_SOCKET_INFO).
BOOL QueryRequestSocket(InetObject* request, LPVOID buffer, LPDWORD length);

// FTP (inet_ftp.cpp).
DWORD FtpLogin(Connection* c);
Stream* OpenFtpFile(Connection* c, const std::string& name, DWORD access, DWORD flags, DWORD* error);

}  // namespace nvinet
