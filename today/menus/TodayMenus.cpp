/*
 * Builds the popup menu anew for each opening, runs it at a point of the item window and destroys
 * it when it closes. BuildPopupMenu holds the options' lock and the list's throughout, and the
 * builders it calls lock again on the same thread, so both locks have to allow re-entry. A
 * sub-menu that was attached belongs to its parent and goes with it; one that could not be
 * attached is destroyed on the spot. ScanSkins both fills the skins menu and later turns a chosen
 * command back into a file. After closing, a short guard refuses the next opening.
 */
#include "today/menus/TodayMenus.h"

#include <atomic>
#include <string>

#include "core/menus/RefreshMenus.h"
#include "core/menus/MenuItems.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/MenuHelpers.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/GPSOptions.h"
#include "core/signalling/Verify.h"
#include "core/text/TextBasics.h"
#include "nvtexts/TextNames.h"
#include "platform/window/window.h"
#include "skin/layout/SkinLayout.h"
#include "today/list/TodayLocationList.h"
#include "today/locations/TodayLocationExtras.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"

namespace today {

namespace {

using consolemenu::AppendMenuText;
using consolemenu::Separator;

constexpr UINT kMenuRefresh = kTextMenuRefresh;
constexpr UINT kMenuOnline = kTextOnline;
constexpr UINT kMenuSelectedRefresh = kTextSelectedLocation;
constexpr UINT kCmdSettings = kTextSettings;
constexpr UINT kCmdRefreshHistorical = kTextRefreshHistory;
constexpr DWORD kGpsReceiver = 0x2;
constexpr DWORD kGpsOption = 0x100;
// Icon sizes 0 to 3.
const UINT kIconSizeItems[] = {kTextSizeSmall, kTextSizeMedium, kTextSizeLarge, kTextSizeLargest};

std::atomic<bool> g_PopupGuard{false};
// When the guard started, on the item's clock. The guard's end is judged by it too: a hold waits
// out its time in a loop of its own, which leaves the guard timer's message queued, and a menu
// asked for well after 200 ms must not be refused for a message not yet dispatched.
std::atomic<DWORD> g_PopupGuardStart{0};

// A new sub-menu under the string's item of the menu; null (and nothing added) on failure.
HMENU AddSubMenu(HMENU menu, UINT stringId) {
  // The sub-menu is attached while still empty. Callers fill it through the returned handle and
  // must not destroy it, as the parent does that.
  HMENU sub = CreatePopupMenu();
  if (!sub) return nullptr;
  if (!AppendLocalizedMenuItem(stringId, menu, false, false, sub, 0)) {
    DestroyMenu(sub);
    return nullptr;
  }
  return sub;
}

// The layout's current skin file, lower-cased as the folder scan compares it.
std::u16string CurrentSkin() {
  auto options = TodayItem().options.Lock();
  const CSkinLayout* layout = options->SkinLayout();
  // The name is copied while the options are locked, so the result stays usable after the layout
  // changes.
  return layout ? LowerCase(layout->GetName()) : std::u16string();
}

void AddSkinsMenu(HMENU display) {
  HMENU skins = CreatePopupMenu();
  if (!skins) return;
  // Filled before it is attached, because only the scan tells whether there is any skin; with
  // none, the display menu gets no skins item.
  if (ScanSkins(skins, -1, nullptr) == 0 || !AppendLocalizedMenuItem(kMenuSkins, display, false, false, skins, 0)) {
    DestroyMenu(skins);
  }
}

void AddIconSizeMenu(HMENU display) {
  auto options = TodayItem().options.Lock();
  const CSkinLayout* layout = options->SkinLayout();
  if (!layout || !layout->OffersSizeChoice()) return;
  HMENU sizes = AddSubMenu(display, kMenuIconSizes);
  if (!sizes) return;
  for (int size = 0; size < 4; ++size) {
    if (HasDistinctIconSetForSize(size)) {
      // OnCommand gets the size back as kCmdIconSize0 minus the command, so the ids in
      // kIconSizeItems have to fall by one as the size rises. A size without icons of its own is
      // left out without shifting the others.
      AppendMenuText(sizes, kIconSizeItems[size], options->SelectedIcons == size);
    }
  }
}

bool HasAlert(int location) {
  CWeatherForecast* place = GetLocation(location);
  return place && consolemenu::LocationHasAlerts(place);
}

// The position of the item with the id in the menu; -1 when it has none.
int PositionOf(HMENU menu, UINT id) {
  // Looks at the menu's direct items and does not descend; an item that opens a sub-menu is passed
  // over.
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    if (!GetSubMenu(menu, i) && GetMenuItemID(menu, i) == id) return i;
  }
  return -1;
}

}  // namespace

