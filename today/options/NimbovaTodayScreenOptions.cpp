/*
 * Keeps the home-screen item's settings in one global object, carries them between memory and the
 * product key or a settings file, and works out from them what the tab bar shows and how many
 * pixels the item takes. Both loads fill the user's values, but only the registry load goes on to
 * give the layout its skin file. SetDefaults derives the tab styles and alignments from those
 * values; neither load calls it, so it has to run after one for new values to show there. The
 * height methods build on the result, together with the skin layout.
 */
#include "today/options/NimbovaTodayScreenOptions.h"

#include <algorithm>
#include <cmath>

#include "core/base/FileHelpers.h"
#include "core/base/LogSink.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "platform/registry/registry.h"
#include "core/settings/BaseOptions.h"
#include "core/text/SharedString.h"
#include "platform/draw/gdi.h"
#include "platform/registry/registry.h"
#include "skin/layout/SkinLayout.h"
#include "today/locations/TodayLocationExtras.h"

CNimbovaTodayScreenOptions g_TodayScreenOptions;
bool g_HostColoursRead = false;
// Stays -1 until GetPanelRects first runs.
int g_PanelLayoutLocation = -1;

namespace {

const char16_t kKey[] = NV_REGISTRY_KEY;

bool ReadFlag(const char16_t* name, bool fallback) {
  DWORD value = 0;
  if (!RegReadUserDword(nullptr, kKey, name, &value)) return fallback;
  return value != 0;
}

// The fallback stands in only for a failed read; a stored 0 comes back as 0.
DWORD ReadNumber(const char16_t* name, DWORD fallback) {
  DWORD value = 0;
  return RegReadUserDword(nullptr, kKey, name, &value) ? value : fallback;
}

// Tenths of a point; a small number is taken as whole points (older values).
float ReadFontSize(const char16_t* name) {
  // A stored 9 gives 9 points and a stored 85 gives 8.5. A missing value gives 7 points, and a
  // stored 0 is raised to the minimum of 1.
  DWORD stored = 0;
  if (!RegReadUserDword(nullptr, kKey, name, &stored)) return 7.0f;
  double points = stored < 11 ? (double)stored : stored * 0.1;
  return std::clamp((float)points, CNimbovaTodayScreenOptions::kMinFontSize,
                    CNimbovaTodayScreenOptions::kMaxFontSize);
}

DWORD FontSizeTenths(float points) { return (DWORD)(points * 10.0f); }

// The registry reads above, through the settings-file routing.
bool ReadFileFlag(CSettingsFile* file, const char16_t* name, bool fallback) {
  DWORD value = 0;
  return ReadSettingDword(file, kKey, name, &value) ? value != 0 : fallback;
}

DWORD ReadFileNumber(CSettingsFile* file, const char16_t* name, DWORD fallback) {
  DWORD value = 0;
  return ReadSettingDword(file, kKey, name, &value) ? value : fallback;
}

float ReadFileFontSize(CSettingsFile* file, const char16_t* name) {
  DWORD stored = 0;
  if (!ReadSettingDword(file, kKey, name, &stored)) return 7.0f;
  double points = stored < 11 ? (double)stored : stored * 0.1;
  return std::clamp((float)points, CNimbovaTodayScreenOptions::kMinFontSize,
                    CNimbovaTodayScreenOptions::kMaxFontSize);
}

// Tries the plain write first and turns to the key-creating one only when that fails. The setters
// keep their new value in memory whatever the outcome.
void WriteNumber(const char16_t* name, DWORD value) {
  if (!RegWriteDword(HKEY_CURRENT_USER, kKey, name, value)) {
    (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, kKey, name, value);
  }
}

// A point size in pixels on this screen, keeping its sign.
int ScaledPointSize(float points) {
  // A screen resolution that is not yet known (zero or less) counts as 96, which leaves sizes
  // unscaled.
  float dpi = g_ScreenDpiY > 0 ? (float)g_ScreenDpiY : 96.0f;
  // Adding 48 before dividing by 96 rounds to the nearest pixel once the cast drops the fraction:
  // 7.5 at 96 dpi gives 768 / 96 = 8, and 7 at 192 dpi gives 14.5, so 14. Rounding the magnitude
  // makes -7.5 come out as -8, the mirror of 7.5.
  float pixels = (std::fabs(points) * dpi + 48.0f) / 96.0f;
  return (int)(points < 0 ? -pixels : pixels);
}

void TodayTabStyle(SkinTextStyle* style, float size) {
  // The general defaults go in first, so that the fields set below are not overwritten by them.
  style->SetDefaults();
  style->size = size;
  style->face = u"Tahoma";
  style->weight = 400;
  style->glowColour = 0xFFFFFFFF;
  style->glowExpand = 1;
  style->textColour = 0;
  style->themeColour = true;
}

}  // namespace

