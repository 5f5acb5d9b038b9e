// Locating an icon set, its library and its return after a stand-in; the drawing is in
// IconSetDrawing.cpp.
#include "core/icons/IconSet.h"

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconCodes.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/signalling/Verify.h"
#include "core/time/Calendar.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"

namespace {

const DWORD kRecheckMs = 15000;

// When this program last started the icon search; the all-zero time before the first.
SYSTEMTIME g_LastIconSearch = {};

}  // namespace

CIconSet::CIconSet()
    : m_ImageType(NV_ICON_TYPE_PNG),
      m_Size(1),
      m_Located(false),
      m_LastRetry(0),
      m_Library(nullptr),
      m_Files(false),
      m_Temporary(false),
      m_LastTemporaryCheck(0),
      m_LibrarySearched(false) {
  InitializeCriticalSection(&m_Lock);
}

CIconSet::~CIconSet() {
  // Must run before the critical section is deleted, because Reset takes the lock to free the
  // library.
  Reset();
  DeleteCriticalSection(&m_Lock);
}

void CIconSet::Reset() {
  // UnloadResourceDll takes the same lock again below, which works because a critical section can
  // be re-entered by the thread that owns it. m_LastTemporaryCheck is left alone, so resetting a
  // set does not make its next temporary check due early.
  CAutoLock lock(&m_Lock);
  m_Folder.Set(nullptr);
  m_ImageType = NV_ICON_TYPE_PNG;
  m_Size = 1;
  m_Located = false;
  m_Temporary = false;
  UnloadResourceDll(true);
}

LPCWSTR CIconSet::GetImageExtension() const {
  if (m_ImageType == NV_ICON_TYPE_BMP) return u".BMP";
  if (m_ImageType == NV_ICON_TYPE_TGA) return u".TGA";
  return u".PNG";
}

bool CIconSet::IsSameSet(const CIconSet& other) const {
  return m_Size == other.m_Size && m_ImageType == other.m_ImageType &&
         wcsstr(GetFolder(), other.GetFolder()) != nullptr;
}

// Each of the three values is optional: one that is missing leaves its target as it was, so
// callers set their defaults first. The image type has no output parameter and goes straight into
// m_ImageType.
bool CIconSet::ReadRegistry(LPCWSTR name, SharedString* folder, int* size) {
  if (!name || !*name) return false;
  std::u16string text;
  const bool folderFound = folder && RegReadString(HKEY_CURRENT_USER, NV_ICONS_KEY, name, &text);
  if (folderFound) folder->Set(text.c_str());
  DWORD value = 0;
  const bool sizeFound = RegReadDword(HKEY_CURRENT_USER, NV_ICONS_SIZES_KEY, name, &value);
  if (sizeFound && size) *size = (int)value;
  DWORD type = 0;
  const bool typeFound = RegReadDword(HKEY_CURRENT_USER, NV_ICONS_TYPES_KEY, name, &type);
  if (typeFound) m_ImageType = (int)type;
  return typeFound || sizeFound || folderFound;
}

// A set without a library is files when its folder has icon 1 in one of the image types.
void CIconSet::LocateFiles(LPCWSTR name) {
  if (FindLoadAndTestResourceFile(this)) return;
  const int registered = m_ImageType;
  // The registered type is tried first, then the others in fixed order. The registered one comes
  // up twice, which only repeats a failed test.
  const int types[4] = {registered, NV_ICON_TYPE_PNG, NV_ICON_TYPE_TGA, NV_ICON_TYPE_BMP};
  for (int type : types) {
    // Cleared for each type because GetIconFileName leaves the buffer alone when the path does not
    // fit; an empty path is then skipped. The global function is meant, not the member of the same
    // name.
    WCHAR path[MAX_PATH] = {};
    ::GetIconFileName(GetFolder(), type, 1, true, path, MAX_PATH);
    if (!path[0] || !FileExists(path)) continue;
    m_ImageType = type;
    m_Files = true;
    // Storing the type that was found lets the next Locate hit the right file at its first try.
    if (type != registered &&
        !RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_ICONS_TYPES_KEY, name, (DWORD)type)) {
      LogMessage(u"CIconSet::Locate - could not store the image type of %s", name);
    }
    return;
  }
  // Neither a library nor icon 1 was found, so being registered is not enough and the set counts
  // as not located.
  m_Located = false;
}

