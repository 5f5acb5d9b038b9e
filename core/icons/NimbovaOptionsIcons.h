// CNimbovaOptionsIcons: which registered icon set the user chose for each of the four icon sizes
// (small, normal, large, largest: 16, 32, 64 and 96 pixels at 96 DPI), and the four program-wide
// sets that serve those sizes. A size whose chosen set is missing is configured from the
// registered set sizes, or failing that from the built-in set names, so icons keep showing.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CIconSet;
class CSettingsFile;

#define NV_ICON_SIZE_COUNT 4
#define NV_ICON_SIZE_SMALL 0
#define NV_ICON_SIZE_NORMAL 1
#define NV_ICON_SIZE_LARGE 2
#define NV_ICON_SIZE_LARGEST 3

class CNimbovaOptionsIcons {
 public:
  CNimbovaOptionsIcons() = default;
  ~CNimbovaOptionsIcons() = default;
  CNimbovaOptionsIcons(const CNimbovaOptionsIcons&) = delete;
  CNimbovaOptionsIcons& operator=(const CNimbovaOptionsIcons&) = delete;

  // Reads SelectedIcons0 ... SelectedIcons3 and locates the four sets; always true.
  bool Load(CSettingsFile* source);
  // The whole record into a settings file (an export).
  void Export(CSettingsFile& file) const { Save(&file); }
  // The settings program's setter: keeps the name as the choice of the size (0 ... 3), stores
  // it alone at once (and so tells every program) and locates the size's set again. A null name
  // or another index changes nothing.
  void SetSelectedIcons(int index, LPCWSTR name);

  // 0 small, 2 large, 3 largest; any other index the normal set.
  static CIconSet* GetIconSet(int index);
  // 0 ... 3 for the four sets, 1 for any other set.
  static int GetSizeIndex(const CIconSet* set);
  // The name chosen for the size; null outside 0 ... 3.
  LPCWSTR GetSelectedName(int index) const;

  // Finds a registered set whose size is near the size's pixels on this screen and locates it
  // into the size's set.
  bool AutoConfigure(int index);
  // The first registered set (Icons\Sizes order) of a size between the bounds that the scratch
  // set can locate.
  bool FindIconSetBySize(CIconSet* scratch, int maximum, int minimum, SharedString* name);
  // Locates the size's set (0 ... 3, any other meaning small) by the registered name; nothing for
  // a null name.
  void SetSelectedSet(int index, LPCWSTR name);
  // True for one of the four sets when the name chosen for its size does not contain the name.
  bool IsTemporarySet(const CIconSet* set, LPCWSTR name) const;
  // Unloads the four sets' libraries (their paths kept), so they are loaded again when used.
  static void ResetIconSets();
  void Reset() { ResetIconSets(); }

  SharedString m_SelectedIcons[NV_ICON_SIZE_COUNT];
  // The settings program's variant: a fallback set found by Load is stored as the choice at
  // once (SetSelectedIcons), so the registry names a set the device has.
  bool m_StoreFallbackChoices = false;
  // Kept with the record; the core library does not use them.
  SharedString m_Reserved[NV_ICON_SIZE_COUNT];

 private:
  // Every value at once, over whatever is stored: only a settings file's export and the import
  // that replaces the whole configuration write a record whole (a writer of the registry names
  // the values it changed, see core/settings/OptionsPatch.h). SelectedIcons0 ... SelectedIcons3
  // (an empty choice as an empty text) to the settings file, or without one to the registry.
  friend void SaveAllOptions(CSettingsFile* file);
  void Save(CSettingsFile* file) const;
};

// The program's icon-set choices, made on first use.
CNimbovaOptionsIcons& NimbovaOptionsIcons();

// The four sets' temporary-icon checks, small to largest.
void CheckTemporaryIconSets();
// Whether the size has a set of its own rather than sharing the normal (or large) one.
bool HasDistinctIconSetForSize(int index);
// The registered folder of the set, or IconPath\<name> when it is not registered.
SharedString GetIconSetFolder(LPCWSTR name);
// The base pixel size (96 DPI) and the built-in fallback set name of a size index.
int GetIconBaseSize(int index);
LPCWSTR GetFallbackIconSetName(int index, bool highResolution);
