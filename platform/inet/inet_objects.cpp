// The WinINet handle tree: sessions, options, closing, and the calls shared by all handles.
#include <algorithm>
#include <cstring>

#include "platform/connmgr/device_network.h"
#include "platform/inet/inet_internal.h"
#include "platform/text/wtext.h"

namespace nvinet {

// ---- Handle tree ----------------------------------------------------------------------------

InetObject::InetObject(Kind kind, InetObject* parent) : kind_(kind), parent_(parent) {
  // opts_ has no initialiser of its own, unlike optSet_. A zero here is never reported as a
  // setting, because GetOption reads a slot only once optSet_ marks it.
  for (DWORD& v : opts_) v = 0;
  if (parent_) {
    // The child keeps its parent alive, while the parent's list holds bare pointers without a
    // reference. A child must therefore leave the list before it is destroyed.
    parent_->AddRef();
    std::lock_guard<std::mutex> lk(parent_->childLock_);
    parent_->children_.push_back(this);
  }
}

// Detach does nothing here if a derived destructor already called it. The parent is released last,
// since Detach still needs its lock and list.
InetObject::~InetObject() {
  Detach();
  if (parent_) parent_->Release();
}

void InetObject::Detach() {
  if (detached_ || !parent_) return;
  detached_ = true;
  // CancelTree holds this same lock while it walks the children, so a destructor waits here until
  // a running cancellation is done with the object. After the erase no new one can reach it.
  std::lock_guard<std::mutex> lk(parent_->childLock_);
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  if (it != parent_->children_.end()) parent_->children_.erase(it);
}

// Looks upwards at each call, so a request created after its session was cancelled still counts as
// cancelled, though CancelTree never visited it. The references to the parents keep the chain
// valid without a lock.
bool InetObject::Cancelled() const {
  for (const InetObject* o = this; o; o = o->parent_) {
    if (o->cancelled_.load()) return true;
  }
  return false;
}

void InetObject::CancelTree() {
  // The flag is set before the wake-up, so that a thread woken by it already finds Cancelled()
  // true and does not go back to sleep.
  cancelled_.store(true);
  Wake();
  // Held during the recursion so that no child can finish its destructor meanwhile. Locks are
  // taken from parent to child; taking them the other way round could deadlock.
  std::lock_guard<std::mutex> lk(childLock_);
  for (InetObject* c : children_) c->CancelTree();
}

// The nearest handle with a value of its own wins. With 5000 set on the session and nothing below
// it, a request reports 5000; with nothing set anywhere, the connect time-out is 60000 and the
// other time-outs 30000.
DWORD InetObject::GetOption(Opt o) const {
  {
    std::lock_guard<std::mutex> lk(optLock_);
    // The inner scope drops this lock before the parent is asked, so two option locks are never
    // held at once.
    if (optSet_[(int)o]) return opts_[(int)o];
  }
  if (parent_) return parent_->GetOption(o);
  // Zero means no limit to Transfer::LimitBody, so it cannot share the time-outs' default.
  if (o == Opt::BodyLimit) return 0;
  return o == Opt::ConnectTimeout ? 60000 : 30000;
}

Deadline InetObject::RunDeadline() const {
  const InetObject* root = this;
  while (root->parent_) root = root->parent_;
  // Every handle tree grows from a session, which is made with its deadline.
  return static_cast<const Session*>(root)->deadline;
}

void InetObject::SetOption(Opt o, DWORD value) {
  std::lock_guard<std::mutex> lk(optLock_);
  opts_[(int)o] = value;
  // Marked apart from the value, so an explicit 0 also hides the parent's setting.
  optSet_[(int)o] = true;
}

std::string InetObject::GetText(TextOpt o) const {
  {
    std::lock_guard<std::mutex> lk(optLock_);
    // An empty text that was set counts as a value and stops the search; only a text never set
    // falls through to the parent.
    if (textSet_[(int)o]) return texts_[(int)o];
  }
  if (parent_) return parent_->GetText(o);
  return std::string();
}

void InetObject::SetText(TextOpt o, const std::string& value) {
  std::lock_guard<std::mutex> lk(optLock_);
  texts_[(int)o] = value;
  textSet_[(int)o] = true;
}

// Only the address matters: Family() returns it as the tag that tells these objects from other
// kernel objects.
const char InetObject::kFamily = 0;
static_assert(nvk::FamilyRootClass<InetObject>, "handles are looked up by their family");

// The caller owns the reference returned and must Release it on every path.
InetObject* RefInet(HINTERNET h) {
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return nvk::RefHandleAs<InetObject>(h);
}

// ---- Texts ----------------------------------------------------------------------------------

std::string WideToUtf8(LPCWSTR text, DWORD length) {
  if (!text) return std::string();
  if (length == (DWORD)-1 || length == 0) return nvtext::ToUtf8(text);
  // Stops at the length or at the first zero, whichever comes first. "abc" passed with length 4,
  // its terminator counted, gives n = 3 and no zero inside the string.
  size_t n = 0;
  while (n < length && text[n]) ++n;
  return nvtext::ToUtf8(std::u16string_view(text, n));
}

// ---- Proxies --------------------------------------------------------------------------------

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
std::string Lower(std::string s) {
  for (char& c : s) c = (char)((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return s;
}

std::vector<std::string> Tokens(const std::string& s, const char* separators) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (strchr(separators, c)) {
      // Runs of separators yield no empty tokens: "a;; b" split at "; " gives "a" and "b".
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::string StripScheme(const std::string& s) {
  size_t p = s.find("://");
  return p == std::string::npos ? s : s.substr(p + 3);
}

// Case counts here, so the caller lowers both sides first. '?' takes exactly one character.
bool WildcardMatch(const char* pattern, const char* text) {
  if (*pattern == 0) return *text == 0;
  if (*pattern == '*') {
    // Tries '*' against every length, from nothing up to the whole rest of the text. "*.corp"
    // matches "mail.corp" but not "corp", which lacks the dot.
    for (const char* t = text;; ++t) {
      if (WildcardMatch(pattern + 1, t)) return true;
      if (*t == 0) return false;
    }
  }
  if (*text == 0) return false;
  if (*pattern != '?' && *pattern != *text) return false;
  return WildcardMatch(pattern + 1, text + 1);
}

bool Bypassed(const std::string& bypassList, const std::string& host) {
  std::string h = Lower(host);
  for (const std::string& raw : Tokens(bypassList, "; \t,")) {
    std::string entry = Lower(StripScheme(raw));
    if (entry == "<local>") {
      // A name without a dot is local. The colon test keeps IPv6 literals such as "::1", which
      // have no dots either, from passing as local names.
      if (h.find('.') == std::string::npos && h.find(':') == std::string::npos) return true;
      continue;
    }
    if (WildcardMatch(entry.c_str(), h.c_str())) return true;
  }
  return false;
}

}  // namespace

std::string Session::ProxyFor(const std::string& scheme, const std::string& host) {
  std::string list, bypassList;
  DWORD access;
  {
    // The settings are copied so that the device query and the matching below run without the
    // session's lock.
    std::lock_guard<std::mutex> lk(lock);
    access = accessType;
    list = proxy;
    bypassList = bypass;
  }
  if (access == INTERNET_OPEN_TYPE_DIRECT) return std::string();
  // Any type other than direct or explicit proxy takes the device's settings, asked anew at each
  // call, so a change on the device reaches sessions already open.
  if (access != INTERNET_OPEN_TYPE_PROXY) {
    nvnetdev::DeviceProxy dp = nvnetdev::CurrentDeviceProxy();
    list = nvtext::ToUtf8(dp.server);
    bypassList = nvtext::ToUtf8(dp.bypass);
  }
  if (list.empty()) return std::string();
  std::string general, specific;
  // The first entry of each sort wins. From "main:8080 https=sec:443", https gets "sec:443" while
  // http falls back to "main:8080". Only the entry's side is lowered, so scheme must arrive in
  // lower case.
  for (const std::string& t : Tokens(list, "; \t")) {
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
      if (general.empty()) general = t;
    } else if (Lower(t.substr(0, eq)) == scheme && specific.empty()) {
      specific = t.substr(eq + 1);
    }
  }
  std::string chosen = StripScheme(specific.empty() ? general : specific);
  while (!chosen.empty() && chosen.back() == '/') chosen.pop_back();
  if (chosen.empty() || Bypassed(bypassList, host)) return std::string();
  return "http://" + chosen;
}

}  // namespace nvinet

using namespace nvinet;

// ---- Calls on any handle --------------------------------------------------------------------

HINTERNET InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy,
                        LPCWSTR lpszProxyBypass, DWORD, Deadline deadline) {
  if (dwAccessType != INTERNET_OPEN_TYPE_PRECONFIG && dwAccessType != INTERNET_OPEN_TYPE_DIRECT &&
      dwAccessType != INTERNET_OPEN_TYPE_PROXY && dwAccessType != 4 /* preconfigured, no auto-proxy */) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwAccessType == INTERNET_OPEN_TYPE_PROXY && (!lpszProxy || !*lpszProxy)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* s = new Session(deadline);
  // The fields are filled without the session's lock, which is fine only because no handle exists
  // yet through which another thread could reach it.
  s->agent = WideToUtf8(lpszAgent);
  s->accessType = dwAccessType == 4 ? INTERNET_OPEN_TYPE_PRECONFIG : dwAccessType;
  if (dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
    s->proxy = WideToUtf8(lpszProxy);
    s->bypass = WideToUtf8(lpszProxyBypass);
  }
  HANDLE h = nvk::NewHandle(s);
  if (!h) SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
  return h;
}