bool CIconSet::Locate(LPCWSTR name, bool allowSearch) {
  if (!name || !*name) return false;
  Reset();
  SharedString folder;
  int size = 1;
  if (ReadRegistry(name, &folder, &size)) {
    m_Folder = folder;
    m_Size = size;
    m_Located = true;
    // Only without allowSearch are the icons themselves checked. With it, a registered set counts
    // as located even if its folder is missing at the moment.
    if (!allowSearch) LocateFiles(name);
  }
  if ((m_Located && m_Size == 0) || (!m_Located && allowSearch)) {
    if (m_Folder.IsEmpty()) m_Folder = DataPaths().m_IconPath;
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (g_LastIconSearch.wYear == 0 || DiffMinutes(&now, &g_LastIconSearch) > 1.0f) {
      // The marker is a temporary object that is gone at the end of this statement, so it no
      // longer exists here when the updater is started.
      const bool running = CNamedEventMarker(NV_ICON_SEARCH_EVENT, true).Existed();
      if (!running) {
        StartIconSearch(this, GetFolder());
        g_LastIconSearch = now;
      }
      // The calling thread waits one second, also when a search was already running, and then
      // reads the registry once. If the set is not registered by then, it stays reset and Locate
      // returns false; a later call can pick up the result.
      Sleep(1000);
      Reset();
      if (ReadRegistry(name, &folder, &size)) {
        m_Folder = folder;
        m_Size = size;
        FindLoadAndTestResourceFile(this);
        m_Located = true;
      }
    }
  }
  if (m_Located) m_Temporary = NimbovaOptionsIcons().IsTemporarySet(this, name);
  return m_Located;
}

void CIconSet::TakeLocated(CIconSet* other, LPCWSTR name) {
  NV_VERIFY(other && other != this);
  // Temporary or not depends on which of the four sets this is, as in Locate.
  const bool temporary = NimbovaOptionsIcons().IsTemporarySet(this, name);
  {
    // Emptied and filled in one hold of the lock: a painter never finds the set half taken.
    CAutoLock mine(&m_Lock);
    // Reset takes this set's lock a second time on the same thread. It also frees the library this
    // set had, which must happen before m_Library is overwritten below.
    Reset();
    CAutoLock theirs(&other->m_Lock);
    m_Folder = other->m_Folder;
    m_ImageType = other->m_ImageType;
    m_Size = other->m_Size;
    m_Located = other->m_Located;
    m_LastRetry = other->m_LastRetry;
    m_LibraryPath = other->m_LibraryPath;
    m_Library = other->m_Library;
    m_LibrarySearched = other->m_LibrarySearched;
    m_Files = other->m_Files;
    // The library is this set's now: the other's reset below must not free it.
    other->m_Library = nullptr;
    if (m_Located) m_Temporary = temporary;
  }
  other->Reset();
}

void StartIconSearch(CIconSet* /*set*/, LPCWSTR folder) {
  SharedString program;
  program.Format(u"%s\\%s", DataPaths().m_InstallPath.GetText(), NV_UPDATER_PROGRAM_FILE);
  // The folder is one quoted argument, so a folder with blanks reaches the search whole.
  SharedString arguments;
  arguments.Format(u"%s \"%s\"", UpdaterSwitchWord(UpdaterSwitch::kInstallIconsQuietly),
                   folder ? folder : u"");
  // A failed start is only logged. Locate notes the time of the search all the same, so the next
  // attempt waits for its one-minute limit.
  if (!LaunchApplication(program, arguments, true)) {
    LogMessage(u"StartIconSearch - could not start %s", program.GetText());
  }
}

