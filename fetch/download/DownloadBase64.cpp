// Base64 for the proxy's Basic credentials.
#include "fetch/download/DownloadHandler.h"

#include <string>

#include "platform/text/wtext.h"

SharedString CDownloadHandler::EncodeBase64(LPCWSTR text) {
  static const char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The Basic scheme's user name and password travel as UTF-8: a proxy compares those bytes.
  const std::string bytes = text ? nvtext::ToUtf8(text) : std::string();
  std::u16string out;
  const size_t n = bytes.size();
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    DWORD a = (unsigned char)bytes[i];
    DWORD b = i + 1 < n ? (unsigned char)bytes[i + 1] : 0;
    DWORD c = i + 2 < n ? (unsigned char)bytes[i + 2] : 0;
    DWORD triple = (a << 16) | (b << 8) | c;
    out.push_back(kAlphabet[(triple >> 18) & 0x3F]);
    out.push_back(kAlphabet[(triple >> 12) & 0x3F]);
    out.push_back(i + 1 < n ? kAlphabet[(triple >> 6) & 0x3F] : u'=');
    out.push_back(i + 2 < n ? kAlphabet[triple & 0x3F] : u'=');
  }
  return SharedString(out.c_str());
}
