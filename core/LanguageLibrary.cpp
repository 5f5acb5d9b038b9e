#include "core/LanguageLibrary.h"

#include <cstring>
#include <string>

#include "core/AutoLock.h"
#include "core/DebugLog.h"
#include "core/FileHelpers.h"
#include "core/GPSOptions.h"
#include "core/ProgramEnvironment.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/menu/menu.h"
#include "platform/resource/resource.h"
#include "platform/shell/shellexecute.h"
#include "platform/text/wtext.h"

namespace {

// The loaded library and the lock that guards it. Made on first use and torn down at exit:
// the library is freed before the lock goes.
class CLanguageState {
 public:
  CLanguageState() { InitializeCriticalSection(&lock); }
  ~CLanguageState() {
    Unload();
    DeleteCriticalSection(&lock);
  }

  void Unload() {
    if (module && loadedFromFile) FreeLibrary(module);
    module = nullptr;
    loadedFromFile = false;
  }

  CRITICAL_SECTION lock;
  HMODULE module = nullptr;
  // False when the module is the program's own, which was never loaded and is never freed.
  bool loadedFromFile = false;
  LCID inUse = 0;
};

CLanguageState& State() {
  static CLanguageState state;
  return state;
}

// Loads "<folder>\NV_<name>.dll"; the path tried is left in *path.
HMODULE TryLibrary(LPCWSTR folder, LPCWSTR name, SharedString* path) {
  path->Format(u"%s\\NV_%s.dll", folder, name);
  return LoadLibraryW(path->GetText());
}

// Looks for the library of one language in main memory first, then in the installation folder.
HMODULE TryLanguage(LCID lcid, SharedString* path) {
  WCHAR name[4] = {};
  if (GetLocaleInfoW(lcid, LOCALE_SABBREVLANGNAME, name, 4) <= 0) return nullptr;
  HMODULE module = TryLibrary(g_DataPaths.m_InstallMainMemoryPath, name, path);
  if (!module) module = TryLibrary(g_DataPaths.m_InstallPath, name, path);
  return module;
}

// Called with the language lock held.
void LoadLanguageLocked(CLanguageState& state) {
  // Each id is tried as it stands and then for its language alone, so a regional variant
  // without a library of its own falls back to its language's main library.
  LCID candidates[2] = {g_LanguageId, GetUserDefaultLCID()};
  SharedString path;
  HMODULE module = nullptr;
  for (LCID lcid : candidates) {
    if (lcid == 0) continue;
    state.inUse = lcid;
    module = TryLanguage(lcid, &path);
    if (!module) module = TryLanguage(PRIMARYLANGID(lcid), &path);
    if (module) break;
  }
  if (module) {
    state.module = module;
    state.loadedFromFile = true;
    LogMessage(u"Using language file: %s", path.GetText());
    return;
  }

  // The English libraries, only ever by their full path in the installation folders: a bare
  // name would let whatever lies on a search path stand in for the suite's texts.
  static const LPCWSTR kFallbacks[] = {u"ENU", u"ENG"};
  for (LPCWSTR name : kFallbacks) {
    module = TryLibrary(g_DataPaths.m_InstallMainMemoryPath, name, &path);
    if (!module) module = TryLibrary(g_DataPaths.m_InstallPath, name, &path);
    if (module) {
      state.module = module;
      state.loadedFromFile = true;
      LogMessage(u"Using language file: %s", path.GetText());
      return;
    }
  }

  // Last the program's own module. It holds no texts here, so every lookup then falls back to
  // the callers' built-in English.
  module = GetModuleHandleW(nullptr);
  if (module) {
    WCHAR self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    state.module = module;
    state.loadedFromFile = false;
    LogMessage(u"Using language file: %s", self);
    return;
  }
  LogMessage(u"ERROR - UNABLE TO FIND LANGUAGE FILE");
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == '.' || c == '~';
}

// The text as UTF-8 with every byte outside the unreserved set percent-encoded, so that a
// location name can never add query keys or change the page of the address.
SharedString PercentEncode(LPCWSTR text) {
  std::string utf8;
  for (const WCHAR* p = text; p && *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      utf8 += (char)c;
    } else if (c < 0x800) {
      utf8 += (char)(0xC0 | (c >> 6));
      utf8 += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += (char)(0xE0 | (c >> 12));
      utf8 += (char)(0x80 | ((c >> 6) & 0x3F));
      utf8 += (char)(0x80 | (c & 0x3F));
    } else {
      utf8 += (char)(0xF0 | (c >> 18));
      utf8 += (char)(0x80 | ((c >> 12) & 0x3F));
      utf8 += (char)(0x80 | ((c >> 6) & 0x3F));
      utf8 += (char)(0x80 | (c & 0x3F));
    }
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string encoded;
  for (unsigned char c : utf8) {
    if (IsUnreserved(c)) {
      encoded += (char16_t)c;
    } else {
      encoded += u'%';
      encoded += (char16_t)kHex[c >> 4];
      encoded += (char16_t)kHex[c & 0xF];
    }
  }
  return SharedString(encoded.c_str());
}

}  // namespace

