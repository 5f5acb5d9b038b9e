// The icon set of each size: the user's choice, the automatic choice by registered pixel size
// when that set is missing, and the built-in names as the last resort.
#include "core/icons/NimbovaOptionsIcons.h"

#include <algorithm>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/log/DebugLog.h"
#include "core/settings/OptionsPatch.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"

namespace {

// The sets free their libraries when they end at exit, so the resource layer's table of loaded
// libraries (made on its first use) must outlive them: reaching it once before they are made
// makes it older.
struct CIconLibraryTableFirst {
  CIconLibraryTableFirst() {
    FreeLibrary(nullptr);
    // Clears whatever error code the call with the null handle left behind.
    SetLastError(0);
  }
} g_IconLibraryTableFirst;

}  // namespace

// The four sets are made before the options that point at them and go after them.
static CIconSet g_IconSets[NV_ICON_SIZE_COUNT];
CNimbovaOptionsIcons& NimbovaOptionsIcons() {
  static CNimbovaOptionsIcons instance;
  return instance;
}

namespace {

const int kBaseSize[NV_ICON_SIZE_COUNT] = {16, 32, 64, 96};
const LPCWSTR kSizeWord[NV_ICON_SIZE_COUNT] = {u"small", u"normal", u"large", u"largest"};
// At high resolution the small and normal sizes each move up one set; the two larger sizes use VGA
// in both lists.
const LPCWSTR kFallbackQvga[NV_ICON_SIZE_COUNT] = {u"Tiny", u"Default", u"VGA", u"VGA"};
const LPCWSTR kFallbackHighRes[NV_ICON_SIZE_COUNT] = {u"Default", u"VGA", u"VGA", u"VGA"};
// How many times AutoConfigure widens its range of sizes before it gives up.
const int kWindows = 10;
const int kSmallestSize = 16;

// Adding 48, half of 96, rounds to the nearest pixel: 32 at 131 DPI gives 4240 / 96 = 44. With a
// base of 0 the value comes back unscaled.
int ScaleWithDpi(int value) {
  if (ScreenDpi().base == 0) return value;
  return (value * ScreenDpi().x + 48) / 96;
}

bool IsSizeIndex(int index) { return index >= 0 && index < NV_ICON_SIZE_COUNT; }

}  // namespace

int GetIconBaseSize(int index) { return IsSizeIndex(index) ? kBaseSize[index] : kBaseSize[1]; }

LPCWSTR GetFallbackIconSetName(int index, bool highResolution) {
  if (!IsSizeIndex(index)) index = NV_ICON_SIZE_NORMAL;
  return highResolution ? kFallbackHighRes[index] : kFallbackQvga[index];
}

// Never null: a stray index falls back to the normal set, and the sets last as long as the
// program.
CIconSet* CNimbovaOptionsIcons::GetIconSet(int index) {
  if (index == NV_ICON_SIZE_SMALL || index == NV_ICON_SIZE_LARGE || index == NV_ICON_SIZE_LARGEST) {
    return &g_IconSets[index];
  }
  return &g_IconSets[NV_ICON_SIZE_NORMAL];
}

// Compares addresses, not names or folders, so a scratch set counts as normal even when it holds
// the same icons.
int CNimbovaOptionsIcons::GetSizeIndex(const CIconSet* set) {
  for (int i = 0; i < NV_ICON_SIZE_COUNT; ++i) {
    if (set == &g_IconSets[i]) return i;
  }
  return NV_ICON_SIZE_NORMAL;
}

LPCWSTR CNimbovaOptionsIcons::GetSelectedName(int index) const {
  return IsSizeIndex(index) ? m_SelectedIcons[index].GetText() : nullptr;
}

