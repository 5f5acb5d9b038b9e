// Reading and tidying download URLs: their parts, dot segments and HTML-encoded ampersands, and
// the form the log may show.
#include "fetch/download/DownloadURL.h"

#include <string_view>

#include "core/log/DebugLog.h"
#include "core/text/TextBasics.h"
#include "fetch/download/DownloadHandler.h"
#include "platform/inet/wininet.h"
#include "platform/text/wtext.h"

namespace {

// Counted in characters, without the brackets of an IPv6 address: a host of 2048 passes, one of
// 2049 is refused.
const size_t kMaxHostLength = 2048;

// RFC 3986's removal of dot segments from an absolute path.
std::u16string RemoveDotSegments(std::u16string input) {
  // Segments move from the front of input to output, and a ".." takes the last one back. For
  // "/a/b/../c" output grows to "/a/b", shrinks to "/a" and ends as "/a/c".
  std::u16string output;
  auto dropLastSegment = [&output] {
    // The slash goes with its segment, and an output without a slash becomes empty, so a surplus
    // ".." at the root climbs no further: "/../x" gives "/x".
    size_t slash = output.rfind(u'/');
    output.erase(slash == std::u16string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (StartsWith(input, u"../")) {
      input.erase(0, 3);
    } else if (StartsWith(input, u"./")) {
      input.erase(0, 2);
    } else if (StartsWith(input, u"/./")) {
      input.erase(0, 2);
    } else if (input == u"/.") {
      input = u"/";
    } else if (StartsWith(input, u"/../")) {
      // Only three of the four characters go; the slash that stays begins the next segment.
      input.erase(0, 3);
      dropLastSegment();
    } else if (input == u"/..") {
      input = u"/";
      dropLastSegment();
    } else if (input == u"." || input == u"..") {
      input.clear();
    } else {
      // The search skips a leading slash, so each pass moves at least one character. Starting at 0
      // would find that slash itself, move nothing and loop forever.
      size_t next = input.find(u'/', input[0] == u'/' ? 1 : 0);
      if (next == std::u16string::npos) next = input.size();
      output.append(input, 0, next);
      input.erase(0, next);
    }
  }
  return output;
}

// Scheme names are ASCII, and known without regard to case.
bool SameSchemeName(std::u16string_view scheme, std::u16string_view lowerName) {
  // Equal lengths also keep the index into lowerName within range below.
  if (scheme.size() != lowerName.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    char16_t c = scheme[i];
    if (c >= u'A' && c <= u'Z') c = (char16_t)(c - u'A' + u'a');
    if (c != lowerName[i]) return false;
  }
  return true;
}

// Whether RemoveDotSegments would change the path: only a "." or ".." segment does.
bool HasDotSegment(std::u16string_view path) {
  for (size_t at = path.find(u"/."); at != std::u16string_view::npos; at = path.find(u"/.", at + 1)) {
    const std::u16string_view rest = path.substr(at + 2);
    if (rest.empty() || rest[0] == u'/') return true;
    // A name that merely begins with dots is no dot segment: "/.." matches here, "/..." and "/.b"
    // do not.
    if (rest[0] == u'.' && (rest.size() == 1 || rest[1] == u'/')) return true;
  }
  return false;
}

}  // namespace

std::u16string LoggableURL(LPCWSTR url) {
  std::u16string text = url ? url : u"";
  size_t scheme = text.find(u"://");
  size_t authority = scheme == std::u16string::npos ? 0 : scheme + 3;
  size_t end = text.find_first_of(u"/?#", authority);
  if (end == std::u16string::npos) end = text.size();
  // The last "@" up to the end of the authority counts, so a password holding an "@" is masked
  // whole, and an "@" in the path or query is ignored.
  size_t at = text.rfind(u'@', end);
  if (at == std::u16string::npos || at < authority) return text;
  size_t colon = text.find(u':', authority);
  if (colon == std::u16string::npos || colon > at) return text;
  return text.substr(0, colon + 1) + u"*******" + text.substr(at);
}

bool CDownloadHandler::CrackDownloadURL(LPCWSTR url, CDownloadURLParts* parts) {
  if (!url || !parts || wcslen(url) < 12) return false;
  *parts = CDownloadURLParts();
  const std::u16string_view text = url;

  // Without a scheme the authority starts at 0. Such a URL, like one with a scheme not named
  // below, keeps the service and port that CDownloadURLParts starts with.
  size_t rest = 0;
  size_t schemeEnd = text.find(u"://");
  if (schemeEnd != std::u16string_view::npos) {
    const std::u16string_view scheme = text.substr(0, schemeEnd);
    if (SameSchemeName(scheme, u"ftp")) {
      parts->service = INTERNET_SERVICE_FTP;
      parts->port = INTERNET_DEFAULT_FTP_PORT;
    } else if (SameSchemeName(scheme, u"https")) {
      parts->port = INTERNET_DEFAULT_HTTPS_PORT;
      parts->secure = true;
    }
    rest = schemeEnd + 3;
  }

  size_t authorityEnd = text.find_first_of(u"/?#", rest);
  if (authorityEnd == std::u16string_view::npos) authorityEnd = text.size();
  std::u16string_view authority = text.substr(rest, authorityEnd - rest);
  if (authorityEnd < text.size() && text[authorityEnd] == u'/') {
    parts->path.Set(url + authorityEnd);
  } else {
    // A query right after the host belongs to the root.
    parts->path.Set((u"/" + std::u16string(text.substr(authorityEnd))).c_str());
  }

  // Splitting at the last "@" but the first colon lets a password hold both: "me:a@b:c@host" gives
  // user "me", password "a@b:c" and host "host".
  size_t at = authority.rfind(u'@');
  if (at != std::u16string_view::npos) {
    const std::u16string_view userInfo = authority.substr(0, at);
    size_t colon = userInfo.find(u':');
    parts->user.Set(std::u16string(userInfo.substr(0, colon)).c_str());
    if (colon != std::u16string_view::npos) parts->password.Set(std::u16string(userInfo.substr(colon + 1)).c_str());
    authority.remove_prefix(at + 1);
  }

  std::u16string_view host = authority;
  std::u16string_view port;
  // An IPv6 address has colons of its own, so its brackets mark where it ends: "[::1]:8080" gives
  // host "::1" and port "8080".
  if (!host.empty() && host[0] == u'[') {
    size_t close = host.find(u']');
    if (close == std::u16string_view::npos) return false;
    if (close + 1 < host.size()) {
      if (host[close + 1] != u':') return false;
      port = host.substr(close + 2);
    }
    host = host.substr(1, close - 1);
  } else {
    size_t colon = host.find(u':');
    if (colon != std::u16string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
  }
  if (host.empty() || host.size() > kMaxHostLength) return false;
  // An empty port, as in "host:", keeps the scheme's default.
  if (!port.empty()) {
    // Five digits reach 99999 at most, so number cannot overflow, and the range check below
    // refuses 65536 and more before the cast to WORD would cut them.
    if (port.size() > 5) return false;
    DWORD number = 0;
    for (char16_t c : port) {
      if (c < u'0' || c > u'9') return false;
      number = number * 10 + (DWORD)(c - u'0');
    }
    if (number < 1 || number > 65535) return false;
    parts->port = (WORD)number;
  }
  parts->host.Set(std::u16string(host).c_str());
  return true;
}

void CDownloadHandler::OptimiseURL(SharedString* url) {
  if (!url) return;
  const std::u16string_view given = url->GetText();
  size_t scheme = given.find(u"://");
  size_t authority = scheme == std::u16string_view::npos ? 0 : scheme + 3;
  size_t pathStart = given.find_first_of(u"/?#", authority);
  if (pathStart == std::u16string_view::npos) return;
  const bool hasPath = given[pathStart] == u'/';
  // The path ends before any query or fragment, so dots in "?x=../y" stay as they are. When a
  // query follows the host directly the path is empty and only ampersands are tidied.
  size_t pathEnd = hasPath ? given.find_first_of(u"?#", pathStart) : pathStart;
  if (pathEnd == std::u16string_view::npos) pathEnd = given.size();
  // Most addresses have nothing to tidy, and are left as they are without a copy.
  const bool dots = hasPath && HasDotSegment(given.substr(pathStart, pathEnd - pathStart));
  if (!dots && given.find(u"&amp;", pathStart) == std::u16string_view::npos) return;

  const std::u16string original(given);
  std::u16string text = original;
  if (dots) {
    std::u16string path = RemoveDotSegments(text.substr(pathStart, pathEnd - pathStart));
    if (path.empty()) path = u"/";
    text = text.substr(0, pathStart) + path + text.substr(pathEnd);
  }
  // Addresses taken from web pages carry their ampersands HTML-encoded.
  for (size_t at = text.find(u"&amp;", pathStart); at != std::u16string::npos; at = text.find(u"&amp;", pathStart))
    text.replace(at, 5, u"&");

  // The replacement starts over from pathStart each time, so an ampersand encoded twice,
  // "&amp;amp;", also ends as a single "&".
  if (text != original) {
    LogMessage(u"OptimiseURL changed \"%s\" to \"%s\"", LoggableURL(original.c_str()).c_str(),
               LoggableURL(text.c_str()).c_str());
    url->Set(text.c_str());
  }
}
