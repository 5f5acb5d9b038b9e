// The home-screen item's part in reading and drawing skins: a skin's ;DRAWTAB block styles the
// item's tab bar, ;NODRAWTAB and a ;LOCATION object hide it, and every parse of the root layout
// (and every other skin file) starts from the tab bar's defaults; texts start in the home
// screen's text colour at the item's font size; image objects take the item's icon size and
// wind-arrow choice and draw the maps shown on the home screen from their cached icons. The
// tab-bar settings go into the item's options record.
#pragma once

#include <functional>
#include <string>

class CSkinLayout;

// Registers the item's hooks with the skin engine (once is enough; again does no harm).
void InstallTodaySkinDirectives();
// Reads a ;DRAWTAB block through nextLine into the item's options record.
void ReadTodayTabBarBlock(CSkinLayout* layout, bool hiRes, const std::function<bool(std::u16string*)>& nextLine);