CNimbovaTodayScreenOptions::CNimbovaTodayScreenOptions() { SetDefaults(); }

// Defined here rather than in the header because the unique_ptr needs the full CSkinLayout type to
// delete it, and the header only declares that class.
CNimbovaTodayScreenOptions::~CNimbovaTodayScreenOptions() { DeleteSkinLayout(); }

// Reads DefaultTabFontSize and the user's DisplayTab flags but does not change them. The font size
// is copied into both styles, so a later change of it reaches them only through another call.
void CNimbovaTodayScreenOptions::SetDefaults() {
  DrawTabs = true;
  TabFillOpacity = 0;
  TabFillColour = 0xFFFFFFFF;
  TabLabelAlignment = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  TabTextOffsetY = ScaleY(4);
  TabTextOffsetX = 0;
  TodayTabStyle(&TabTextStyle, DefaultTabFontSize);
  TodayTabStyle(&DigitalClockTextStyle, DefaultTabFontSize);
  DigitalClockAlignment = DT_RIGHT | DT_BOTTOM | DT_SINGLELINE;
  TabIconAlignment = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  TabIconFromForecast = true;
  // Cleared before the tests below, since the ShowTab methods read these flags and a previous
  // skin's choices would otherwise steer the new alignments.
  SkinForcesAnalogClock = SkinForcesDigitalClock = SkinForcesTabIcon = SkinHidesClock = SkinHidesTabIcon = false;
  // The analogue clock is tested first, so it decides the layout if both clock flags are on. The
  // label moves to the right in all three branches, and the 14-unit offset is added only when the
  // weather icon shows.
  if (ShowTabAnalogClock()) {
    DigitalClockAlignment = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    TabLabelAlignment = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    if (ShowTabWeatherIcon()) TabTextOffsetX = ScaleX(14);
  } else if (ShowTabDigitalClock()) {
    // Without DT_VCENTER the label sits at the top while the digital clock keeps DT_BOTTOM from
    // above, giving two stacked lines. GetTabBarHeight looks for that missing flag on the clock
    // and adds a second line of height.
    TabLabelAlignment = DT_RIGHT | DT_SINGLELINE;
    if (ShowTabWeatherIcon()) TabTextOffsetX = ScaleX(14);
  } else if (ShowTabWeatherIcon()) {
    TabLabelAlignment = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    DigitalClockAlignment = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    TabTextOffsetX = ScaleX(14);
  }
}

bool CNimbovaTodayScreenOptions::Load(const std::u16string& locationSkin) {
  ForecastFontSize = ReadFontSize(u"ForecastFontSize");
  DefaultTabFontSize = ReadFontSize(u"DefaultTabFontSize");
  FontColour = ReadNumber(u"FontColour", 0);
  EnableCustomFontColour = ReadFlag(u"EnableCustomFontColour", false);
  // Only this load clears the flag; the settings-file load leaves it as it is.
  g_HostColoursRead = false;
  // Made once and kept, so later loads give a new file to the same layout and pointers from
  // SkinLayout() stay valid until DeleteSkinLayout.
  if (!m_SkinLayout) m_SkinLayout = std::make_unique<CSkinLayout>();
  ChooseSkinFile(locationSkin);
  DisplayCurrentConditions = ReadFlag(u"DisplayCurrentConditions", true);
  // Off, every location of the item (and every skin it draws) has no current conditions.
  CWeatherForecast::SetCurrentConditionsShown(DisplayCurrentConditions);
  DisplayDewPoint = ReadFlag(u"DisplayDewPoint", false);
  DisplayIconIconsBelow = ReadFlag(u"DisplayIconIconsBelow", false);
  DisplayWindArrowWeatherIconOverlay = ReadFlag(u"DisplayWindArrowWeatherIconOverlay", false);
  DisplayLastUpdateTime = ReadFlag(u"DisplayLastUpdateTime", false);
  // Limited to 0 to 2. The value is unsigned, so a stored 0xFFFFFFFF ends up as 2.
  LastUpdateTimeAlignment = std::min<DWORD>(ReadNumber(u"LastUpdateTimeAlignment", 1), 2);
  // The limit is applied before the cast to int; the other way round, 0xFFFFFFFF would become -1
  // and pass under the limit of 3.
  SelectedIcons = (int)std::min<DWORD>(ReadNumber(u"SelectedIcons", 1), 3);
  DisplaySettingsButton = ReadFlag(u"DisplaySettingsButton", true);
  DisplayTabClock = ReadFlag(u"DisplayTabClock", false);
  // The two clocks exclude each other and the analogue one wins: with both stored as 1, this
  // becomes false and the digital value is not even read.
  DisplayTabDigitalClock = !DisplayTabClock && ReadFlag(u"DisplayTabDigitalClock", false);
  DisplayTabWeatherIcon = ReadFlag(u"DisplayTabWeatherIcon", false);
  EnableTodayScreenTouchHandling = ReadFlag(u"EnableTodayScreenTouchHandling", true);
  AutoRotateCities = ReadFlag(u"AutoRotateCities", false);
  // A stored 500 becomes 1000, so a damaged or hand-edited value cannot make the rotation run
  // faster than once a second.
  AutoRotateDelay = std::clamp<DWORD>(ReadNumber(u"AutoRotateDelay", 10000), kMinRotateDelay, kMaxRotateDelay);
  TodayStartupDelay = std::clamp<DWORD>(ReadNumber(u"TodayStartupDelay", 15000), kMinStartupDelay, kMaxStartupDelay);
  return true;
}

