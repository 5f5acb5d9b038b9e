// Reading an outside service's setting (see OutsideServices.h).
#include "core/options/OutsideServices.h"

#include <string>

#include "core/registry/Registry.h"

SharedString ReadOutsideServiceSetting(LPCWSTR setting, LPCWSTR builtIn) {
  SharedString server;
  std::u16string text;
  if (RegReadUserString(nullptr, NV_REGISTRY_KEY, setting, &text)) server.Set(text.c_str());
  server.Trim();
  if (server.IsEmpty()) server.Set(builtIn);
  int length = server.GetLength();
  while (length > 0 && server.GetAt(length - 1) == u'/') --length;
  server.Truncate(length);
  return server;
}

SharedString StationInfoPageAddress(LPCWSTR code) {
  constexpr int kCodeLength = 4;
  SharedString address;
  if (!code) return address;
  WCHAR upper[kCodeLength + 1] = {};
  for (int i = 0; i < kCodeLength; ++i) {
    const WCHAR c = code[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    // The terminator is neither letter nor digit, so a shorter code ends here before anything past
    // it is read.
    if (!letter && !(c >= u'0' && c <= u'9')) return address;
    upper[i] = (c >= u'a' && c <= u'z') ? (WCHAR)(c - u'a' + u'A') : c;
  }
  // A longer code is refused, not cut to four.
  if (code[kCodeLength] != 0) return address;
  const SharedString site =
      ReadOutsideServiceSetting(NV_SETTING_STATION_INFO_SITE, NV_DEFAULT_STATION_INFO_SITE);
  address.Format(u"%s/site/%s", site.GetText(), upper);
  return address;
}