int ScanSkins(HMENU menu, int target, SharedString* path) {
  std::u16string selected = CurrentSkin();
  selected.resize(selected.size() + 1);
  SharedString own;
  own.Format(u"%s\\%s", u"Skins", u"47001");
  // The counter runs on from the first scan to the second, so numbers stay unique. With 3 skins in
  // the first folder and 2 in the second, the commands are 34500 to 34502 and 34503 to 34504;
  // choosing 34503 asks for target 3, the first file of the second folder. Both uses must
  // therefore scan in the same order.
  int counter = 0;
  int first = 0;
  int second = 0;
  (void)FillMenuFromFolder(menu, own.GetText(), u"nvc", u"vnl", selected.data(), nullptr, nullptr, &counter, &first,
                           target, path);
  (void)FillMenuFromFolder(menu, u"Skins", u"nvc", u"vnl", selected.data(), nullptr, u"47001", &counter, &second,
                           target, path);
  // Placed after both scans, when it is known that both added items. The position counts from the
  // top of the menu, so the menu must come in empty. The separator is not part of the returned
  // number.
  if (menu && first > 0 && second > 0) InsertMenuW(menu, (UINT)first, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  return first + second;
}

void BuildDisplayMenu(HMENU menu, CWeatherForecast* location) {
  NV_VERIFY(menu != nullptr);
  HMENU display = AddSubMenu(menu, kMenuDisplay);
  if (!display) return;
  AddSkinsMenu(display);
  AddIconSizeMenu(display);
  Separator(display);
  auto options = TodayItem().options.Lock();
  if (location) {
    // The extras are kept by index, so the record is looked up by its pointer. If it is not in the
    // list, -1 yields an empty skin and the item is unmarked.
    int index = -1;
    for (int i = 0, n = GetLocationCount(); i < n; ++i) {
      if (GetLocation(i) == location) index = i;
    }
    AppendMenuText(display, kCmdOwnSkin, !TodayLocationSkin(index).empty());
  }
  const CSkinLayout* layout = options->SkinLayout();
  if (layout && !layout->HasSettingsButton()) AppendMenuText(display, kCmdSettingsButton, options->DisplaySettingsButton);
  AppendMenuText(display, kCmdIconsBelow, options->DisplayIconIconsBelow);
  AppendMenuText(display, kCmdWindArrowOverlay, options->DisplayWindArrowWeatherIconOverlay);
  AppendMenuText(display, kCmdLastUpdateTime, options->DisplayLastUpdateTime);
}

void BuildTodayLocationsMenu(HMENU menu, int selected, bool withRotation, bool asSubMenu) {
  NV_VERIFY(menu != nullptr);
  HMENU target = asSubMenu ? AddSubMenu(menu, kMenuLocations) : menu;
  if (!target) return;
  bool rotating = false;
  DWORD gps = 0;
  {
    // The two values are copied and this lock released before the list is locked below.
    auto options = TodayItem().options.Lock();
    rotating = options->AutoRotateCities;
    gps = options->Gps().m_GPSOptions;
  }
  CLocationListLock lock;
  int home = GetHomeCityIndex();
  int enabled = 0;
  // The command carries the list index, not the place in the menu: with locations 0 and 2 enabled
  // and 1 not, the items are 29000 and 29002, and SelectFromMenu subtracts 29000 again. The range
  // ends the loop after index 500.
  for (int i = 0, n = GetLocationCount(); i < n && kCmdLocationFirst + (UINT)i <= kCmdLocationLast; ++i) {
    CWeatherForecast* place = GetLocation(i);
    // The home location is listed even when disabled, and counts towards the two that the rotation
    // item needs.
    if (!place || place->m_CityCode.IsEmpty() || !(i == home || place->IsEnabled())) continue;
    ++enabled;
    const SharedString& name = place->m_CityName.IsEmpty() ? place->m_CityCode : place->m_CityName;
    SharedString text;
    text.Format(i == home ? u"[%s]" : u"%s", name.GetText());
    // While rotating, no location is marked; the rotation item carries the mark instead.
    UINT flags = MF_STRING | (i == selected && !rotating ? MF_CHECKED : 0);
    AppendMenuW(target, flags, kCmdLocationFirst + (UINT)i, text.GetText());
  }
  if (withRotation && enabled > 1) {
    Separator(target);
    AppendMenuText(target, kCmdAutoRotate, rotating);
  }
  Separator(target);
  AppendMenuText(target, kCmdSettingsProgram);
  if (gps & kGpsReceiver) {
    AppendMenuText(target, kCmdAddFromGps);
    AppendMenuText(target, kCmdGpsOption, (gps & kGpsOption) != 0);
  }
  AppendMenuText(target, kCmdAddFromIp);
}

void BuildTodayRefreshMenu(HMENU menu, int location) {
  NV_VERIFY(menu != nullptr);
  HMENU refresh = CreatePopupMenu();
  if (!refresh) return;
  BuildRefreshMenu(refresh, location);
  if (!AppendLocalizedMenuItem(kMenuRefresh, menu, false, false, refresh, 0)) {
    DestroyMenu(refresh);
    return;
  }
  CWeatherForecast* place = GetLocation(location);
  // The extra item needs an enabled location with at least one map shown on the home screen;
  // otherwise the refresh menu stays as built.
  if (!place || !place->IsEnabled() || TodayMapsShown(location) < 1) return;
  // The selected location's sub-menu is the refresh menu's first.
  for (int i = 0, n = GetMenuItemCount(refresh); i < n; ++i) {
    HMENU selectedLocation = GetSubMenu(refresh, i);
    if (!selectedLocation) continue;
    // The new item goes directly below the history refresh: found at position 2, it is inserted at
    // 3. Without that item nothing is added.
    int after = PositionOf(selectedLocation, kCmdRefreshHistorical);
    if (after >= 0) {
      SharedString text = LoadLanguageString(kCmdShownMapRefresh, u"");
      InsertMenuW(selectedLocation, (UINT)after + 1, MF_BYPOSITION | MF_STRING, kCmdShownMapRefresh, text.GetText());
    }
    break;
  }
}

// Null means the top menu itself could not be created; a sub-menu that fails is merely absent. The
// caller destroys the result.
HMENU BuildPopupMenu() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  // The display menu reads the options: their lock comes before the list's.
  [[maybe_unused]] auto options = TodayItem().options.Lock();
  CLocationListLock lock;
  int selected = GetCurrentSelectedCity();
  BuildDisplayMenu(menu, GetLocation(selected));
  BuildTodayLocationsMenu(menu, selected, true, true);
  Separator(menu);
  AppendMenuText(menu, kCmdOpenConsole);
  if (HasAlert(selected)) AppendMenuText(menu, kCmdAlerts);
  Separator(menu);
  BuildTodayRefreshMenu(menu, selected);
  HMENU online = CreatePopupMenu();
  if (online) {
    BuildOnlineMenu(online);
    if (!AppendLocalizedMenuItem(kMenuOnline, menu, false, false, online, 0)) DestroyMenu(online);
  }
  Separator(menu);
  AppendMenuText(menu, kCmdSettings);
  AppendMenuText(menu, kCmdAboutToo);
  return menu;
}

