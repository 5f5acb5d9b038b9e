// CIconSet: one installable set of weather and moon icons. A set is a folder of image files named
// by icon number (1.PNG, 32.BMP, m4.PNG ...) or a resource library ("*.dll", a data bundle) in
// that folder whose pictures are numbered by icon (weather code n as 1000 + n, moon icon i as
// 1100 + i, 1001 doubling as the test picture). Sets are registered by name under the product
// key's "Icons" (folder), "Icons\Sizes" (pixel size) and "Icons\TGA" (image type) keys; the
// updater's icon search finds and registers them.
//
// A set whose registered icons are missing (a storage card taken out) stands in with other
// icons for its size and marks itself temporary; it goes back to its own icons once they are
// there again. Each set has its own lock around its library and its drawing: another program
// may make this one let go of its library ("Nimbova Unload DLL Resources") at any time.
#pragma once

#include "core/signalling/UpdaterProtocol.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"

class CSpeedValue;

#define NV_ICONS_KEY u"SOFTWARE\\Quelmor\\Nimbova\\Icons"
#define NV_ICONS_SIZES_KEY NV_ICONS_KEY u"\\Sizes"
#define NV_ICONS_TYPES_KEY NV_ICONS_KEY u"\\TGA"

// Resource numbers in a set's library.
#define NV_ICON_RESOURCE_WEATHER 1000
#define NV_ICON_RESOURCE_MOON 1100
#define NV_ICON_RESOURCE_TEST 1001

// The named event that keeps a second icon search from starting while one runs.
#define NV_ICON_SEARCH_EVENT NV_UPDATER_ICON_SEARCH_MARKER

class CIconSet {
 public:
  CIconSet();
  ~CIconSet();
  CIconSet(const CIconSet&) = delete;
  CIconSet& operator=(const CIconSet&) = delete;

  // No folder, type PNG, size 1, not located, the library unloaded and its path forgotten.
  void Reset();
  // Finds the set registered under the name. With allowSearch, a set that is not registered
  // (or has size 0) makes the updater search the icon folder, at most once a minute per program.
  bool Locate(LPCWSTR name, bool allowSearch);
  // Takes what locating the other set by the name found (its folder, size, type, files or
  // library) as if this set had been located by the name itself, without looking for the files
  // again; the other set is left reset. For a scratch set that tried a name first.
  void TakeLocated(CIconSet* other, LPCWSTR name);
  // The set's registered folder (when asked), size and type; true when any of them was found.
  bool ReadRegistry(LPCWSTR name, SharedString* folder, int* size);

  bool LoadResourceDll(LPCWSTR path);
  void UnloadResourceDll(bool forgetPath);

  // Goes back to the selected set when it has come back, or finds icons to stand in while it is
  // missing. False when the set has no icons at all.
  bool CheckTemporaryIcons();
  // Whether 15 seconds have passed since the last retry / temporary check (a tick count that
  // went backwards counts as due); a due check remembers the time.
  bool IsRetryDue();
  bool IsTemporaryCheckDue();

  LPCWSTR GetFolder() const { return m_Folder.GetText(); }
  void SetFolder(LPCWSTR folder) { m_Folder.Set(folder); }
  int GetSize() const { return m_Size; }
  int GetImageType() const { return m_ImageType; }
  LPCWSTR GetImageExtension() const;
  bool IsLocated() const { return m_Located; }
  bool IsTemporary() const { return m_Temporary; }
  bool HasLibrary() const { return m_Library != nullptr; }
  // The loaded library, for reading its pictures in a program that never unloads it meanwhile.
  HMODULE GetLibrary() const { return m_Library; }
  bool UsesFiles() const { return m_Files; }
  // Equal size and type, and this set's folder contains the other's.
  bool IsSameSet(const CIconSet& other) const;

  // The file of the named picture (a number or a name such as "wind_arrow_1") in the set, with
  // "_vga" on high-resolution screens, else in the default icons; the pixel size of the file
  // found, or 0 when none exists. The path is only written when it fits.
  int GetIconFileName(LPCWSTR name, bool highResolution, LPWSTR path, int capacity);

  // The weather icon of the code (weather true) or the moon icon of the date, centred on the
  // point; with the wind, its arrow on top. A negative weather code (no condition) draws
  // nothing. True when something was drawn.
  bool DrawIcon(HDC dc, POINT point, int code, bool day, bool weather, const SYSTEMTIME* date,
                bool withWind, int windDirection, const CSpeedValue* windSpeed);
  // The same placed in the box by the anchor flags (NV_ANCHOR_*).
  bool DrawWeatherIcon(HDC dc, int left, int top, int right, int bottom, int flags, int code,
                       bool day, bool weather, const SYSTEMTIME* date, bool withWind,
                       int windDirection, const CSpeedValue* windSpeed);

  // Lock-holding helpers of the library's search and test.
  friend bool FindLoadAndTestResourceFile(CIconSet* set);
  friend bool TestResourceFile(CIconSet* set);

 private:
  // The library picture of the resource number drawn centred on the point; its size in *size.
  bool DrawFromLibrary(HDC dc, POINT point, int resource, SIZE* size);
  bool DrawIconFile(HDC dc, POINT point, int code, bool day);
  bool DrawWeatherFiles(HDC dc, POINT point, int code, bool day, bool box);
  bool DrawPicture(HDC dc, POINT point, int code, bool day, bool weather, const SYSTEMTIME* date,
                   bool box);
  void LocateFiles(LPCWSTR name);
  bool IsDue(DWORD* last);

  SharedString m_Folder;
  int m_ImageType;
  int m_Size;
  bool m_Located;
  DWORD m_LastRetry;
  SharedString m_LibraryPath;
  HMODULE m_Library;
  bool m_Files;
  bool m_Temporary;
  DWORD m_LastTemporaryCheck;
  CRITICAL_SECTION m_Lock;
  bool m_LibrarySearched;
};

// Searches the set's folder for its library ("*.dll"), loads and tests it; true when a tested
// library is loaded. A set of files, or a folder searched before, gives false.
bool FindLoadAndTestResourceFile(CIconSet* set);
// Whether the loaded library has the test picture; takes the set's type and size from it.
bool TestResourceFile(CIconSet* set);
// Starts the updater's icon search for the folder ("/installiconsquietly" and the folder).
void StartIconSearch(CIconSet* set, LPCWSTR folder);
