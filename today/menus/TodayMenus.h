// The home-screen item's one popup menu, opened by a tap-and-hold on the item, a tap on the
// status icon or a touch area that asks for it: how the item looks (skin, icon size, extras),
// which location it shows or whether it rotates, the console, the alerts, the settings program,
// the about screen, and the console's refresh and online menus. It is built afresh each time it
// opens so its marks always follow the options and the location list as they are now.
#pragma once

#include "core/text/SharedString.h"
#include "nvtexts/TextNames.h"
#include "platform/base/types.h"
#include "platform/menu/menu.h"

class CWeatherForecast;

namespace today {

// The item window's timer that keeps a second menu from opening within 200 ms of the first.
inline constexpr UINT_PTR kPopupGuardTimer = 128;
inline constexpr UINT kPopupGuardMs = 200;

// Command numbers of the item's own menu items.
inline constexpr UINT kCmdLocationFirst = 29000;
inline constexpr UINT kCmdLocationLast = 29500;
inline constexpr UINT kCmdAutoRotate = kTextRotateLocations;
inline constexpr UINT kCmdOpenConsole = kTextOpenSkyloom;
inline constexpr UINT kCmdAbout = kTextAboutTodayItem;
inline constexpr UINT kCmdAboutToo = kTextAbout;
inline constexpr UINT kMenuLocations = kTextLocationsItem;
inline constexpr UINT kCmdSettingsProgram = kTextAddLocation;
inline constexpr UINT kCmdIconSize3 = kTextSizeLargest;
inline constexpr UINT kCmdIconSize0 = kTextSizeSmall;
inline constexpr UINT kMenuDisplay = kTextDisplayMenu;
inline constexpr UINT kMenuIconSizes = kTextIconSize;
inline constexpr UINT kCmdSettingsButton = kTextShowSettingsButton;
inline constexpr UINT kCmdLastUpdateTime = kTextShowLastUpdateTime;
inline constexpr UINT kCmdIconsBelow = kTextIconsBelowWeather;
inline constexpr UINT kCmdWindArrowOverlay = kTextWindArrowOverWeather;
inline constexpr UINT kCmdOwnSkin = kTextOwnSkinLocation;
inline constexpr UINT kCmdShownMapRefresh = kTextMapHomeScreen;
inline constexpr UINT kMenuSkins = kTextSkins;
inline constexpr UINT kCmdSkinFirst = 34500;
inline constexpr UINT kCmdSkinLast = 45998;
inline constexpr UINT kCmdAddFromGps = kTextAddLocationGpsPosition;
inline constexpr UINT kCmdGpsOption = kTextFollowGpsPosition;
inline constexpr UINT kCmdAddFromIp = kTextAddLocationNetwork;
inline constexpr UINT kCmdAlerts = kTextShowAlerts;

// Creates and fills the popup menu (under the location list lock); null when it cannot be made.
[[nodiscard]] HMENU BuildPopupMenu();
// Opens the menu at a client point of the item window, unless one was opened within 200 ms; the
// chosen command arrives as WM_COMMAND at the item window.
void ShowPopupMenu(int x, int y);
// The item window's guard timer fired: menus may open again.
void OnPopupGuardTimer();
// Whether 200 ms have not yet passed on the item's clock since the last menu closed; a guard
// found run out ends here, its timer's message still queued or not.
[[nodiscard]] bool IsPopupGuardRunning();
// The display sub-menu (skins, icon sizes, the item's extras) for the location (may be null).
void BuildDisplayMenu(HMENU menu, CWeatherForecast* location);
// The locations with the rotation item, adding a location and the GPS items; into a new
// sub-menu under item 30233 when asSubMenu.
void BuildTodayLocationsMenu(HMENU menu, int selected, bool withRotation, bool asSubMenu);
// The console's refresh sub-menu with the refresh of the map shown on the home screen.
void BuildTodayRefreshMenu(HMENU menu, int location);

// The two scans of the skins folder the skins menu shows: "Skins\47001" of the installation
// first, then "Skins" without it, separated when both add items. With a menu the items go into
// it (command 34500 + a counter shared by both scans) and the number added comes back; without,
// *path receives the file of entry `target` (empty when there is none).
int ScanSkins(HMENU menu, int target, SharedString* path);

}  // namespace today