HMODULE GetLanguageDll() {
  CLanguageState& state = State();
  CAutoLock hold(&state.lock);
  if (!state.module) LoadLanguageLocked(state);
  return state.module;
}

void FreeLanguageDll() {
  CLanguageState& state = State();
  CAutoLock hold(&state.lock);
  state.Unload();
}

LCID GetLanguageInUse() {
  CLanguageState& state = State();
  CAutoLock hold(&state.lock);
  return state.inUse;
}

bool LoadLocalizedString(UINT id, WCHAR* buffer, int length) {
  // A length of 0 would ask the library for a pointer into itself instead of a copy.
  if (!buffer || length < 1) return false;
  CLanguageState& state = State();
  CAutoLock hold(&state.lock);
  if (!state.module) LoadLanguageLocked(state);
  if (state.module && LoadStringW(state.module, id, buffer, length) > 0) return true;
  buffer[0] = 0;
  return false;
}

bool LoadLocalizedStringObject(UINT id, SharedString* text) {
  if (!text) return false;
  WCHAR buffer[1024];
  memset(buffer, 0, sizeof buffer);
  if (!LoadLocalizedString(id, buffer, 1024)) return false;
  text->Set(buffer);
  return true;
}

SharedString LoadLanguageString(UINT id, LPCWSTR fallback) {
  SharedString text;
  if (!LoadLocalizedStringObject(id, &text) && fallback) text.Set(fallback);
  return text;
}

bool AppendLocalizedMenuItem(UINT id, HMENU menu, bool checkMark, bool grayed, HMENU popup,
                             UINT commandId) {
  CLanguageState& state = State();
  CAutoLock hold(&state.lock);
  WCHAR text[500];
  if (!LoadLocalizedString(id, text, 500)) return false;
  UINT flags = MF_STRING;
  if (checkMark) flags |= MF_CHECKED;
  if (grayed) flags |= MF_GRAYED;
  UINT_PTR item = commandId != 0 ? commandId : id;
  if (popup) {
    flags |= MF_POPUP;
    item = (UINT_PTR)popup;
  }
  return AppendMenuW(menu, flags, item, text) != FALSE;
}

bool LaunchApplication(LPCWSTR path, LPCWSTR arguments, bool check) {
  if (!path) return false;
  if (check && !FileExists(path)) {
    LogMessage(u"LaunchApplication \"%s\" - file missing", path);
    SharedString text = LoadLanguageString(
        30591, u"Nimbova component missing.\nInstallation Error\nPlease re-install Nimbova");
    SharedString caption = LoadLanguageString(30590, u"Nimbova Error");
    // The device offers no message box yet: the message goes to the log instead.
    LogMessage(u"%s: %s", caption.GetText(), text.GetText());
    return false;
  }

  // The child reads its command line back whole, so it gets a copy it may change.
  std::u16string commandLine(arguments ? arguments : u"");
  PROCESS_INFORMATION info = {};
  BOOL created = CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, nullptr, &info);
  LogMessage(u"LaunchApplication: %s %s", path, arguments ? arguments : u"");
  if (!created) return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

bool OpenUrl(LPCWSTR address) {
  if (!address || !*address) return false;
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = 0;
  info.lpVerb = u"open";
  info.lpFile = address;
  info.nShow = 1;  // SW_SHOWNORMAL
  return ShellExecuteExW(&info) != FALSE;
}

SharedString FormatSatellitePassAddress(const CSatellitePassPlace& place, bool iridium) {
  SharedString zone;
  if (place.utcOffsetHours == 0.0f) {
    zone.Set(u"UCT");
  } else if (place.utcOffsetHours > 0.0f) {
    zone.Format(u"UCTm%1.0f", (double)place.utcOffsetHours);
  } else {
    zone.Format(u"UCT%1.0f", (double)-place.utcOffsetHours);
  }

  // Stored longitudes, the GPS one included, are West-positive; the page wants East-positive.
  double latitude = place.latitude;
  double longitude = -place.longitude;
  if (place.isHome && IsNearGpsPosition(place.latitude, place.longitude)) {
    latitude = g_GPSOptions.m_GPSLatitude;
    longitude = -g_GPSOptions.m_GPSLongitude;
  }

  SharedString name = PercentEncode(place.name);
  SharedString address;
  if (iridium) {
    address.Format(u"%s/iridium.asp?lat=%f&lng=%f&loc=%s&TZ=%s&Dur=7", NV_SATELLITE_PASS_SITE,
                   latitude, longitude, name.GetText(), zone.GetText());
  } else {
    address.Format(u"%s/allsats.asp?lat=%f&lng=%f&alt=0&loc=%s&TZ=%s&Mag=3.5",
                   NV_SATELLITE_PASS_SITE, latitude, longitude, name.GetText(), zone.GetText());
  }
  return address;
}

bool OpenSatellitePassPageFor(const CSatellitePassPlace& place, bool iridium) {
  return OpenUrl(FormatSatellitePassAddress(place, iridium));
}