// Takes the first non-empty path of three: the location's own skin, the stored SkinFilename, then
// the skin under the install folder. No path is tested for existence here. The layout must already
// exist, which is why Load makes it before this call.
void CNimbovaTodayScreenOptions::ChooseSkinFile(const std::u16string& locationSkin) {
  std::u16string path = locationSkin;
  // The registry is read only when the location names no skin, and the log line is written only
  // for a path found there. A failed read or an empty stored text falls through to the default
  // below.
  if (path.empty() && RegReadString(HKEY_CURRENT_USER, kKey, u"SkinFilename", &path) && !path.empty()) {
    LogMessage(u"CNimbovaTodayScreenOptions - loading skin \"%s\"", path.c_str());
  }
  if (path.empty()) {
    SharedString fallback;
    fallback.Format(u"%s\\%s\\%s\\%s.%s", g_DataPaths.m_InstallPath.GetText(), u"Skins", u"47001", u"47102", u"nvc");
    path = fallback.GetText();
    LogMessage(u"CNimbovaTodayScreenOptions - defaulting skin \"%s\"", path.c_str());
  }
  (void)m_SkinLayout->SetSkinFile(&path, false, false);
}

// Touches neither the layout nor CWeatherForecast, so it can run where no skin is drawn. The
// defaults and limits here repeat those of the registry load and have to change together with
// them.
bool CNimbovaTodayScreenOptions::Load(CSettingsFile* file) {
  ForecastFontSize = ReadFileFontSize(file, u"ForecastFontSize");
  DefaultTabFontSize = ReadFileFontSize(file, u"DefaultTabFontSize");
  FontColour = ReadFileNumber(file, u"FontColour", 0);
  EnableCustomFontColour = ReadFileFlag(file, u"EnableCustomFontColour", false);
  // Read into a local first, so a failed read keeps the SkinFilename already held, whereas a
  // missing number or flag goes back to its default.
  std::u16string skin;
  if (ReadSettingString(file, kKey, u"SkinFilename", &skin)) SkinFilename = skin;
  DisplayCurrentConditions = ReadFileFlag(file, u"DisplayCurrentConditions", true);
  DisplayDewPoint = ReadFileFlag(file, u"DisplayDewPoint", false);
  DisplayIconIconsBelow = ReadFileFlag(file, u"DisplayIconIconsBelow", false);
  DisplayWindArrowWeatherIconOverlay = ReadFileFlag(file, u"DisplayWindArrowWeatherIconOverlay", false);
  DisplayLastUpdateTime = ReadFileFlag(file, u"DisplayLastUpdateTime", false);
  LastUpdateTimeAlignment = std::min<DWORD>(ReadFileNumber(file, u"LastUpdateTimeAlignment", 1), 2);
  SelectedIcons = (int)std::min<DWORD>(ReadFileNumber(file, u"SelectedIcons", 1), 3);
  DisplaySettingsButton = ReadFileFlag(file, u"DisplaySettingsButton", true);
  DisplayTabClock = ReadFileFlag(file, u"DisplayTabClock", false);
  // Same rule as in the registry load: the analogue clock wins when both are stored as on.
  DisplayTabDigitalClock = !DisplayTabClock && ReadFileFlag(file, u"DisplayTabDigitalClock", false);
  DisplayTabWeatherIcon = ReadFileFlag(file, u"DisplayTabWeatherIcon", false);
  EnableTodayScreenTouchHandling = ReadFileFlag(file, u"EnableTodayScreenTouchHandling", true);
  AutoRotateCities = ReadFileFlag(file, u"AutoRotateCities", false);
  AutoRotateDelay =
      std::clamp<DWORD>(ReadFileNumber(file, u"AutoRotateDelay", 10000), kMinRotateDelay, kMaxRotateDelay);
  TodayStartupDelay =
      std::clamp<DWORD>(ReadFileNumber(file, u"TodayStartupDelay", 15000), kMinStartupDelay, kMaxStartupDelay);
  return true;
}

