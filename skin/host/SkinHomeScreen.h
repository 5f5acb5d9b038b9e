// Where the home-screen item's build of the skin engine differs from the console's: the item
// draws a tab bar above its panel that skins switch and style (;DRAWTAB, ;NODRAWTAB, and a
// ;LOCATION object, which shows the location itself and so hides the tabs); its texts start in
// the home screen's text colour at the item's font size; its image objects take the icon size
// and the wind arrow from the item's options and draw maps from their small cached icons; its
// command buttons know the restart and rotation commands; and the user decides whether its skins
// may start programs. The item registers these hooks once; without them (the console) the engine
// behaves as ever.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"

class CSkinLayout;
class CWeatherForecast;
struct SkinTextStyle;

struct CSkinHomeScreenHooks {
  // A root layout was reset at the start of a parse.
  void (*rootReset)(CSkinLayout* root) = nullptr;
  // ;NODRAWTAB.
  void (*noTabBar)() = nullptr;
  // ;DRAWTAB: the block's lines are read through nextLine (false at the end of the file).
  void (*tabBarBlock)(CSkinLayout* layout, bool hiRes, const std::function<bool(std::u16string*)>& nextLine) = nullptr;
  // A ;LOCATION object was made.
  void (*locationObject)() = nullptr;
  // A root layout takes another skin file; called before the new name is stored.
  void (*rootSkinFileChanging)(CSkinLayout* root) = nullptr;
  // The text style every new object starts with, after the engine's defaults.
  void (*objectStyle)(SkinTextStyle* style) = nullptr;
  // The style a text-style line starts from, after the engine's defaults; a colour in the line
  // replaces what this sets.
  void (*styleLineDefaults)(SkinTextStyle* style) = nullptr;
  // The icon size of an image whose name carries no size word.
  int (*selectedIconSize)() = nullptr;
  // Whether a weather icon whose name says neither "WIND" nor "NOWIND" gets the wind arrow.
  bool (*windArrowOverlay)() = nullptr;
  // Maps: whether map n of the location counts for "#RADAR-n" (beside being enabled), and the
  // drawing of one into its square (false when nothing was drawn). Both or neither.
  bool (*mapCounts)(CWeatherForecast* location, int map) = nullptr;
  bool (*drawMap)(HDC dc, CWeatherForecast* location, int map, const RECT& square) = nullptr;
  // The view a tap on a drawn map opens in the console (the engine's own when negative).
  int mapsViewIndex = -1;
  // Command buttons also take ";RESTART" and the rotation commands.
  bool itemCommands = false;
  // Whether a skin's command may start a program now; null: always.
  bool (*programsAllowed)() = nullptr;
};

// The hooks stay registered for the life of the process (or of the library that set them).
void SetSkinHomeScreenHooks(const CSkinHomeScreenHooks* hooks);
[[nodiscard]] const CSkinHomeScreenHooks* SkinHomeScreenHooks();
// What the hooks say (without hooks: the console's answers).
[[nodiscard]] bool SkinKnowsItemCommands();
[[nodiscard]] bool SkinMayStartPrograms();
