/*
 * Trims an address and matches its beginning against three schemes; IsMapAddressAllowed asks
 * AcceptedMapAddress and adds a log line on refusal.
 */
#include "core/locations/MapAddress.h"

#include "core/log/DebugLog.h"
#include "core/text/TextBasics.h"

std::u16string AcceptedMapAddress(LPCWSTR text) {
  if (!text) return u"";
  const std::u16string address = TrimmedWhiteSpace(text);
  // The upper-case copy serves the comparison; the returned address keeps its case, which can
  // matter in a path.
  const std::u16string upper = UpperCase(address);
  for (const char16_t* scheme : {u"HTTP://", u"HTTPS://", u"FTP://"}) {
    const std::u16string_view prefix(scheme);
    if (StartsWith(upper, prefix) && upper.size() > prefix.size()) return address;
  }
  return u"";
}

bool IsMapAddressAllowed(LPCWSTR address, LPCWSTR who) {
  if (!AcceptedMapAddress(address).empty()) return true;
  LogMessage(u"%s - not an http, https or ftp address - refused: %s", who ? who : u"",
             address ? address : u"");
  return false;
}