// The names are string literals, so the pointers outlive the returned vector. A new number setting
// has to be listed here as well as read in both loads, or Save will leave it out.
std::vector<std::pair<const char16_t*, DWORD>> CNimbovaTodayScreenOptions::StoredNumbers() const {
  return {
      {u"DisplayCurrentConditions", DisplayCurrentConditions ? 1u : 0u},
      {u"ForecastFontSize", FontSizeTenths(ForecastFontSize)},
      {u"DefaultTabFontSize", FontSizeTenths(DefaultTabFontSize)},
      {u"FontColour", FontColour},
      {u"EnableCustomFontColour", EnableCustomFontColour ? 1u : 0u},
      {u"DisplayDewPoint", DisplayDewPoint ? 1u : 0u},
      {u"DisplayIconIconsBelow", DisplayIconIconsBelow ? 1u : 0u},
      {u"DisplayWindArrowWeatherIconOverlay", DisplayWindArrowWeatherIconOverlay ? 1u : 0u},
      {u"DisplayLastUpdateTime", DisplayLastUpdateTime ? 1u : 0u},
      {u"LastUpdateTimeAlignment", LastUpdateTimeAlignment},
      {u"SelectedIcons", (DWORD)SelectedIcons},
      {u"DisplaySettingsButton", DisplaySettingsButton ? 1u : 0u},
      {u"DisplayTabClock", DisplayTabClock ? 1u : 0u},
      {u"DisplayTabDigitalClock", DisplayTabDigitalClock ? 1u : 0u},
      {u"DisplayTabWeatherIcon", DisplayTabWeatherIcon ? 1u : 0u},
      {u"EnableTodayScreenTouchHandling", EnableTodayScreenTouchHandling ? 1u : 0u},
      {u"AutoRotateCities", AutoRotateCities ? 1u : 0u},
      {u"AutoRotateDelay", AutoRotateDelay},
      {u"TodayStartupDelay", TodayStartupDelay},
  };
}

// Writes the values as they are held, without limiting them; that happens when they are read back.
// SkinFilename is written even when it is empty.
bool CNimbovaTodayScreenOptions::Save(CSettingsFile* file) const {
  for (const auto& [name, value] : StoredNumbers()) (void)WriteSettingDword(file, kKey, name, value);
  (void)WriteSettingString(file, kKey, u"SkinFilename", SkinFilename.c_str());
  return true;
}

// Unloads the skin before the object goes. Calling it twice does nothing more, and until the next
// registry load makes a new layout, the methods that ask for one take their no-skin branch.
void CNimbovaTodayScreenOptions::DeleteSkinLayout() {
  if (m_SkinLayout) m_SkinLayout->Unload();
  m_SkinLayout.reset();
}

// Like the other setters, keeps the value as given and leaves limiting to the next load. The
// registry gets tenths, so 8.5 is stored as 85, and anything finer than a tenth is cut off.
void CNimbovaTodayScreenOptions::SetForecastFontSize(float points) {
  ForecastFontSize = points;
  WriteNumber(u"ForecastFontSize", FontSizeTenths(points));
}

// Leaves the sizes in TabTextStyle and DigitalClockTextStyle alone; SetDefaults copies the new
// size into them.
void CNimbovaTodayScreenOptions::SetDefaultTabFontSize(float points) {
  DefaultTabFontSize = points;
  WriteNumber(u"DefaultTabFontSize", FontSizeTenths(points));
}

void CNimbovaTodayScreenOptions::SetDisplayIconIconsBelow(bool on) {
  DisplayIconIconsBelow = on;
  WriteNumber(u"DisplayIconIconsBelow", on ? 1 : 0);
}