// The screen's DPI must be known first, because both the automatic choice and the fallback names
// depend on it. All four names are read before the first set is located; each size then tries the
// chosen name, a registered set of fitting size and the built-in name, in that order.
bool CNimbovaOptionsIcons::Load(CSettingsFile* source) {
  DetectScreenDpi();
  ResetIconSets();
  for (int i = 0; i < NV_ICON_SIZE_COUNT; ++i) {
    WCHAR name[32];
    swprintf(name, 32, u"%s%d", u"SelectedIcons", i);
    std::u16string value;
    // A value that cannot be read leaves the earlier choice standing.
    if (RegReadUserString(source, NV_REGISTRY_KEY, name, &value))
      m_SelectedIcons[i].Set(value.c_str());
  }
  for (int i = 0; i < NV_ICON_SIZE_COUNT; ++i) {
    CIconSet* set = GetIconSet(i);
    // A copy: locating may look the names up again meanwhile.
    const SharedString selected = m_SelectedIcons[i];
    if (set->Locate(selected, false)) continue;
    LogMessage(u"CNimbovaOptionsIcons::Load - auto configuring %s icons", kSizeWord[i]);
    // When no registered size fits, the chosen name gets a second try before the built-in one.
    if (AutoConfigure(i) || set->Locate(selected, false)) continue;
    LogMessage(u"CNimbovaOptionsIcons::Load - auto configure failed for %s icons", kSizeWord[i]);
    const LPCWSTR fallback = GetFallbackIconSetName(i, ScreenDpi().highRes);
    // The fallback is tried on a scratch set, so one that cannot be located changes neither the
    // choice nor the size's set.
    CIconSet scratch;
    if (!scratch.Locate(fallback, true)) continue;
    // Storing replaces the user's choice. The other branch only points the set at the fallback and
    // leaves m_SelectedIcons alone, so the missing set's name survives and is tried again at the
    // next load.
    if (m_StoreFallbackChoices)
      SetSelectedIcons(i, fallback);
    else
      SetSelectedSet(i, fallback);
  }
  return true;
}

void CNimbovaOptionsIcons::Save(CSettingsFile* file) const {
  for (int i = 0; i < NV_ICON_SIZE_COUNT; ++i) {
    WCHAR name[32];
    swprintf(name, 32, u"%s%d", u"SelectedIcons", i);
    LPCWSTR text = m_SelectedIcons[i].GetText();
    (void)WriteSettingString(file, NV_REGISTRY_KEY, name, text ? text : u"");
  }
}

void CNimbovaOptionsIcons::SetSelectedIcons(int index, LPCWSTR name) {
  if (!name || !IsSizeIndex(index)) return;
  m_SelectedIcons[index].Set(name);
  WCHAR valueName[32];
  swprintf(valueName, 32, u"%s%d", u"SelectedIcons", index);
  COptionsPatch patch;
  patch.Text(NV_REGISTRY_KEY, valueName, name);
  (void)StoreOptionsPatch(patch);
  // The set is located again even if storing the choice failed, so this program shows the new
  // icons either way.
  SetSelectedSet(index, name);
}

// Tries the exact scaled size first, then widens the range, twice as fast downwards as upwards.
// For the normal size at 96 DPI the ranges are 32 to 32, 24 to 36 and 16 to 40; after that the
// lower bound stays at 16 while the upper one climbs to 68.
bool CNimbovaOptionsIcons::AutoConfigure(int index) {
  const int base = GetIconBaseSize(index);
  const int b = ScaleWithDpi(base);
  const int up = ScaleWithDpi(4);
  const int down = ScaleWithDpi(8);
  for (int i = 0; i < kWindows; ++i) {
    const int maximum = b + i * up;
    const int minimum = std::max(b - i * down, kSmallestSize);
    CIconSet scratch;
    SharedString name;
    if (FindIconSetBySize(&scratch, maximum, minimum, &name)) {
      // The scratch set has just found the files: they are not looked for a second time.
      CIconSet* set = GetIconSet(index);
      set->TakeLocated(&scratch, name);
      return set->IsLocated();
    }
  }
  return false;
}

