// What the user can set about the home-screen item (fonts, colours, the extras it shows, the
// icon size, rotation through the locations, the start-up delay and the skin file), read from
// the product key, with the tab-bar settings a skin's ;DRAWTAB block sets and the item's
// geometry. The item owns the root skin layout through it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/drawing/SkinServices.h"
#include "platform/base/types.h"

class CSettingsFile;
class CSkinLayout;

class CNimbovaTodayScreenOptions {
 public:
  // The ranges a stored value is clamped to: what the settings pages let the user enter.
  static constexpr float kMinFontSize = 1.0f;
  static constexpr float kMaxFontSize = 72.0f;
  static constexpr DWORD kMinStartupDelay = 5000;
  static constexpr DWORD kMaxStartupDelay = 120000;
  static constexpr DWORD kMinRotateDelay = 1000;
  static constexpr DWORD kMaxRotateDelay = 3600000;

  CNimbovaTodayScreenOptions();
  ~CNimbovaTodayScreenOptions();
  CNimbovaTodayScreenOptions(const CNimbovaTodayScreenOptions&) = delete;
  CNimbovaTodayScreenOptions& operator=(const CNimbovaTodayScreenOptions&) = delete;

  // The tab-bar fields back to their defaults, which follow the user's tab options.
  void SetDefaults();
  // Reads every value from the registry and hands the chosen skin file to the layout (made on
  // the first load) without loading it. locationSkin: the current location's own skin file.
  bool Load(const std::u16string& locationSkin = std::u16string());
  // The settings program's load and save: every stored value through the settings-file routing
  // (no file: the registry), the skin file as text; the layout is left alone. Values are
  // clamped as the registry load clamps them.
  bool Load(CSettingsFile* file);
  bool Save(CSettingsFile* file) const;
  // The number values as stored (flags 0 or 1, font sizes in tenths), in save order.
  [[nodiscard]] std::vector<std::pair<const char16_t*, DWORD>> StoredNumbers() const;
  void DeleteSkinLayout();
  [[nodiscard]] CSkinLayout* SkinLayout() const { return m_SkinLayout.get(); }

  // Setters that also write the value at once.
  void SetForecastFontSize(float points);
  void SetDefaultTabFontSize(float points);
  void SetDisplayIconIconsBelow(bool on);
  void SetDisplayWindArrowWeatherIconOverlay(bool on);
  void SetSelectedIcons(int size);
  void SetAutoRotateCities(bool on);
  void SetDisplayLastUpdateTime(bool on);
  void SetDisplaySettingsButton(bool on);
  void SetEnableCustomFontColour(bool on);
  void SetFontColour(DWORD colour);
  void SetDisplayCurrentConditions(bool on);
  void SetLastUpdateTimeAlignment(DWORD alignment);
  void SetDisplayDewPoint(bool on);
  void SetAutoRotateDelay(DWORD milliseconds);
  void SetTodayStartupDelay(DWORD milliseconds);
  void SetDisplayTabClock(bool on);
  void SetDisplayTabDigitalClock(bool on);
  void SetDisplayTabWeatherIcon(bool on);
  void SetEnableTodayScreenTouchHandling(bool on);

  // Derived choices.
  [[nodiscard]] bool ShowTabAnalogClock() const;
  [[nodiscard]] bool ShowTabDigitalClock() const;
  [[nodiscard]] bool ShowTabWeatherIcon() const;
  [[nodiscard]] bool ShowTabForecastIcon() const { return ShowTabWeatherIcon() && TabIconFromForecast; }
  [[nodiscard]] bool ShowTabCurrentIcon() const { return ShowTabWeatherIcon() && !TabIconFromForecast; }
  [[nodiscard]] bool ShowSettingsButton() const;
  [[nodiscard]] bool SkinShowsLocation() const;

  // Geometry, in pixels.
  [[nodiscard]] int GetPanelHeight() const;
  [[nodiscard]] int GetTabBarHeight() const;
  [[nodiscard]] int GetItemHeight(int location) const;
  void GetPanelRects(int left, int top, int right, const RECT& statusIcon, RECT* tabs, RECT* panel) const;

  // Tab bar (from the defaults and the skin; never stored).
  bool DrawTabs = true;
  SkinTextStyle TabTextStyle;
  int TabFillOpacity = 0;
  DWORD TabFillColour = 0xFFFFFFFF;
  DWORD TabLabelAlignment = 37;
  bool DisplayTabClock = false;
  bool DisplayTabDigitalClock = false;
  bool DisplayTabWeatherIcon = false;
  bool SkinForcesAnalogClock = false;
  bool SkinForcesDigitalClock = false;
  bool SkinForcesTabIcon = false;
  bool SkinHidesClock = false;
  bool SkinHidesTabIcon = false;
  SkinTextStyle DigitalClockTextStyle;
  DWORD DigitalClockAlignment = 42;
  bool TabIconFromForecast = true;
  DWORD TabIconAlignment = 36;
  // The user's values.
  float ForecastFontSize = 7.0f;
  float DefaultTabFontSize = 7.0f;
  bool EnableCustomFontColour = false;
  DWORD FontColour = 0;
  bool AutoRotateCities = false;
  DWORD AutoRotateDelay = 10000;
  bool DisplayCurrentConditions = true;
  bool DisplayDewPoint = false;
  bool DisplayLastUpdateTime = false;
  DWORD LastUpdateTimeAlignment = 1;
  bool DisplayIconIconsBelow = false;
  bool DisplayWindArrowWeatherIconOverlay = false;
  bool DisplaySettingsButton = true;
  bool EnableTodayScreenTouchHandling = true;
  int TabTextOffsetX = 0;
  int TabTextOffsetY = 0;
  int SelectedIcons = 1;
  DWORD TodayStartupDelay = 15000;
  // The global skin file as the settings program keeps it (the item's layout chooses its own).
  std::u16string SkinFilename;

 private:
  void ChooseSkinFile(const std::u16string& locationSkin);

  std::unique_ptr<CSkinLayout> m_SkinLayout;
};

extern CNimbovaTodayScreenOptions g_TodayScreenOptions;

// The item asks the home screen for its colours again at its next paint (cleared by a load).
extern bool g_HostColoursRead;
// The location the panels were last laid out for (GetPanelRects).
extern int g_PanelLayoutLocation;