void CNimbovaTodayScreenOptions::SetDisplayWindArrowWeatherIconOverlay(bool on) {
  DisplayWindArrowWeatherIconOverlay = on;
  WriteNumber(u"DisplayWindArrowWeatherIconOverlay", on ? 1 : 0);
}

// Kept unlimited here; a size of 5 would come back as 3 from the next load.
void CNimbovaTodayScreenOptions::SetSelectedIcons(int size) {
  SelectedIcons = size;
  WriteNumber(u"SelectedIcons", (DWORD)size);
}

void CNimbovaTodayScreenOptions::SetAutoRotateCities(bool on) {
  AutoRotateCities = on;
  WriteNumber(u"AutoRotateCities", on ? 1 : 0);
}

void CNimbovaTodayScreenOptions::SetDisplayLastUpdateTime(bool on) {
  DisplayLastUpdateTime = on;
  WriteNumber(u"DisplayLastUpdateTime", on ? 1 : 0);
}

void CNimbovaTodayScreenOptions::SetDisplaySettingsButton(bool on) {
  DisplaySettingsButton = on;
  WriteNumber(u"DisplaySettingsButton", on ? 1 : 0);
}

void CNimbovaTodayScreenOptions::SetEnableCustomFontColour(bool on) {
  EnableCustomFontColour = on;
  WriteNumber(u"EnableCustomFontColour", on ? 1 : 0);
}

void CNimbovaTodayScreenOptions::SetFontColour(DWORD colour) {
  FontColour = colour;
  WriteNumber(u"FontColour", colour);
}

// Changes only the field and the stored value. CWeatherForecast is told of the choice by the
// registry load.
void CNimbovaTodayScreenOptions::SetDisplayCurrentConditions(bool on) {
  DisplayCurrentConditions = on;
  WriteNumber(u"DisplayCurrentConditions", on ? 1 : 0);
}

void CNimbovaTodayScreenOptions::SetLastUpdateTimeAlignment(DWORD alignment) {
  LastUpdateTimeAlignment = alignment;
  WriteNumber(u"LastUpdateTimeAlignment", alignment);
}

void CNimbovaTodayScreenOptions::SetDisplayDewPoint(bool on) {
  DisplayDewPoint = on;
  WriteNumber(u"DisplayDewPoint", on ? 1 : 0);
}

// A value of 500 is held as 500 until the next load raises it to 1000.
void CNimbovaTodayScreenOptions::SetAutoRotateDelay(DWORD milliseconds) {
  AutoRotateDelay = milliseconds;
  WriteNumber(u"AutoRotateDelay", milliseconds);
}

void CNimbovaTodayScreenOptions::SetTodayStartupDelay(DWORD milliseconds) {
  TodayStartupDelay = milliseconds;
  WriteNumber(u"TodayStartupDelay", milliseconds);
}

// Does not switch the digital clock off. If both flags are stored as on, the next load drops the
// digital one.
void CNimbovaTodayScreenOptions::SetDisplayTabClock(bool on) {
  DisplayTabClock = on;
  WriteNumber(u"DisplayTabClock", on ? 1 : 0);
}

void CNimbovaTodayScreenOptions::SetDisplayTabDigitalClock(bool on) {
  DisplayTabDigitalClock = on;
  WriteNumber(u"DisplayTabDigitalClock", on ? 1 : 0);
}

void CNimbovaTodayScreenOptions::SetDisplayTabWeatherIcon(bool on) {
  DisplayTabWeatherIcon = on;
  WriteNumber(u"DisplayTabWeatherIcon", on ? 1 : 0);
}

void CNimbovaTodayScreenOptions::SetEnableTodayScreenTouchHandling(bool on) {
  EnableTodayScreenTouchHandling = on;
  WriteNumber(u"EnableTodayScreenTouchHandling", on ? 1 : 0);
}

// The skin overrules the user: if the user chose this clock and the skin forces the digital one,
// this is false and ShowTabDigitalClock is true. Hiding beats forcing, and a skin that forces both
// clocks gets neither.
bool CNimbovaTodayScreenOptions::ShowTabAnalogClock() const {
  return (DisplayTabClock || SkinForcesAnalogClock) && !SkinForcesDigitalClock && !SkinHidesClock;
}

bool CNimbovaTodayScreenOptions::ShowTabDigitalClock() const {
  return (DisplayTabDigitalClock || SkinForcesDigitalClock) && !SkinForcesAnalogClock && !SkinHidesClock;
}

