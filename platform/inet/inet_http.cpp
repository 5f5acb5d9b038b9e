// HTTP and HTTPS requests.
#include <strings.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/inet/inet_internal.h"
#include "platform/net/socket_sys.h"
#include "platform/text/wtext.h"

namespace nvinet {
namespace {

// Opens HTTP requests, collects their headers and body, sends them and answers questions about the
// reply. HttpSendRequestW sends in one step; HttpSendRequestExW instead moves the request to
// Writing, where Write gathers the body until HttpEndRequestW sends it. Both ways end in
// Request::Send, which gathers RequestOptions, sets up the transfer's curl handle and waits for
// the reply's headers. Success makes the state Answered, which Read and queries about the reply
// require. The request's callLock guards this state for the length of a call.
struct SlistDeleter {
  void operator()(curl_slist* l) const { Curl().slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// One header as AddHeaderText stores it, both texts trimmed; an empty value is allowed.
struct Header {
  std::string name, value;
};

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Header texts are looked at in place: a page's answer is asked for several of them in turn.
std::string_view TrimView(std::string_view s) {
  // The result is a view into the caller's text and must not outlive it. " a \r\n" gives "a"; line
  // ends are cut at the back only.
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::string TrimText(std::string_view s) { return std::string(TrimView(s)); }

bool SameNameView(std::string_view a, std::string_view b) {
  // Views need not end in a null, so sizes are compared first and bound the comparison.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Every option a request sets on its curl handle but its address and what points into the
// request (its body, its header lists); described as one text, so that a kept handle whose last
// request set the same keeps them.
struct RequestOptions {
  std::string proxy, verb, agent, referrer;
  bool follow = true, secure = false, http10 = false, sendsBody = false, proxyAuth = false;
  std::vector<std::string> headerLines, proxyHeaderLines;
  std::string proxyUser, proxyPassword, user, password;
  // In milliseconds; 0 or kNoLimit sets no connect timeout on the handle.
  DWORD connectMs = 0;

  // Must cover whatever Apply depends on. An option missing here would let a kept handle go on
  // with the previous request's value.
  std::string Describe() const;
  // Expects a handle with default options: empty texts and unused features are skipped, not
  // cleared.
  void Apply(CURL* e) const;
};

class Request : public Stream {
 public:
  // origin: the scheme, server and port the request speaks to, which picks its kept connection.
  Request(Connection* c, const std::string& origin) : Stream(Kind::Request, c), transfer_(origin) {}
  ~Request() override { Detach(); }

  // The parent is the Connection passed to the constructor, so the cast holds.
  Connection* connection() const { return static_cast<Connection*>(parent()); }

  BOOL Read(void* buffer, DWORD toRead, DWORD* read) override;
  BOOL Write(const void* data, DWORD size, DWORD* written) override;

  // All below guarded by callLock (a call on the request holds it for its whole length).
  std::mutex callLock;
  std::string verb, object, referrer;
  bool http10 = false;
  bool secure = false;
  DWORD flags = 0;
  std::vector<std::string> acceptTypes;
  std::vector<Header> headers;

  // Open: nothing sent, or the last send failed. Writing: a body is being gathered. Answered: the
  // reply's headers are in.
  enum class State { Open, Writing, Answered } state = State::Open;
  // curl reads this memory directly during a transfer, so it must not change or move until the
  // transfer is done with it.
  std::string body;
  // Tells an empty body from none: an empty one still counts as given.
  bool hasBody = false;
  // Total body size promised to HttpSendRequestExW; 0 means none was given and Write checks
  // nothing.
  DWORD announced = 0;
  // Set by Options on each send; HeaderLists and the tunnel check in Send read it afterwards.
  bool viaProxy = false;

  // The caller must hold callLock. TRUE means the headers have arrived; the body is left to Read.
  BOOL Send();
  void HeaderLists(const Connection* c, std::vector<std::string>* lines, std::vector<std::string>* proxyLines) const;
  // What the request is to set on its handle; notes whether it goes through a proxy.
  RequestOptions Options(const Connection* c, Session* s, const std::string& scheme);

 protected:
  void Wake() override { transfer_.Wake(); }

 private:
  Slist headerList_, proxyHeaderList_;

 public:
  Transfer transfer_;  // last: goes first, before the lists it may still point at
};

// Adds header lines following the modifiers; FALSE with the last error set.
BOOL AddHeaderText(Request* r, std::string_view text, DWORD modifiers) {
  // Parsing comes before any change, so one malformed line adds nothing. A refusal in the second
  // loop keeps the changes of the lines before it.
  std::vector<Header> parsed;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // For "A: 1\r\nB: 2" the break is at 5, so the next line starts at 6; without a break the text
    // is used up.
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (TrimView(line).empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      SetLastError(ERROR_HTTP_INVALID_HEADER);
      return FALSE;
    }
    std::string_view name = TrimView(line.substr(0, colon));
    // Spaces around a name are trimmed ("A : 1" names "A"), but one inside it is an error.
    if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
      SetLastError(ERROR_HTTP_INVALID_HEADER);
      return FALSE;
    }
    parsed.push_back({std::string(name), TrimText(line.substr(colon + 1))});
  }
  for (const Header& h : parsed) {
    auto same = [&](const Header& x) { return strcasecmp(x.name.c_str(), h.name.c_str()) == 0; };
    bool exists = std::any_of(r->headers.begin(), r->headers.end(), same);
    // Tested first, so REPLACE wins when ADD_IF_NEW is set too. Together with ADD, a header that
    // does not exist yet is no error.
    if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
      if (!exists && !(modifiers & HTTP_ADDREQ_FLAG_ADD)) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
      }
      auto it = std::find_if(r->headers.begin(), r->headers.end(), same);
      if (it != r->headers.end()) {
        // An index, because erase invalidates the iterator. Replacing B in A, B, C, B gives 1;
        // both Bs go, and the new one lands between A and C.
        size_t at = (size_t)(it - r->headers.begin());
        r->headers.erase(std::remove_if(r->headers.begin(), r->headers.end(), same), r->headers.end());
        // An empty value only deletes.
        if (!h.value.empty()) r->headers.insert(r->headers.begin() + (long)std::min(at, r->headers.size()), h);
      } else if (!h.value.empty()) {
        r->headers.push_back(h);
      }
      continue;
    }
    if (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
      // Lines taken earlier from the same text count as existing too.
      if (exists) {
        SetLastError(ERROR_HTTP_HEADER_ALREADY_EXISTS);
        return FALSE;
      }
      r->headers.push_back(h);
      continue;
    }
    // A plain add keeps several headers of one name but drops an exact repeat, so sending again
    // with the same headers does not double them. Values are compared with case.
    bool identical = std::any_of(r->headers.begin(), r->headers.end(),
                                 [&](const Header& x) { return same(x) && x.value == h.value; });
    if (!identical) r->headers.push_back(h);
  }
  return TRUE;
}

DWORD Sum(DWORD a, DWORD b) {
  // Either side without a limit makes the whole wait unlimited. Otherwise 60000 and 30000 give
  // 90000.
  if (a == kNoLimit || a == 0 || b == kNoLimit || b == 0) return kNoLimit;
  // Added in 64 bits, so two large timeouts cannot wrap round to a short one.
  unsigned long long s = (unsigned long long)a + b;
  return s >= kNoLimit ? kNoLimit : (DWORD)s;
}

// Looks at names only; a header stored with an empty value counts as present.
bool HasHeader(const std::vector<Header>& headers, const char* name) {
  return std::any_of(headers.begin(), headers.end(), [name](const Header& h) { return SameName(h.name, name); });
}

// curl copies the lines; the caller owns the list. No lines give a null list.
curl_slist* ToSlist(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const std::string& l : lines) list = Curl().slist_append(list, l.c_str());
  return list;
}

// Headers: proxy headers go to the proxy only (the tunnel's CONNECT for a secure request), and
// never to a server when no proxy is used.
void Request::HeaderLists(const Connection* c, std::vector<std::string>* lines, std::vector<std::string>* proxyLines) const {
  for (const Header& h : headers) {
    bool proxyHeader = SameName(h.name, "Proxy-Authorization") || SameName(h.name, "Proxy-Connection");
    // Relies on viaProxy, so Options must set that before calling here.
    if (proxyHeader && !viaProxy) continue;
    std::string line = h.name;
    if (h.value.empty()) {
      // In curl's notation "Name;" sends the header with an empty value, while "Name:" would leave
      // it out.
      line += ';';
    } else {
      line.append(": ").append(h.value);
    }
    (proxyHeader && secure ? proxyLines : lines)->push_back(std::move(line));
  }
  if (!HasHeader(headers, "Accept")) {
    std::string accept;
    for (const std::string& t : acceptTypes) accept += (accept.empty() ? "" : ", ") + t;
    lines->push_back(accept.empty() ? "Accept:" : "Accept: " + accept);
  }
  // The flag counts whether it was given for the request or for the whole connection.
  if (!HasHeader(headers, "Pragma") && ((flags | c->flags) & INTERNET_FLAG_PRAGMA_NOCACHE))
    lines->push_back("Pragma: no-cache");
  // No waiting for "100 Continue" before a body; curl looks through every header given at each
  // request, so a request without a body is spared the line.
  if (hasBody || strcasecmp(verb.c_str(), "POST") == 0 || strcasecmp(verb.c_str(), "PUT") == 0)
    lines->push_back("Expect:");
}

std::string RequestOptions::Describe() const {
  std::string d;
  // The closing null keeps neighbours apart: "ab", "c" and "a", "bc" describe differently.
  auto add = [&d](const std::string& text) { d.append(text).push_back('\0'); };
  add(proxy);
  // One character per switch, at a fixed place after the proxy text.
  d += follow ? 'F' : '-';
  d += secure ? 'S' : '-';
  d += http10 ? '0' : '1';
  d += sendsBody ? 'B' : '-';
  d += proxyAuth ? 'P' : '-';
  add(verb);
  add(agent);
  add(referrer);
  for (const std::string& l : headerLines) add(l);
  // The empty text ends the first list, so a line moved from one list to the other changes the
  // description. Five texts follow the second list, which therefore needs no mark.
  add("");
  for (const std::string& l : proxyHeaderLines) add(l);
  // Left out when Apply would not set them, so unused credentials do not cost a kept handle its
  // options.
  add(proxyAuth ? proxyUser : std::string());
  add(proxyAuth ? proxyPassword : std::string());
  add(user);
  add(user.empty() ? std::string() : password);
  add(std::to_string(connectMs));
  return d;
}

void RequestOptions::Apply(CURL* e) const {
  Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Never from a secure page to a plain one.
  Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  // Redirect chains end in an error after ten hops.
  Curl().easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  // Keeps curl from folding "/a/../b" into "/b".
  Curl().easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  Curl().easy_setopt(e, CURLOPT_HTTP_VERSION, http10 ? (long)CURL_HTTP_VERSION_1_0 : (long)CURL_HTTP_VERSION_1_1);
  // A proxy's reply to CONNECT stays out of the header lines, which then hold what the server
  // sent.
  Curl().easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // HEAD needs NOBODY, or curl would wait for a body that does not come. A GET with a body falls
  // through to the custom verb, because HTTPGET would drop the body.
  if (strcasecmp(verb.c_str(), "HEAD") == 0) {
    Curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (strcasecmp(verb.c_str(), "GET") == 0 && !sendsBody) {
    Curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (strcasecmp(verb.c_str(), "POST") == 0) {
    Curl().easy_setopt(e, CURLOPT_POST, 1L);
  } else {
    Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
  // curl keeps copies of the texts.
  if (!agent.empty()) Curl().easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
  if (!referrer.empty()) Curl().easy_setopt(e, CURLOPT_REFERER, referrer.c_str());
  // An empty proxy text also keeps curl away from the host's proxy variables.
  Curl().easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  // Without this, curl would send the proxy lines and the server lines to both sides.
  if (!proxyHeaderLines.empty()) Curl().easy_setopt(e, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
  if (proxyAuth) {
    // With Basic as the only method, curl sends the credentials with the first request and awaits
    // no challenge.
    Curl().easy_setopt(e, CURLOPT_PROXYAUTH, (long)CURLAUTH_BASIC);
    Curl().easy_setopt(e, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
    Curl().easy_setopt(e, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
  }
  if (!user.empty()) {
    Curl().easy_setopt(e, CURLOPT_HTTPAUTH, (long)CURLAUTH_BASIC);
    Curl().easy_setopt(e, CURLOPT_USERNAME, user.c_str());
    Curl().easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
  }
  if (connectMs != kNoLimit && connectMs != 0) Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, (long)connectMs);
}

RequestOptions Request::Options(const Connection* c, Session* s, const std::string& scheme) {
  RequestOptions o;
  o.proxy = s->ProxyFor(scheme, c->server);
  // Must come before HeaderLists, which drops proxy headers when viaProxy is false. An empty proxy
  // text means a direct connection.
  viaProxy = !o.proxy.empty();
  o.follow = !(flags & INTERNET_FLAG_NO_AUTO_REDIRECT);
  o.secure = secure;
  o.http10 = http10;
  o.verb = verb;
  // POST sends a body even when none was given, then with length 0; HEAD sends none even when one
  // was.
  o.sendsBody = strcasecmp(verb.c_str(), "HEAD") != 0 && (hasBody || strcasecmp(verb.c_str(), "POST") == 0);
  {
    // The agent belongs to the session, which other threads share, so it is copied under the
    // session's lock.
    std::lock_guard<std::mutex> lk(s->lock);
    o.agent = s->agent;
  }
  o.referrer = referrer;
  HeaderLists(c, &o.headerLines, &o.proxyHeaderLines);
  o.proxyUser = GetText(TextOpt::ProxyUserName);
  o.proxyPassword = GetText(TextOpt::ProxyPassword);
  // A Proxy-Authorization header set by the caller takes precedence over the stored name and
  // password.
  o.proxyAuth = viaProxy && !HasHeader(headers, "Proxy-Authorization") && (!o.proxyUser.empty() || !o.proxyPassword.empty());
  o.user = GetText(TextOpt::UserName);
  o.password = GetText(TextOpt::Password);
  o.connectMs = GetOption(Opt::ConnectTimeout);
  return o;
}

BOOL Request::Send() {
  Connection* c = connection();
  Session* s = c->session();
  if (Cancelled()) {
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return FALSE;
  }
  if (!transfer_.Valid()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const std::string scheme = secure ? "https" : "http";
  INTERNET_PORT port = c->port ? c->port : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  std::string url;
  // The 16 covers "://", ':', five port digits and a '/', ten in all, with some to spare; escaping
  // may still make the text grow.
  url.reserve(scheme.size() + c->server.size() + object.size() + 16);
  url.append(scheme).append("://").append(UrlHost(c->server)).append(":").append(std::to_string(port));
  // "index.html" becomes "/index.html", so it cannot run into the port number.
  if (object.empty() || object[0] != '/') url += '/';
  AppendEscapedPath(object, &url);
  // Also updates viaProxy, which is needed again after the transfer.
  const RequestOptions o = Options(c, s, scheme);
  const DWORD connectMs = o.connectMs;
  const DWORD receiveMs = GetOption(Opt::ReceiveTimeout);
  const DWORD sendMs = GetOption(Opt::SendTimeout);

  CURL* e = transfer_.easy();
  // True means the kept handle already has these options, so only what differs per request is set
  // below.
  if (!transfer_.PrepareFor(true, o.follow, secure, o.Describe())) o.Apply(e);
  transfer_.LimitBody(GetOption(Opt::BodyLimit));
  Curl().easy_setopt(e, CURLOPT_URL, url.c_str());
  if (o.sendsBody) {
    // The explicit size lets a body contain null bytes; curl would otherwise measure it as a C
    // string.
    Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)body.size());
    Curl().easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
  }
  // The lists the handle points at are this request's.
  headerList_.reset(ToSlist(o.headerLines));
  proxyHeaderList_.reset(ToSlist(o.proxyHeaderLines));
  // Set right after the old list was freed, so the handle keeps no pointer to it before the
  // transfer starts.
  Curl().easy_setopt(e, CURLOPT_HTTPHEADER, headerList_.get());
  // Skipping an empty list leaves no old one behind: the proxy lines are part of the description,
  // so a handle whose options were kept had none either.
  if (proxyHeaderList_) Curl().easy_setopt(e, CURLOPT_PROXYHEADER, proxyHeaderList_.get());

  // With a body, either direction may be the slow one, so the longer limit counts: receive 30000
  // and send 60000 give 60000. A 0 becomes kNoLimit first, or max would take no limit for the
  // shortest one.
  DWORD idle = hasBody && body.size() > 0 ? std::max(receiveMs == 0 ? kNoLimit : receiveMs, sendMs == 0 ? kNoLimit : sendMs)
                                          : receiveMs;

  Transfer& t = transfer_;
  t.HoldBodyForReader(true);
  // Stops once the headers are complete; Read continues the same transfer for the body.
  DWORD err = t.Run(this, RunDeadline(), [&t] { return t.headersDone(); }, Sum(connectMs, idle), idle);
  t.HoldBodyForReader(false);
  if (err == 0 && t.headersDone()) {
    state = State::Answered;
    return TRUE;
  }
  // The transfer ended without an error but also without complete headers.
  if (err == 0 && t.finished()) err = ERROR_HTTP_INVALID_SERVER_RESPONSE;
  // A proxy that refused the tunnel answered for the server.
  long connectCode = 0;
  // The code stays 0 without a CONNECT reply, and 300 or more is a refusal. The caller then gets a
  // normal answer, such as status 407, instead of an error. A cancelled call still reports the
  // cancel.
  if (viaProxy && secure && err != ERROR_INTERNET_OPERATION_CANCELLED &&
      Curl().easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &connectCode) == CURLE_OK && connectCode >= 300) {
    t.SetSyntheticAnswer(connectCode, connectCode == 407 ? "Proxy Authentication Required" : "Tunnel Refused");
    state = State::Answered;
    return TRUE;
  }
  // An earlier answer no longer counts after a failed send, so Read refuses until another send
  // succeeds.
  state = State::Open;
  SetLastError(err);
  return FALSE;
}

BOOL Request::Read(void* buffer, DWORD toRead, DWORD* read) {
  std::lock_guard<std::mutex> lk(callLock);
  // Before an answer there is nothing to read, and the handle's options may not be set up yet.
  if (state != State::Answered) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  if (Cancelled()) {
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return FALSE;
  }
  return transfer_.ReadBody(this, RunDeadline(), buffer, toRead, read);
}

BOOL Request::Write(const void* data, DWORD size, DWORD* written) {
  std::lock_guard<std::mutex> lk(callLock);
  // Allowed only between HttpSendRequestExW and HttpEndRequestW.
  if (state != State::Writing) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  // With 10 announced and 8 held, a write of 3 would make 11 and is refused whole.
  if (announced && body.size() + size > announced) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only gathered here; HttpEndRequestW sends it.
  body.append(static_cast<const char*>(data), size);
  *written = size;
  return TRUE;
}

// The caller must release the reference it gets.
Request* RefRequest(HINTERNET h) { return RefAs<Request>(h, InetObject::Kind::Request); }

// Header texts the levels stand for.
const char* HeaderName(DWORD level) {
  switch (level) {
    case HTTP_QUERY_CONTENT_TYPE: return "Content-Type";
    case HTTP_QUERY_CONTENT_LENGTH: return "Content-Length";
    case HTTP_QUERY_CONTENT_LANGUAGE: return "Content-Language";
    case HTTP_QUERY_DATE: return "Date";
    case HTTP_QUERY_EXPIRES: return "Expires";
    case HTTP_QUERY_LAST_MODIFIED: return "Last-Modified";
    case HTTP_QUERY_PRAGMA: return "Pragma";
    case HTTP_QUERY_CONNECTION: return "Connection";
    case HTTP_QUERY_CONTENT_ENCODING: return "Content-Encoding";
    case HTTP_QUERY_LOCATION: return "Location";
    case HTTP_QUERY_SERVER: return "Server";
    case HTTP_QUERY_WWW_AUTHENTICATE: return "WWW-Authenticate";
    case HTTP_QUERY_PROXY_AUTHENTICATE: return "Proxy-Authenticate";
    case HTTP_QUERY_ACCEPT_RANGES: return "Accept-Ranges";
    case HTTP_QUERY_SET_COOKIE: return "Set-Cookie";
    case HTTP_QUERY_CACHE_CONTROL: return "Cache-Control";
    case HTTP_QUERY_ETAG: return "ETag";
    case HTTP_QUERY_TRANSFER_ENCODING: return "Transfer-Encoding";
    // HttpQueryInfoW reports a level without a name as an invalid query.
    default: return nullptr;
  }
}


// One character per byte, so the room needed is known before the text is made (a caller asks
// for the size first).
BOOL ReturnHeaderText(const std::string& bytes, LPVOID buffer, LPDWORD length) {
  // The size asked for includes the terminator, the size reported on success does not: "OK" needs
  // 6 bytes and reports 4.
  DWORD need = (DWORD)((bytes.size() + 1) * sizeof(char16_t));
  if (!buffer || *length < need) {
    *length = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  char16_t* out = static_cast<char16_t*>(buffer);
  // Without the unsigned step, byte 0xE9 could be sign-extended to 0xFFE9 instead of 0x00E9.
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = (char16_t)(unsigned char)bytes[i];
  out[bytes.size()] = 0;
  *length = (DWORD)(bytes.size() * sizeof(char16_t));
  return TRUE;
}

bool ParseHttpDate(const std::string& text, SYSTEMTIME* st) {
  time_t t = Curl().getdate(text.c_str(), nullptr);
  // curl reports an unreadable date as -1.
  if (t == (time_t)-1) return false;
  struct tm tmv;
  if (!gmtime_r(&t, &tmv)) return false;
  // tm counts years from 1900 and months from 0: November 1994 arrives as 94 and 10 and leaves as
  // 1994 and 11.
  st->wYear = (WORD)(tmv.tm_year + 1900);
  st->wMonth = (WORD)(tmv.tm_mon + 1);
  st->wDayOfWeek = (WORD)tmv.tm_wday;
  st->wDay = (WORD)tmv.tm_mday;
  st->wHour = (WORD)tmv.tm_hour;
  st->wMinute = (WORD)tmv.tm_min;
  st->wSecond = (WORD)tmv.tm_sec;
  st->wMilliseconds = 0;
  return true;
}

}  // namespace

// The index counts from 0 among headers of this name. *value is untouched when nothing is found.
bool FindHeader(const std::vector<std::string>& lines, const std::string& name, DWORD index, std::string* value) {
  DWORD seen = 0;
  // Starts at 1 because the first entry is the status or request line.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view l = lines[i];
    size_t colon = l.find(':');
    if (colon == std::string_view::npos) continue;
    if (!SameNameView(TrimView(l.substr(0, colon)), name)) continue;
    // With index 1 and two Set-Cookie lines, the first compares 0 with 1 and is passed over; the
    // second matches.
    if (seen++ == index) {
      value->assign(TrimView(l.substr(colon + 1)));
      return true;
    }
  }
  return false;
}

Stream* OpenHttpRequest(Connection* c, const std::string& verb, const std::string& object, const std::string& version,
                        const std::string& referrer, const std::vector<std::string>& acceptTypes, DWORD flags) {
  // https applies when either the connection or the request asks for it.
  const bool secure = ((flags | c->flags) & INTERNET_FLAG_SECURE) != 0;
  INTERNET_PORT port = c->port ? c->port : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  std::string origin = (secure ? "https://" : "http://") + UrlHost(c->server) + ":" + std::to_string(port);
  auto* r = new Request(c, origin);
  r->verb = verb.empty() ? "GET" : verb;
  r->object = object.empty() ? "/" : object;
  // Any other version text, even an empty one, means HTTP/1.1.
  r->http10 = version == "HTTP/1.0";
  r->referrer = referrer;
  r->acceptTypes = acceptTypes;
  r->flags = flags;
  r->secure = secure;
  return r;
}

BOOL AddHeaders(Stream* request, const std::string& text, DWORD modifiers) {
  // The cast is unchecked: only streams made by OpenHttpRequest may be passed.
  Request* r = static_cast<Request*>(request);
  std::lock_guard<std::mutex> lk(r->callLock);
  return AddHeaderText(r, text, modifiers);
}

// A null body means none, while an empty string is a body of length 0.
BOOL SendRequest(Stream* request, const std::string* body) {
  Request* r = static_cast<Request*>(request);
  std::lock_guard<std::mutex> lk(r->callLock);
  if (r->state == Request::State::Writing) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  r->hasBody = body != nullptr;
  // Copied into the request, because curl reads it from there while sending.
  r->body = body ? *body : std::string();
  return r->Send();
}

BOOL QueryRequestSocket(InetObject* request, LPVOID buffer, LPDWORD length) {
  Request* r = static_cast<Request*>(request);
  std::lock_guard<std::mutex> lk(r->callLock);
  // Tested before the descriptor is adopted, so a call that only asks for the size creates no
  // socket.
  if (!buffer || *length < sizeof(INTERNET_DIAGNOSTIC_SOCKET_INFO)) {
    *length = sizeof(INTERNET_DIAGNOSTIC_SOCKET_INFO);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Only an answered request is asked for its connection; -1 leads to the same error as a failed
  // adoption.
  int fd = r->state == Request::State::Answered ? r->transfer_.ConnectionDescriptor() : -1;
  uintptr_t s = fd >= 0 ? nvnet::SockAdoptDescriptor(fd) : 0;
  if (!s) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  INTERNET_DIAGNOSTIC_SOCKET_INFO info = {};
  info.Socket = (DWORD_PTR)s;
  long local = 0, remote = 0;
  Curl().easy_getinfo(r->transfer_.easy(), CURLINFO_LOCAL_PORT, &local);
  Curl().easy_getinfo(r->transfer_.easy(), CURLINFO_PRIMARY_PORT, &remote);
  info.SourcePort = (DWORD)local;
  info.DestPort = (DWORD)remote;
  // Derived from the request's HTTP version, not from what the server replied.
  if (!r->http10) info.Flags |= IDSI_FLAG_KEEP_ALIVE;
  if (r->secure) info.Flags |= IDSI_FLAG_SECURE;
  // A secure request reaches its server through a tunnel in the proxy, so both flags are set.
  if (r->viaProxy) info.Flags |= r->secure ? (IDSI_FLAG_PROXY | IDSI_FLAG_TUNNEL) : IDSI_FLAG_PROXY;
  memcpy(buffer, &info, sizeof info);
  *length = sizeof info;
  return TRUE;
}

}  // namespace nvinet

using namespace nvinet;

HINTERNET HttpOpenRequestW(HINTERNET hConnect, LPCWSTR lpszVerb, LPCWSTR lpszObjectName, LPCWSTR lpszVersion,
                           LPCWSTR lpszReferrer, LPCWSTR* lplpszAcceptTypes, DWORD dwFlags, DWORD_PTR) {
  Connection* c = RefAs<Connection>(hConnect, InetObject::Kind::Connection);
  if (!c) return nullptr;
  HINTERNET h = nullptr;
  if (c->service != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  } else if (c->Cancelled()) {
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
  } else {
    std::vector<std::string> accept;
    // The array ends with a null pointer; a null array means no types.
    for (LPCWSTR* p = lplpszAcceptTypes; p && *p; ++p) accept.push_back(WideToUtf8(*p));
    Stream* r = OpenHttpRequest(c, WideToUtf8(lpszVerb), WideToUtf8(lpszObjectName), WideToUtf8(lpszVersion),
                                WideToUtf8(lpszReferrer), accept, dwFlags);
    h = nvk::NewHandle(r);
    if (!h) SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
  }
  c->Release();
  return h;
}

// The headers stay on the request and go out with later sends too.
BOOL HttpAddRequestHeadersW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, DWORD dwModifiers) {
  if (!lpszHeaders) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Request* r = RefRequest(hRequest);
  if (!r) return FALSE;
  BOOL ok = AddHeaders(r, WideToUtf8(lpszHeaders, dwHeadersLength), dwModifiers);
  r->Release();
  return ok;
}

BOOL HttpSendRequestW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                      DWORD dwOptionalLength) {
  Request* r = RefRequest(hRequest);
  if (!r) return FALSE;
  BOOL ok = TRUE;
  if (lpszHeaders) ok = AddHeaders(r, WideToUtf8(lpszHeaders, dwHeadersLength), HTTP_ADDREQ_FLAG_ADD);
  if (ok) {
    std::string body;
    // A pointer with length 0 still counts as an empty body; a length without a pointer counts as
    // none.
    if (lpOptional && dwOptionalLength) body.assign(static_cast<const char*>(lpOptional), dwOptionalLength);
    ok = SendRequest(r, lpOptional ? &body : nullptr);
  }
  r->Release();
  return ok;
}

// Opens the gathering of a body; nothing goes to the server yet.
BOOL HttpSendRequestExW(HINTERNET hRequest, LPINTERNET_BUFFERSW lpBuffersIn, LPINTERNET_BUFFERSW, DWORD, DWORD_PTR) {
  Request* r = RefRequest(hRequest);
  if (!r) return FALSE;
  BOOL ok = TRUE;
  if (lpBuffersIn && lpBuffersIn->lpcszHeader)
    ok = AddHeaders(r, WideToUtf8(lpBuffersIn->lpcszHeader, lpBuffersIn->dwHeadersLength), HTTP_ADDREQ_FLAG_ADD);
  if (ok) {
    // Taken only now, because AddHeaders locks callLock itself and a std::mutex cannot be locked
    // twice by one thread.
    std::lock_guard<std::mutex> lk(r->callLock);
    if (r->state == Request::State::Writing) {
      SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
      ok = FALSE;
    } else {
      r->state = Request::State::Writing;
      r->body.clear();
      r->announced = lpBuffersIn ? lpBuffersIn->dwBufferTotal : 0;
      // The first part of the body may come with this call; Write appends to it.
      if (lpBuffersIn && lpBuffersIn->lpvBuffer && lpBuffersIn->dwBufferLength)
        r->body.assign(static_cast<const char*>(lpBuffersIn->lpvBuffer), lpBuffersIn->dwBufferLength);
    }
  }
  r->Release();
  return ok;
}

BOOL HttpEndRequestW(HINTERNET hRequest, LPINTERNET_BUFFERSW, DWORD, DWORD_PTR) {
  Request* r = RefRequest(hRequest);
  if (!r) return FALSE;
  BOOL ok = FALSE;
  {
    std::lock_guard<std::mutex> lk(r->callLock);
    if (r->state != Request::State::Writing) {
      SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    } else {
      // Leaves Writing before the send, so a failure does not keep the request open for more
      // writes.
      r->state = Request::State::Open;
      // Set even when nothing was written, so a body of length 0 is sent.
      r->hasBody = true;
      ok = r->Send();
    }
  }
  r->Release();
  return ok;
}

BOOL HttpQueryInfoW(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                    LPDWORD lpdwIndex) {
  if (!lpdwBufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Request* r = RefRequest(hRequest);
  if (!r) return FALSE;
  std::lock_guard<std::mutex> lk(r->callLock);
  auto fail = [](DWORD e) {
    SetLastError(e);
    return FALSE;
  };
  struct Releaser {
    Request* r;
    ~Releaser() { r->Release(); }
  } releaser{r};

  DWORD level = dwInfoLevel & HTTP_QUERY_HEADER_MASK;
  DWORD mods = dwInfoLevel & HTTP_QUERY_MODIFIER_FLAGS_MASK;
  bool requestHeaders = (mods & HTTP_QUERY_FLAG_REQUEST_HEADERS) != 0;
  // The request's own headers can be asked for in any state, the reply's only once it is there.
  if (!requestHeaders && r->state != Request::State::Answered) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);

  // The answer's lines are read where they are, as a request asks for several of them in turn.
  std::vector<std::string> requestLines;
  if (requestHeaders) {
    // Puts the request line first, as a status line would be, so FindHeader can skip entry 0 for
    // both kinds.
    requestLines.push_back(r->verb + " " + r->object + (r->http10 ? " HTTP/1.0" : " HTTP/1.1") + "\r\n");
    for (const Header& h : r->headers) requestLines.push_back(h.name + ": " + h.value + "\r\n");
  }
  const std::vector<std::string>& lines = requestHeaders ? requestLines : r->transfer_.headerLines();
  const std::string_view statusLine = lines.empty() ? std::string_view() : TrimView(lines.front());

  std::string text;
  DWORD index = lpdwIndex ? *lpdwIndex : 0;
  bool named = false;
  switch (level) {
    case HTTP_QUERY_STATUS_CODE:
    case HTTP_QUERY_VERSION:
    case HTTP_QUERY_STATUS_TEXT: {
      if (requestHeaders || statusLine.substr(0, 5) != "HTTP/") return fail(ERROR_HTTP_HEADER_NOT_FOUND);
      // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12: the version is the first 8
      // characters, the code 3 from 9 and the text starts at 13. Without a second space the text
      // stays empty.
      size_t sp1 = statusLine.find(' ');
      size_t sp2 = sp1 == std::string_view::npos ? std::string_view::npos : statusLine.find(' ', sp1 + 1);
      if (level == HTTP_QUERY_VERSION) {
        text = statusLine.substr(0, sp1);
      } else if (level == HTTP_QUERY_STATUS_CODE) {
        if (sp1 != std::string_view::npos)
          text = statusLine.substr(sp1 + 1, sp2 == std::string_view::npos ? std::string_view::npos : sp2 - sp1 - 1);
      } else if (sp2 != std::string_view::npos) {
        text = statusLine.substr(sp2 + 1);
      }
      break;
    }
    case HTTP_QUERY_RAW_HEADERS_CRLF: {
      // Two characters for the closing blank line, and two per line for its break.
      size_t room = 2;
      for (const std::string& l : lines) room += l.size() + 2;
      text.reserve(room);
      for (const std::string& l : lines) {
        std::string_view t = l;
        while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
        text.append(t).append("\r\n");
      }
      // A reply's text ends with a blank line, added only if the last line is not one already;
      // request headers get none.
      if (!requestHeaders && (lines.empty() || !TrimView(lines.back()).empty())) text += "\r\n";
      break;
    }
    case HTTP_QUERY_RAW_HEADERS:
      for (const std::string& l : lines) {
        std::string_view t = TrimView(l);
        if (t.empty()) continue;
        text.append(t);
        // "A" and "B" become "A\0B\0"; the terminator ReturnHeaderText adds makes the double null
        // that ends the list.
        text.push_back('\0');
      }
      break;
    case HTTP_QUERY_CUSTOM: {
      if (!lpBuffer) return fail(ERROR_INVALID_PARAMETER);
      // The buffer brings the name in and takes the value out, so the name is copied before
      // anything is written.
      std::string name = WideToUtf8(static_cast<LPCWSTR>(lpBuffer));
      if (!FindHeader(lines, name, index, &text)) return fail(ERROR_HTTP_HEADER_NOT_FOUND);
      named = true;
      break;
    }
    default: {
      const char* name = HeaderName(level);
      if (!name) return fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
      if (!FindHeader(lines, name, index, &text)) return fail(ERROR_HTTP_HEADER_NOT_FOUND);
      named = true;
      break;
    }
  }

  if (mods & HTTP_QUERY_FLAG_NUMBER) {
    char* end = nullptr;
    // Reads the leading digits and ignores what follows, so "12, 3" gives 12; a text without a
    // leading number is an error.
    unsigned long v = strtoul(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str()) return fail(ERROR_HTTP_INVALID_HEADER);
    if (!lpBuffer || *lpdwBufferLength < sizeof(DWORD)) {
      *lpdwBufferLength = sizeof(DWORD);
      return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DWORD number = (DWORD)v;
    memcpy(lpBuffer, &number, sizeof number);
    *lpdwBufferLength = sizeof number;
  } else if (mods & HTTP_QUERY_FLAG_SYSTEMTIME) {
    SYSTEMTIME st;
    // Parsed before the buffer is checked, so a bad date is reported even to a caller that only
    // asks for the size.
    if (!ParseHttpDate(text, &st)) return fail(ERROR_HTTP_INVALID_HEADER);
    if (!lpBuffer || *lpdwBufferLength < sizeof(SYSTEMTIME)) {
      *lpdwBufferLength = sizeof(SYSTEMTIME);
      return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    memcpy(lpBuffer, &st, sizeof st);
    *lpdwBufferLength = sizeof st;
  } else if (!ReturnHeaderText(text, lpBuffer, lpdwBufferLength)) {
    return FALSE;
  }
  // Moves on only after a value was delivered. A call that just learned the size finds the same
  // header next time.
  if (named && lpdwIndex) *lpdwIndex = index + 1;
  return TRUE;
}
