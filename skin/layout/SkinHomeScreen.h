// Where the home-screen item's build of the skin engine differs from the console's: the item
// draws a tab bar above its panel that skins switch and style (;DRAWTAB, ;NODRAWTAB, and a
// ;LOCATION object, which shows the location itself and so hides the tabs); its command buttons
// know the restart and rotation commands; and the user decides whether its skins may start
// programs. The item registers these hooks once; without them (the console) the engine behaves
// as ever.
#pragma once

#include <functional>
#include <string>

class CSkinLayout;

struct CSkinHomeScreenHooks {
  // A root layout was reset at the start of a parse.
  void (*rootReset)(CSkinLayout* root) = nullptr;
  // ;NODRAWTAB.
  void (*noTabBar)() = nullptr;
  // ;DRAWTAB: the block's lines are read through nextLine (false at the end of the file).
  void (*tabBarBlock)(CSkinLayout* layout, bool hiRes, const std::function<bool(std::u16string*)>& nextLine) = nullptr;
  // A ;LOCATION object was made.
  void (*locationObject)() = nullptr;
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
