// Base64 for the proxy's Basic credentials.
#include "fetch/download/DownloadHandler.h"

#include <string>

#include "platform/text/wtext.h"

SharedString CDownloadHandler::EncodeBase64(LPCWSTR text) {
  static const char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::u16string out;
  size_t n = text ? wcslen(text) : 0;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    DWORD a = text[i] & 0xFF;
    DWORD b = i + 1 < n ? (text[i + 1] & 0xFF) : 0;
    DWORD c = i + 2 < n ? (text[i + 2] & 0xFF) : 0;
    DWORD triple = (a << 16) | (b << 8) | c;
    out.push_back(kAlphabet[(triple >> 18) & 0x3F]);
    out.push_back(kAlphabet[(triple >> 12) & 0x3F]);
    out.push_back(i + 1 < n ? kAlphabet[(triple >> 6) & 0x3F] : u'=');
    out.push_back(i + 2 < n ? kAlphabet[triple & 0x3F] : u'=');
  }
  return SharedString(out.c_str());
}