// A skin can bring the icon in against the user's choice, but hiding it wins over both.
bool CNimbovaTodayScreenOptions::ShowTabWeatherIcon() const {
  return (DisplayTabWeatherIcon || SkinForcesTabIcon) && !SkinHidesTabIcon;
}

// A settings button in the skin replaces the built-in one, but only while the tab bar is drawn;
// otherwise the user's choice stands.
bool CNimbovaTodayScreenOptions::ShowSettingsButton() const {
  if (DrawTabs && m_SkinLayout && m_SkinLayout->HasSettingsButton()) return false;
  return DisplaySettingsButton;
}

bool CNimbovaTodayScreenOptions::SkinShowsLocation() const {
  return m_SkinLayout && m_SkinLayout->HasLocationObject();
}

// Without a layout, or while its content height is still zero, a scaled height of 65 stands in so
// the item never collapses.
int CNimbovaTodayScreenOptions::GetPanelHeight() const {
  if (m_SkinLayout) {
    int height = m_SkinLayout->GetContentHeight();
    if (height > 0) return height;
  }
  return ScaleY(65);
}

int CNimbovaTodayScreenOptions::GetTabBarHeight() const {
  if (!DrawTabs) return 0;
  // A line takes one and a half times its font size: size 7 at 96 dpi is 7 pixels, and 10.5 is cut
  // to 10.
  int height = (int)(1.5f * (float)ScaledPointSize(TabTextStyle.size));
  // A vertically centred clock shares the label's line, so only a clock aligned otherwise adds a
  // line of its own.
  if (ShowTabDigitalClock() && !(DigitalClockAlignment & DT_VCENTER)) {
    height += (int)(1.5f * (float)ScaledPointSize(DigitalClockTextStyle.size));
  }
  // The settings button and the update-status icon are 16 pixels, 32 on a high-resolution screen.
  int button = g_HighResScreen ? 32 : 16;
  // Keeps room for the button below the text offset: with an offset of 4 and a 16-pixel button,
  // the 10 pixels of a size 7 label are raised to 20.
  int minimum = TabTextOffsetY + button;
  // A loaded skin that has its own button needs no space for the built-in one, so only the offset
  // remains as the minimum.
  if (m_SkinLayout && m_SkinLayout->IsLoaded() && m_SkinLayout->HasSettingsButton()) minimum = TabTextOffsetY;
  return std::max(height, minimum);
}

int CNimbovaTodayScreenOptions::GetItemHeight(int location) const {
  int height = GetPanelHeight();
  if (GetLocationCount() <= 0) return height;
  int tabs = DrawTabs ? GetTabBarHeight() : 0;
  int iconRow = g_BaseOptions.m_DownloadedIconSize + ScaleY(1);
  // The location is checked first, so that the map and weather questions below are put only for
  // one that is enabled and exists.
  bool enabled = IsLocationEnabled(location, false) && GetLocation(location);
  int mapsShown = enabled ? TodayMapsShown(location) : 0;
  // A location with maps but no weather source shows just its icon row in place of the panel. With
  // a 65-pixel panel, a 33-pixel icon row and 20 pixels of tabs, that is 53, against 118 for a
  // weather location with the icons below.
  if (enabled && mapsShown > 0 && !TodayHasWeatherSources(location)) return iconRow + tabs;
  if (DisplayLastUpdateTime) height += ScaleY(RoundFontSize(ForecastFontSize) + 2);
  if (DisplayIconIconsBelow && mapsShown > 0) height += iconRow;
  return height + tabs;
}

void CNimbovaTodayScreenOptions::GetPanelRects(int left, int top, int right, const RECT& statusIcon, RECT* tabs,
                                               RECT* panel) const {
  // statusIcon.right is used as a distance from left, so the tabs start one scaled pixel inside
  // the icon's right edge. Without the button they start one scaled pixel before left.
  tabs->left = ShowSettingsButton() ? left + statusIcon.right - ScaleX(1) : left - ScaleX(1);
  tabs->top = top;
  tabs->right = right;
  tabs->bottom = top + ScaleY(1) + GetTabBarHeight();
  panel->left = left;
  panel->right = right;
  // With the tab bar off, the panel starts at top, although the tabs rectangle is still filled in.
  panel->top = DrawTabs ? tabs->bottom : top;
  panel->bottom = panel->top + GetPanelHeight();
  // A side effect of a const method: the selected city has to be current before the call, because
  // it is recorded as the one laid out.
  g_PanelLayoutLocation = g_CurrentSelectedCity;
}