bool CIconSet::LoadResourceDll(LPCWSTR path) {
  CAutoLock lock(&m_Lock);
  // The old library is freed before the new one loads, so after a failed load the set has none.
  // The path and the searched flag are left to the caller.
  if (m_Library) FreeLibrary(m_Library);
  m_Library = path && *path ? LoadLibraryW(path) : nullptr;
  return m_Library != nullptr;
}

void CIconSet::UnloadResourceDll(bool forgetPath) {
  CAutoLock lock(&m_Lock);
  if (m_Library) FreeLibrary(m_Library);
  m_Library = nullptr;
  if (forgetPath) m_LibraryPath.Set(nullptr);
  // Clearing this flag allows a new folder search or load. Callers that want to prevent one must
  // set it again after the unload.
  m_LibrarySearched = false;
  m_Files = false;
  m_LastRetry = 0;
}

bool FindLoadAndTestResourceFile(CIconSet* set) {
  if (!set) return false;
  CAutoLock lock(&set->m_Lock);
  // The quick answers come first: a set of files never looks for a library, a loaded library is
  // not tested again, and an unsuccessful search is not repeated until an unload clears the flag.
  if (set->m_Files) return false;
  if (set->m_Library) return true;
  if (set->m_LibrarySearched) return false;
  if (set->m_LibraryPath.IsEmpty() && !set->m_Folder.IsEmpty()) {
    SharedString pattern;
    pattern.Format(u"%s\\*.dll", set->GetFolder());
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
      const bool dots = wcscmp(found.cFileName, u".") == 0 || wcscmp(found.cFileName, u"..") == 0;
      // Only the first match is looked at; if it is a directory, the library path stays empty and
      // the search ends without a library.
      if (!dots && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        set->m_LibraryPath.Format(u"%s\\%s", set->GetFolder(), found.cFileName);
      }
      FindClose(search);
    }
  }
  set->m_LibrarySearched = true;
  if (set->m_LibraryPath.IsEmpty()) return false;
  // A library is a data bundle: loading it reads pictures and never runs code of its own.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (set->LoadResourceDll(set->m_LibraryPath) && TestResourceFile(set)) return true;
    if (attempt == 0) {
      // The path tells the two failures apart. TestResourceFile forgets it when the library lacks
      // the test picture, and a second try would be pointless. A library that did not load keeps
      // its path and is tried once more, after other programs were asked to unload theirs.
      if (set->m_LibraryPath.IsEmpty()) return false;
      BroadcastUnloadDLLResources();
      set->UnloadResourceDll(false);
      set->m_LibrarySearched = true;
      Sleep(100);
    }
  }
  set->UnloadResourceDll(false);
  set->m_LibrarySearched = true;
  return false;
}

