#include "core/base/LanguageLibrary.h"

#include <cstring>
#include <mutex>
#include <string>

#include "core/base/LogSink.h"
#include "core/base/ProgramEnvironment.h"
#include "core/text/TextHelpers.h"
#include "platform/base/device_reset.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/menu/menu.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"

namespace {

// The loaded library and the lock that guards it, made on first use. Programs free the library
// themselves at exit (FreeLanguageDll); the lock then stays until the process ends, so a text
// looked up while other program-wide objects are torn down still finds it.
class CLanguageState {
 public:
  CLanguageState() = default;

  void Unload() {
    if (module && loadedFromFile) FreeLibrary(module);
    module = nullptr;
    loadedFromFile = false;
  }

  // Recursive: a menu item holds it across the lookup of its text.
  std::recursive_mutex lock;
  HMODULE module = nullptr;
  // False when the module is the program's own, which was never loaded and is never freed.
  bool loadedFromFile = false;
  LCID inUse = 0;
};

CLanguageState& State() {
  static CLanguageState* state = new CLanguageState;
  return *state;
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
  HMODULE module = TryLibrary(DataPaths().m_InstallMainMemoryPath, name, path);
  if (!module) module = TryLibrary(DataPaths().m_InstallPath, name, path);
  return module;
}

// Called with the language lock held.
void LoadLanguageLocked(CLanguageState& state) {
  // Each id is tried as it stands and then for its language alone, so a regional variant
  // without a library of its own falls back to its language's main library.
  LCID candidates[2] = {GetLanguageId(), GetUserDefaultLCID()};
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
    module = TryLibrary(DataPaths().m_InstallMainMemoryPath, name, &path);
    if (!module) module = TryLibrary(DataPaths().m_InstallPath, name, &path);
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

}  // namespace

HMODULE GetLanguageDll() {
  CLanguageState& state = State();
  std::lock_guard<std::recursive_mutex> hold(state.lock);
  if (!state.module) LoadLanguageLocked(state);
  return state.module;
}

void FreeLanguageDll() {
  CLanguageState& state = State();
  std::lock_guard<std::recursive_mutex> hold(state.lock);
  state.Unload();
}

LCID GetLanguageInUse() {
  CLanguageState& state = State();
  std::lock_guard<std::recursive_mutex> hold(state.lock);
  return state.inUse;
}

bool LoadLocalizedString(UINT id, WCHAR* buffer, int length) {
  // A length of 0 would ask the library for a pointer into itself instead of a copy.
  if (!buffer || length < 1) return false;
  CLanguageState& state = State();
  std::lock_guard<std::recursive_mutex> hold(state.lock);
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
  std::lock_guard<std::recursive_mutex> hold(state.lock);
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

LPCWSTR LocalizeNumberedName(LPCWSTR name) {
  static WCHAR localized[1024];
  if (!name) return name;
  // Read checked: "%d" would wrap 4295014297 into 47001 and show another name.
  LONG number = 0;
  if (!ParseLong(name, &number) || number < 47000) return name;
  if (!LoadLocalizedString((UINT)number, localized, 1024)) return name;
  return localized;
}

namespace {

// A test program's next case chooses its language library afresh, as a new process does.
const bool kForgetsLanguage = nvbase::AddDeviceReset(&FreeLanguageDll);

}  // namespace