BOOL InternetCloseHandle(HINTERNET hInternet) {
  // The lookup makes sure that this is a handle of the inet family before it is closed; a handle
  // to another sort of kernel object fails here.
  InetObject* o = RefInet(hInternet);
  if (!o) return FALSE;
  // Dropped before the close, so this call does not itself keep the object alive. Closing the last
  // handle cancels the tree below it and wakes calls blocked there.
  o->Release();
  return nvk::CloseKernelHandle(hInternet) ? TRUE : FALSE;
}

namespace {

// Setting and querying share this mapping, so both know the same options. *o is left unset when
// the answer is false.
bool DwordOption(DWORD option, Opt* o) {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: *o = Opt::ConnectTimeout; return true;
    case INTERNET_OPTION_SEND_TIMEOUT: *o = Opt::SendTimeout; return true;
    case INTERNET_OPTION_RECEIVE_TIMEOUT: *o = Opt::ReceiveTimeout; return true;
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: *o = Opt::DataSendTimeout; return true;
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: *o = Opt::DataReceiveTimeout; return true;
    case INTERNET_OPTION_BODY_LIMIT: *o = Opt::BodyLimit; return true;
    default: return false;
  }
}

bool TextOption(DWORD option, TextOpt* o) {
  switch (option) {
    case INTERNET_OPTION_USERNAME: *o = TextOpt::UserName; return true;
    case INTERNET_OPTION_PASSWORD: *o = TextOpt::Password; return true;
    case INTERNET_OPTION_PROXY_USERNAME: *o = TextOpt::ProxyUserName; return true;
    case INTERNET_OPTION_PROXY_PASSWORD: *o = TextOpt::ProxyPassword; return true;
    default: return false;
  }
}

