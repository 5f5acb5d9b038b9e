// Connections and opening a URL in one call.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/inet/inet_internal.h"

namespace nvinet {

// Builds connections, opens URLs in one call and frees what a connection owns. Both API functions
// turn the session handle into a counted reference, let MakeConnection check and build the
// connection, and wrap the result in a new handle. MakeConnection and OpenFtpFile report errors
// through a DWORD pointer, which the API functions turn into the last error. An FTP connection
// logs in while it is made; an HTTP one contacts no server until a request is sent. In the
// destructor the login transfer goes before ftpMulti, which it was built on.
Connection::~Connection() {
  Detach();
  ftpLogin.reset();
  if (ftpMulti) Curl().multi_cleanup(ftpMulti);
}

void Connection::Wake() {
  if (ftpMulti) Curl().multi_wakeup(ftpMulti);
}

// Gives the caller a reference to release, or nullptr with *error set; *error is left alone on
// success.
Connection* MakeConnection(Session* s, const std::string& server, INTERNET_PORT port, const std::string& user,
                           const std::string& password, DWORD service, DWORD flags, DWORD* error) {
  // Only a bare host passes: "example.com/a" is refused for its slash.
  if (server.empty() || server.find_first_of("/ \t\r\n") != std::string::npos) {
    *error = ERROR_INTERNET_INVALID_URL;
    return nullptr;
  }
  if (service != INTERNET_SERVICE_HTTP && service != INTERNET_SERVICE_FTP) {
    *error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if (s->Cancelled()) {
    *error = ERROR_INTERNET_OPERATION_CANCELLED;
    return nullptr;
  }
  auto* c = new Connection(s);
  c->service = service;
  std::string host = server;
  // "[::1]" is kept as "::1"; "[]" is too short and stays as it is.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  c->server = host;
  c->port = port;
  c->flags = flags;
  if (!user.empty()) c->SetText(TextOpt::UserName, user);
  if (!password.empty()) c->SetText(TextOpt::Password, password);
  if (service == INTERNET_SERVICE_FTP) {
    // Blocks until the login ends. Name and password must be set by now, as SetUpFtp reads them
    // from the connection.
    DWORD err = FtpLogin(c);
    if (err) {
      c->Release();
      *error = err;
      return nullptr;
    }
  }
  return c;
}

}  // namespace nvinet

using namespace nvinet;

HINTERNET InternetConnectW(HINTERNET hInternet, LPCWSTR lpszServerName, INTERNET_PORT nServerPort,
                           LPCWSTR lpszUserName, LPCWSTR lpszPassword, DWORD dwService, DWORD dwFlags, DWORD_PTR) {
  Session* s = RefAs<Session>(hInternet, InetObject::Kind::Session);
  if (!s) return nullptr;
  DWORD err = 0;
  Connection* c = MakeConnection(s, WideToUtf8(lpszServerName), nServerPort, WideToUtf8(lpszUserName),
                                 WideToUtf8(lpszPassword), dwService, dwFlags, &err);
  s->Release();
  if (!c) {
    SetLastError(err);
    return nullptr;
  }
  // The reference goes to NewHandle; c is not released here afterwards, even when no handle comes
  // back.
  HINTERNET h = nvk::NewHandle(c);
  if (!h) SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
  return h;
}

namespace {

// A part the URL lacks and a failed lookup both come back as an empty string.
std::string UrlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* v = nullptr;
  if (Curl().url_get(u, part, &v, flags) != CURLUE_OK || !v) return std::string();
  std::string s = v;
  // curl allocated the text, so curl's own free must take it.
  Curl().free(v);
  return s;
}

}  // namespace

