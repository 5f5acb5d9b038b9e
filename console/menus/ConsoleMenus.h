// The console's main menu and its sub-menus. The menu is built afresh each time it opens, so its
// check marks and grey items always follow the options and the location list as they are now;
// no menu state is kept between two openings.
#pragma once

#include "core/menus/RefreshMenus.h"
#include "platform/base/types.h"
#include "platform/menu/menu.h"

// Command ids of the generated items.
#define NV_MENU_LOCATION_FIRST 29000
#define NV_MENU_LOCATION_LAST 29500
#define NV_MENU_STATION_FIRST 29600
#define NV_MENU_STATION_LAST 29700
#define NV_MENU_VIEW_FIRST 34160

// Fills the menu: the current view's items first, then the console's. False only without a menu.
bool BuildMainMenu(HMENU menu);
bool BuildViewsMenu(HMENU menu);
// With asSubMenu, a new sub-menu under item 30233 of the menu receives the items.
bool BuildLocationsMenu(HMENU menu, int checkedIndex, bool asSubMenu);
bool BuildICAOStationMenu(HMENU menu, int locationIndex, int checkedIndex);
bool BuildOptionsMenu(HMENU menu);