// Each value under the sizes key is a set's name with its pixel size as a DWORD. The first one
// that fits wins, not the nearest, so closeness comes from the caller starting with a narrow
// range. On success the scratch set holds the located files, ready for TakeLocated.
bool CNimbovaOptionsIcons::FindIconSetBySize(CIconSet* scratch, int maximum, int minimum,
                                             SharedString* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, NV_ICONS_SIZES_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  bool found = false;
  for (DWORD index = 0; !found; ++index) {
    WCHAR valueName[256];
    DWORD nameLength = 256;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG r = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                 reinterpret_cast<BYTE*>(&value), &size);
    // An oversized name or value is skipped; the loop's own step moves on to the next entry.
    if (r == ERROR_MORE_DATA) continue;
    if (r != ERROR_SUCCESS) break;
    // Anything but a whole DWORD is not a usable size.
    if (type != REG_DWORD || size != sizeof value) continue;
    // Both bounds are inclusive.
    if ((int)value < minimum || (int)value > maximum) continue;
    // A fitting size is not enough: a set that cannot be located is passed over and the search
    // goes on.
    if (scratch->Locate(valueName, false)) {
      name->Set(valueName);
      found = true;
    }
  }
  RegCloseKey(key);
  return found;
}

void CNimbovaOptionsIcons::SetSelectedSet(int index, LPCWSTR name) {
  if (!name) return;
  if (index != NV_ICON_SIZE_NORMAL && index != NV_ICON_SIZE_LARGE &&
      index != NV_ICON_SIZE_LARGEST) {
    // Must come before GetIconSet, which would send a stray index to the normal set instead of the
    // small one.
    index = NV_ICON_SIZE_SMALL;
  }
  CIconSet* set = GetIconSet(index);
  set->Reset();
  // Sets are registered by name, so the name (not its folder) finds the set again.
  const SharedString copy(name);
  set->Locate(copy, false);
}

// Looks for the name anywhere inside the chosen one, case included: with "MyVGA" chosen, "VGA" is
// not temporary. A set outside the four gives false.
bool CNimbovaOptionsIcons::IsTemporarySet(const CIconSet* set, LPCWSTR name) const {
  if (!name) return false;
  for (int i = 0; i < NV_ICON_SIZE_COUNT; ++i) {
    if (set == &g_IconSets[i]) return wcsstr(m_SelectedIcons[i].GetText(), name) == nullptr;
  }
  return false;
}

void CNimbovaOptionsIcons::ResetIconSets() {
  for (CIconSet& set : g_IconSets) set.UnloadResourceDll(false);
}

void CheckTemporaryIconSets() {
  for (int i = 0; i < NV_ICON_SIZE_COUNT; ++i) {
    CNimbovaOptionsIcons::GetIconSet(i)->CheckTemporaryIcons();
  }
}

// Small and large are compared with normal alone, while largest must differ from both normal and
// large. Normal itself, like an unknown index, counts as distinct.
bool HasDistinctIconSetForSize(int index) {
  CIconSet* normal = CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_NORMAL);
  CIconSet* large = CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_LARGE);
  switch (index) {
    case NV_ICON_SIZE_SMALL:
      return !CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_SMALL)->IsSameSet(*normal);
    case NV_ICON_SIZE_LARGE:
      return !large->IsSameSet(*normal);
    case NV_ICON_SIZE_LARGEST: {
      CIconSet* largest = CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_LARGEST);
      if (largest->IsSameSet(*normal)) return false;
      return !largest->IsSameSet(*large);
    }
    default:
      return true;
  }
}

// Unlike GetIconSetFolderFromRegistry, this gives a path for an unregistered name too. It does not
// check that the folder exists.
SharedString GetIconSetFolder(LPCWSTR name) {
  SharedString folder;
  std::u16string registered;
  if (name && RegReadString(HKEY_CURRENT_USER, NV_ICONS_KEY, name, &registered)) {
    folder.Set(registered.c_str());
  } else {
    folder.Format(u"%s\\%s", DataPaths().m_IconPath.GetText(), name ? name : u"");
  }
  return folder;
}
