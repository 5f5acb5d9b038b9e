// The console's own settings record: the custom skin views, the text sizes of the list views and
// of two maps, the display and behaviour bits, the map animation delay and the earthquake map's
// choice and calibration, under HKEY_CURRENT_USER "SOFTWARE\Quelmor\Nimbova\Skyloom". The
// settings program edits the same values, and may route them through a settings file; the
// console always passes none.
#pragma once

#include "core/registry/Registry.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CSettingsFile;

#define NV_MAX_CUSTOM_VIEWS 8

// Bits of "SLViewSettings" that the shell and the tab strip read.
#define SLVIEW_TAB_LABELS_BELOW 0x00000001u  // large tabs: labels under the icons
#define SLVIEW_KEY_LAYOUT_1 0x01000000u      // first key layout
#define SLVIEW_KEY_LAYOUT_2 0x02000000u      // second key layout
#define SLVIEW_NO_MENU_BAR 0x04000000u
#define SLVIEW_NO_TASK_BAR 0x08000000u
#define SLVIEW_CLOSE_WHEN_DEACTIVATED 0x10000000u
#define SLVIEW_NEXT_INSIDE_VIEWS 0x20000000u
#define SLVIEW_TAB_LABELS 0x40000000u  // view titles written in the tab bar
#define SLVIEW_TAB_BAR 0x80000000u     // the tab bar is shown
// Bits of "SLViewSettings2".
#define SLVIEW2_NO_FULL_SCREEN_QUESTION 0x2u

// One earthquake-map calibration: offsets, scalers and the projection of one world map.
struct CEarthquakeMapCalibration {
  float m_fXOffset;
  float m_fXScaler;
  float m_fYOffset;
  float m_fYScaler;
  int m_nProjection;
};

class CConsoleSettings {
 public:
  // The longest map animation delay a stored value may give, in milliseconds.
  static constexpr int kMaxAnimatedDelay = 60000;

  CConsoleSettings();
  ~CConsoleSettings();
  CConsoleSettings(const CConsoleSettings&) = delete;
  CConsoleSettings& operator=(const CConsoleSettings&) = delete;

  // Reads every value but the calibration; missing values keep their defaults. Returns true.
  bool Load(CSettingsFile* source);
  // The whole record into a settings file (an export).
  void Export(CSettingsFile& file) { (void)Save(&file); }

  // True when every bit of the mask is set in SLViewSettings2 (which = 2) or in SLViewSettings.
  [[nodiscard]] bool TestViewSettings(DWORD mask, int which) const;
  // Sets or clears the mask's bits here and in the word as stored now (the other bits stay as
  // stored), at once; returns the previous value of this program's bit set.
  DWORD SetViewSettings(DWORD mask, bool set, int which);

  // These store the value and write it at once.
  void SetSelectedIcons(int size);
  void SetMetarMapSelectedIcons(int size);
  void SetEarthquakeMapSelectedIcons(int size);
  void SetEarthquakeMapSelectedMap(int map);
  void SetAnimatedDelay(int milliseconds);
  // The text and icon size as the registry holds it now, through the record's default and range
  // (the skin engine asks it of any program, the console's record loaded or not).
  [[nodiscard]] static int StoredSelectedIcons();

  // Appends (view index below 0) or replaces the custom view at the view-list index; false
  // for an index out of range or a full list.
  bool AddCustomView(LPCWSTR path, int viewIndex);
  // The skin path of the custom view at the view-list index, or null.
  [[nodiscard]] LPCWSTR GetCustomView(int viewIndex) const;
  void ClearCustomViews();
  // Removes the custom view at the view-list index; the first custom view stays.
  bool RemoveCustomView(int viewIndex);
  // Stores the list of custom views as held now (after an add, a replace or a remove), at once.
  bool StoreCustomViews() const;

  void LoadEarthquakeMapCalibration(CSettingsFile* source);
  void SaveEarthquakeMapCalibration(CSettingsFile* source);

  int m_nCustomViews;
  SharedString m_CustomViewPaths[NV_MAX_CUSTOM_VIEWS];
  // Not stored: a view of a skin from the command line holds view-list index 0.
  bool m_bCommandLineView;
  int m_nSelectedIcons;
  int m_nMetarMapSelectedIcons;
  int m_nEarthquakeMapSelectedIcons;
  int m_nAnimatedDelay;
  DWORD m_dwViewSettings;
  DWORD m_dwViewSettings2;
  int m_nEarthquakeMapSelectedMap;
  CEarthquakeMapCalibration m_Calibration[3];

 private:
  // Every value at once, over whatever is stored: only a settings file's export and the import
  // that replaces the whole configuration write a record whole (a writer of the registry names
  // the values it changed, see core/settings/OptionsPatch.h). The calibration only into a
  // settings file. Returns true.
  friend void SaveAllOptions(CSettingsFile* file);
  bool Save(CSettingsFile* source);
  void SetCalibrationDefaults();
  void LoadCustomViews(CSettingsFile* source);
  // Writes the value at once (the registry, or the settings file in the settings program).
  static void WriteDword(CSettingsFile* source, LPCWSTR name, DWORD value);
};

// The console's settings.
CConsoleSettings& ConsoleSettings();