bool IsPopupGuardRunning() {
  if (!g_PopupGuard) return false;
  // At 199 ms the guard still refuses; at 200 it is ended here, flag and timer together.
  if (ItemTicks() - g_PopupGuardStart < kPopupGuardMs) return true;
  OnPopupGuardTimer();
  return false;
}

void OnPopupGuardTimer() {
  g_PopupGuard = false;
  // A window timer repeats until it is killed, so this makes it fire once per guard.
  if (HWND item = TodayItem().windows.item) KillTimer(item, kPopupGuardTimer);
}

void ShowPopupMenu(int x, int y) {
  if (IsPopupGuardRunning()) return;
  HWND item = TodayItem().windows.item;
  if (HMENU menu = BuildPopupMenu()) {
    POINT at{x, y};
    if (item) ClientToScreen(item, &at);
    // Returns once the menu has closed, so the guard below counts from the closing and not from
    // the opening.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, item, nullptr);
    DestroyMenu(menu);
  }
  // The start is stored before the flag is raised: IsPopupGuardRunning reads the flag first, and
  // with an old start it would end the new guard at once.
  g_PopupGuardStart = ItemTicks();
  g_PopupGuard = true;
  if (item) SetTimer(item, kPopupGuardTimer, kPopupGuardMs, nullptr);
}

}  // namespace today
