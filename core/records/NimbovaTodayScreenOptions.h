// What the user can set about the home-screen item (fonts, colours, the extras it shows, the
// icon size, rotation through the locations, the start-up delay and the skin file), read from
// the product key. The item reads it and the settings program edits and stores it; the item's
// own state over it (the tab bar a skin sets, its skin layout, its geometry) is the item's.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"

class CSettingsFile;

class CNimbovaTodayScreenOptions {
 public:
  // The ranges a stored value is clamped to: what the settings pages let the user enter.
  static constexpr float kMinFontSize = 1.0f;
  static constexpr float kMaxFontSize = 72.0f;
  static constexpr DWORD kMinStartupDelay = 5000;
  static constexpr DWORD kMaxStartupDelay = 120000;
  static constexpr DWORD kMinRotateDelay = 1000;
  static constexpr DWORD kMaxRotateDelay = 3600000;

  CNimbovaTodayScreenOptions() = default;
  CNimbovaTodayScreenOptions(const CNimbovaTodayScreenOptions&) = delete;
  CNimbovaTodayScreenOptions& operator=(const CNimbovaTodayScreenOptions&) = delete;

  // Reads every value but the skin file from the registry, as the item reads them.
  void LoadFromRegistry();
  // The settings program's load: every stored value through the settings-file routing (no
  // file: the registry), the skin file as text; the layout is left alone. Values are clamped as
  // the registry load clamps them.
  bool Load(CSettingsFile* file);
  // The whole record into a settings file (an export).
  void Export(CSettingsFile& file) const { (void)Save(&file); }
  // The number values as stored (flags 0 or 1, font sizes in tenths), in save order.
  [[nodiscard]] std::vector<std::pair<const char16_t*, DWORD>> StoredNumbers() const;

  // Setters that also store their one value at once (and so tell every program).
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
  bool DisplayTabClock = false;
  bool DisplayTabDigitalClock = false;
  bool DisplayTabWeatherIcon = false;
  int SelectedIcons = 1;
  DWORD TodayStartupDelay = 15000;
  // The global skin file as the settings program keeps it (the item's layout chooses its own).
  std::u16string SkinFilename;

 private:
  // Every value at once, over whatever is stored: only a settings file's export and the import
  // that replaces the whole configuration write a record whole (a writer of the registry names
  // the values it changed, see core/settings/OptionsPatch.h).
  friend void SaveAllOptions(CSettingsFile* file);
  bool Save(CSettingsFile* file) const;
};