HINTERNET InternetOpenUrlW(HINTERNET hInternet, LPCWSTR lpszUrl, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                           DWORD dwFlags, DWORD_PTR) {
  if (!lpszUrl || !*lpszUrl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Session* s = RefAs<Session>(hInternet, InetObject::Kind::Session);
  if (!s) return nullptr;
  // Gives a reference back on every return below. The connection's is declared later than the
  // session's, so it is released first.
  struct Releaser {
    InetObject* o;
    ~Releaser() {
      if (o) o->Release();
    }
  } session{s};

  std::string url = WideToUtf8(lpszUrl);
  CURLU* u = Curl().url();
  if (!u) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  CURLUcode rc = Curl().url_set(u, CURLUPART_URL, url.c_str(), 0);
  std::string scheme = rc == CURLUE_OK ? UrlPart(u, CURLUPART_SCHEME) : std::string();
  if (rc != CURLUE_OK || (scheme != "http" && scheme != "https" && scheme != "ftp")) {
    Curl().url_cleanup(u);
    bool knownForm = url.find("://") != std::string::npos;
    SetLastError(rc == CURLUE_UNSUPPORTED_SCHEME || (rc == CURLUE_OK && knownForm) ? ERROR_INTERNET_UNRECOGNIZED_SCHEME
                                                                                  : ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  std::string host = UrlPart(u, CURLUPART_HOST);
  std::string portText = UrlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::string user = UrlPart(u, CURLUPART_USER, CURLU_URLDECODE);
  std::string password = UrlPart(u, CURLUPART_PASSWORD, CURLU_URLDECODE);
  std::string path = UrlPart(u, CURLUPART_PATH);
  std::string decodedPath = UrlPart(u, CURLUPART_PATH, CURLU_URLDECODE);
  std::string query = UrlPart(u, CURLUPART_QUERY);
  Curl().url_cleanup(u);

  bool ftp = scheme == "ftp";
  DWORD flags = dwFlags;
  if (scheme == "https") flags |= INTERNET_FLAG_SECURE;
  DWORD err = 0;
  Connection* c = MakeConnection(s, host, (INTERNET_PORT)atoi(portText.c_str()), user, password,
                                 ftp ? INTERNET_SERVICE_FTP : INTERNET_SERVICE_HTTP, flags, &err);
  if (!c) {
    SetLastError(err);
    return nullptr;
  }
  Releaser connection{c};

  Stream* stream = nullptr;
  if (ftp) {
    // "/%2Fdir/file" names a path from the server's root, "/dir/file" one from the login folder.
    bool fromRoot = path.size() >= 4 && strncasecmp(path.c_str(), "/%2F", 4) == 0;
    // Drops the separator after the host: "/%2Fetc/motd" decodes to "//etc/motd" and leaves
    // "/etc/motd".
    std::string name = decodedPath.empty() ? std::string() : decodedPath.substr(1);
    // OpenFtpFile takes a leading '/' as the server's root, so extra slashes must go when the URL
    // did not ask for it.
    if (!fromRoot) {
      while (!name.empty() && name[0] == '/') name.erase(0, 1);
    }
    stream = OpenFtpFile(c, name, GENERIC_READ, flags, &err);
    if (!stream) {
      SetLastError(err);
      return nullptr;
    }
  } else {
    // The undecoded parts are used, and curl returns the query without its '?': "/a%20b" and "x=1"
    // give "/a%20b?x=1".
    std::string object = (path.empty() ? "/" : path) + (query.empty() ? "" : "?" + query);
    stream = OpenHttpRequest(c, "GET", object, "", "", {}, flags);
    BOOL ok = TRUE;
    if (lpszHeaders) ok = AddHeaders(stream, WideToUtf8(lpszHeaders, dwHeadersLength), HTTP_ADDREQ_FLAG_ADD);
    if (ok) ok = SendRequest(stream, nullptr);
    if (!ok) {
      // Saved first, because Release may run code that changes the last error.
      DWORD e = GetLastError();
      stream->Release();
      SetLastError(e);
      return nullptr;
    }
  }
  HINTERNET h = nvk::NewHandle(stream);
  if (!h) SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
  return h;
}