bool TestResourceFile(CIconSet* set) {
  if (!set) return false;
  CAutoLock lock(&set->m_Lock);
  if (!set->m_Library) return false;
  // A bitmap resource is tried first, then an image that CAlphaImage can read. Whichever loads
  // decides the type, and its width replaces the registered size: a test picture 64 pixels wide
  // makes m_Size 64.
  HBITMAP bitmap = LoadBitmapW(set->m_Library, MAKEINTRESOURCEW(NV_ICON_RESOURCE_TEST));
  if (bitmap) {
    BITMAP info = {};
    GetObjectW(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    set->m_ImageType = NV_ICON_TYPE_BMP;
    set->m_Size = info.bmWidth;
    LogMessage(u"TestResourceFile - loaded %s", set->m_LibraryPath.GetText());
    return true;
  }
  CAlphaImage image;
  if (SUCCEEDED(image.LoadResource(set->m_Library, NV_ICON_RESOURCE_TEST))) {
    set->m_ImageType = image.m_Source;
    set->m_Size = image.m_Width;
    LogMessage(u"FindLoadAndTestResourceFile - loaded %s", set->m_LibraryPath.GetText());
    return true;
  }
  set->UnloadResourceDll(true);
  return false;
}

bool CIconSet::IsDue(DWORD* last) {
  const DWORD now = GetTickCount();
  // The tick count wraps to zero after about 49.7 days, and the first test keeps a wrapped count
  // from blocking checks. Otherwise more than 15000 ms must have passed: with a last time of
  // 20000, 35000 is not due and 35001 is.
  if (now < *last || now - *last > kRecheckMs) {
    *last = now;
    return true;
  }
  return false;
}

bool CIconSet::IsRetryDue() { return IsDue(&m_LastRetry); }
bool CIconSet::IsTemporaryCheckDue() { return IsDue(&m_LastTemporaryCheck); }

bool CIconSet::CheckTemporaryIcons() {
  CAutoLock lock(&m_Lock);
  if (m_Temporary && IsTemporaryCheckDue()) {
    const int index = NimbovaOptionsIcons().GetSizeIndex(this);
    const LPCWSTR selected = NimbovaOptionsIcons().GetSelectedName(index);
    CIconSet scratch;
    if (selected && scratch.Locate(selected, false)) {
      LogMessage(
          u"Icons were temporary - reverting back to original as they appear to now be "
          u"available");
      // The name is copied first: locating resets this set.
      SharedString name(selected);
      if (Locate(name, false)) return true;
    }
  }
  if (!m_Files && !m_Library) {
    // Forgetting the path and the searched flag makes the call below look in the folder again.
    // Between retries that call returns at once.
    if (IsRetryDue()) {
      UnloadResourceDll(true);
      // The unload has just set the retry time to 0, which would make nearly every call due, so
      // the time is stored again.
      m_LastRetry = GetTickCount();
    }
    if (!FindLoadAndTestResourceFile(this)) {
      WCHAR path[MAX_PATH] = {};
      // Icon 1 is enough to treat the set as files, and it may come from the default folder, since
      // GetIconFileName falls back to it. Only when that fails too is another set configured for
      // this size.
      if (GetIconFileName(u"1", ScreenDpi().highRes, path, MAX_PATH) > 0) {
        m_Files = true;
      } else if (NimbovaOptionsIcons().AutoConfigure(NimbovaOptionsIcons().GetSizeIndex(this))) {
        LogMessage(u"Could not find configured icons - however found some temporary icons");
      } else {
        return false;
      }
    }
  }
  return true;
}

int CIconSet::GetIconFileName(LPCWSTR name, bool highResolution, LPWSTR path, int capacity) {
  if (!name || !path || capacity <= 0) return 0;
  const LPCWSTR vga = highResolution ? u"_vga" : u"";
  SharedString defaults;
  defaults.Format(u"%s\\default", DataPaths().m_IconPath.GetText());
  struct Candidate {
    LPCWSTR folder;
    LPCWSTR suffix;
    int size;
  };
  const int defaultSize = highResolution ? 64 : 32;
  // Candidates run from best to last resort. On a high-resolution screen a set of size 64 offers
  // "1_vga" as 64 pixels, then plain "1" as 32, then the default icons likewise. On other screens
  // the second and fourth entries have a null folder and are skipped.
  const Candidate candidates[] = {
      {GetFolder(), vga, m_Size},
      {highResolution ? GetFolder() : nullptr, u"", m_Size / 2},
      {defaults, vga, defaultSize},
      {highResolution ? defaults.GetText() : nullptr, u"", 32},
  };
  for (const Candidate& c : candidates) {
    // Comparing the pointers recognises the set's own entries. Without a folder they would give a
    // path such as "\1.PNG" in the root directory, so they are skipped and only the defaults
    // remain.
    if (!c.folder || (c.folder == GetFolder() && m_Folder.IsEmpty())) continue;
    for (LPCWSTR ext : {GetImageExtension(), static_cast<LPCWSTR>(u".BMP")}) {
      SharedString candidate;
      candidate.Format(u"%s\\%s%s%s", c.folder, name, c.suffix, ext);
      // An equal length is too long as well, because the terminating zero needs a place: a
      // capacity of 260 takes at most 259 characters. A shorter candidate may still fit, so the
      // loop goes on.
      if (candidate.GetLength() >= capacity) continue;
      if (FileExists(candidate)) {
        wcscpy(path, candidate.GetText());
        return c.size;
      }
    }
  }
  return 0;
}
