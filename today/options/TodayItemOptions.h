// The home-screen item's options as the item uses them: the stored record the settings program
// edits, with what the item keeps over it and never stores: the tab-bar settings a skin's
// ;DRAWTAB block sets, the root skin layout the item owns and the item's geometry.
#pragma once

#include <memory>
#include <string>

#include "core/drawing/SkinServices.h"
#include "core/records/NimbovaTodayScreenOptions.h"
#include "platform/base/types.h"

class CBaseOptions;
class CGPSOptions;
class CNVUpdateOptions;
class CSkinLayout;
class CUnitSettings;

class CTodayItemOptions : public CNimbovaTodayScreenOptions {
 public:
  CTodayItemOptions();
  ~CTodayItemOptions();

  // The tab-bar fields back to their defaults, which follow the user's tab options.
  void SetDefaults();
  // Reads every value from the registry and hands the chosen skin file to the layout (made on
  // the first load) without loading it. locationSkin: the current location's own skin file.
  bool Load(const std::u16string& locationSkin = std::u16string());
  // Hands the layout the skin a location shows: its own file when it has one that exists, else
  // the global skin file when it is set and exists, else the default skin. The same file
  // whichever location was shown before, so a location's own skin never stays on another.
  // keepSwitched: a skin a skin's own command switched to stays while the file to show is still
  // the one it was switched from (moving between locations that show the same skin).
  void ShowSkinFor(const std::u16string& locationSkin, bool keepSwitched);
  using CNimbovaTodayScreenOptions::Load;
  void DeleteSkinLayout();
  [[nodiscard]] CSkinLayout* SkinLayout() const { return m_SkinLayout.get(); }

  // The suite's records the builder reloads with these options (process-wide, shared with the
  // core code the builder runs): reached through the options, so only under their lock.
  [[nodiscard]] CBaseOptions& Base() const;
  [[nodiscard]] CUnitSettings& Units() const;
  [[nodiscard]] CNVUpdateOptions& Updates() const;
  [[nodiscard]] CGPSOptions& Gps() const;

  // Derived choices.
  [[nodiscard]] bool ShowTabAnalogClock() const;
  [[nodiscard]] bool ShowTabDigitalClock() const;
  [[nodiscard]] bool ShowTabWeatherIcon() const;
  [[nodiscard]] bool ShowTabForecastIcon() const { return ShowTabWeatherIcon() && TabIconFromForecast; }
  [[nodiscard]] bool ShowTabCurrentIcon() const { return ShowTabWeatherIcon() && !TabIconFromForecast; }
  [[nodiscard]] bool ShowSettingsButton() const;
  [[nodiscard]] bool SkinShowsLocation() const;

  // Geometry, in pixels. The panel is as high as the skin: the height it gives, else the rows it
  // drew at its last paint.
  [[nodiscard]] int GetPanelHeight() const;
  // Whether the skin says how high it is (";HEIGHT"); else only a paint tells.
  [[nodiscard]] bool SkinGivesHeight() const;
  [[nodiscard]] int GetTabBarHeight() const;
  [[nodiscard]] int GetItemHeight(int location) const;
  // The rows the item shows under the skin for the location: the last-update line and the row
  // of map icons, as they are switched on.
  [[nodiscard]] int GetRowsBelowSkin(int location) const;
  // A skin without a height of its own is as high as what it draws, which only a paint tells.
  void SetDrawnSkinHeight(int height) { m_DrawnSkinHeight = height; }
  void GetPanelRects(int left, int top, int right, const RECT& statusIcon, RECT* tabs, RECT* panel) const;

  // Tab bar (from the defaults and the skin; never stored).
  bool DrawTabs = true;
  SkinTextStyle TabTextStyle;
  int TabFillOpacity = 0;
  DWORD TabFillColour = 0xFFFFFFFF;
  DWORD TabLabelAlignment = 37;
  bool SkinForcesAnalogClock = false;
  bool SkinForcesDigitalClock = false;
  bool SkinForcesTabIcon = false;
  bool SkinHidesClock = false;
  bool SkinHidesTabIcon = false;
  SkinTextStyle DigitalClockTextStyle;
  DWORD DigitalClockAlignment = 42;
  bool TabIconFromForecast = true;
  DWORD TabIconAlignment = 36;
  int TabTextOffsetX = 0;
  int TabTextOffsetY = 0;

 private:
  std::unique_ptr<CSkinLayout> m_SkinLayout;
  // The file the layout was last given for a location (a skin command may have switched it since).
  std::u16string m_ShownSkinFile;
  // The rows the skin drew at its last paint when it gives no height (0: not painted yet).
  int m_DrawnSkinHeight = 0;
};