BOOL ReturnText(const std::string& utf8, LPVOID buffer, LPDWORD length) {
  std::u16string w = nvtext::FromUtf8(utf8);
  // Sizes are in bytes. For "abc" a short buffer reports 8, terminator included, while success
  // reports 6 without it. length must not be null.
  DWORD need = (DWORD)((w.size() + 1) * sizeof(char16_t));
  if (!buffer || *length < need) {
    *length = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(buffer, w.c_str(), need);
  *length = (DWORD)(w.size() * sizeof(char16_t));
  return TRUE;
}

// A new reference to the object behind a data handle (an HTTP request or an FTP file), or null
// with the last error set.
Stream* RefStream(HINTERNET h) {
  InetObject* o = RefInet(h);
  if (!o) return nullptr;
  // The cast below relies on objects of these two kinds being Streams; sessions and connections
  // are not.
  if (o->kind() != InetObject::Kind::Request && o->kind() != InetObject::Kind::FtpFile) {
    o->Release();
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return static_cast<Stream*>(o);
}

}  // namespace

BOOL InternetSetOptionW(HINTERNET hInternet, DWORD dwOption, LPCVOID lpBuffer, DWORD dwBufferLength) {
  InetObject* o = RefInet(hInternet);
  if (!o) return FALSE;
  BOOL ok = FALSE;
  Opt opt;
  TextOpt text;
  if (DwordOption(dwOption, &opt)) {
    // A longer buffer is accepted, and only its first four bytes are used.
    if (!lpBuffer || dwBufferLength < sizeof(DWORD)) {
      SetLastError(ERROR_INTERNET_BAD_OPTION_LENGTH);
    } else {
      DWORD v;
      memcpy(&v, lpBuffer, sizeof v);
      o->SetOption(opt, v);
      ok = TRUE;
    }
  } else if (TextOption(dwOption, &text)) {
    // The length counts characters here, not bytes. A null buffer stores an empty text, which then
    // hides the parent's.
    o->SetText(text, WideToUtf8(static_cast<LPCWSTR>(lpBuffer), dwBufferLength));
    ok = TRUE;
  } else if (dwOption == INTERNET_OPTION_USER_AGENT) {
    // The agent can be set on the session only, though any handle below it can query it.
    if (o->kind() != InetObject::Kind::Session) {
      SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    } else {
      Session* s = static_cast<Session*>(o);
      std::lock_guard<std::mutex> lk(s->lock);
      s->agent = WideToUtf8(static_cast<LPCWSTR>(lpBuffer), dwBufferLength);
      ok = TRUE;
    }
  } else if (dwOption == INTERNET_OPTION_DIAGNOSTIC_SOCKET_INFO) {
    SetLastError(ERROR_INTERNET_OPTION_NOT_SETTABLE);
  } else {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
  }
  o->Release();
  return ok;
}

BOOL InternetQueryOptionW(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, LPDWORD lpdwBufferLength) {
  // Checked before anything else because the branches below read or write the length.
  if (!lpdwBufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InetObject* o = RefInet(hInternet);
  if (!o) return FALSE;
  BOOL ok = FALSE;
  Opt opt;
  TextOpt text;
  if (DwordOption(dwOption, &opt)) {
    // A null buffer is the way to ask for the size, which is reported as 4.
    if (!lpBuffer || *lpdwBufferLength < sizeof(DWORD)) {
      *lpdwBufferLength = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
    } else {
      DWORD v = o->GetOption(opt);
      memcpy(lpBuffer, &v, sizeof v);
      *lpdwBufferLength = sizeof v;
      ok = TRUE;
    }
  } else if (TextOption(dwOption, &text)) {
    ok = ReturnText(o->GetText(text), lpBuffer, lpdwBufferLength);
  } else if (dwOption == INTERNET_OPTION_USER_AGENT) {
    InetObject* top = o;
    while (top->parent()) top = top->parent();
    Session* s = static_cast<Session*>(top);
    std::string agent;
    {
      std::lock_guard<std::mutex> lk(s->lock);
      agent = s->agent;
    }
    ok = ReturnText(agent, lpBuffer, lpdwBufferLength);
  } else if (dwOption == INTERNET_OPTION_DIAGNOSTIC_SOCKET_INFO) {
    if (o->kind() != InetObject::Kind::Request) {
      SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    } else {
      ok = QueryRequestSocket(o, lpBuffer, lpdwBufferLength);
    }
  } else {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
  }
  o->Release();
  return ok;
}

BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                      LPDWORD lpdwNumberOfBytesRead) {
  // A null buffer is accepted when no bytes are asked for.
  if (!lpdwNumberOfBytesRead || (!lpBuffer && dwNumberOfBytesToRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpdwNumberOfBytesRead = 0;
  Stream* s = RefStream(hFile);
  if (!s) return FALSE;
  // The reference from RefStream keeps the stream alive even if another thread closes the handle
  // during the read.
  BOOL ok = s->Read(lpBuffer, dwNumberOfBytesToRead, lpdwNumberOfBytesRead);
  s->Release();
  return ok;
}

BOOL InternetWriteFile(HINTERNET hFile, LPCVOID lpBuffer, DWORD dwNumberOfBytesToWrite,
                       LPDWORD lpdwNumberOfBytesWritten) {
  if (!lpdwNumberOfBytesWritten || (!lpBuffer && dwNumberOfBytesToWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpdwNumberOfBytesWritten = 0;
  Stream* s = RefStream(hFile);
  if (!s) return FALSE;
  // A stream that does not override Write refuses here with the wrong-handle-type error.
  BOOL ok = s->Write(lpBuffer, dwNumberOfBytesToWrite, lpdwNumberOfBytesWritten);
  s->Release();
  return ok;
}

BOOL DeleteUrlCacheEntryW(LPCWSTR lpszUrlName) {
  // No cache is consulted: any name is reported as not cached, and the call never succeeds.
  SetLastError(lpszUrlName ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
  return FALSE;
}
