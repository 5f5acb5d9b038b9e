/*
 * Chooses the skin file for the home-screen item, decides which extras its tab bar shows and adds
 * up the item's height. Load brings in the stored values, makes the layout if there is none and
 * has ShowSkinFor pick a file; ShowSkinFor can also be called later, when the location changes.
 * GetItemHeight then stacks the panel, the rows below the skin and the tab bar. The shared option
 * records are reached only through Base() and its three neighbours, so whoever calls the height
 * methods must hold the options lock.
 */
#include "today/options/TodayItemOptions.h"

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
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/text/SharedString.h"
#include "platform/draw/gdi.h"
#include "platform/registry/registry.h"
#include "skin/layout/SkinLayout.h"
#include "today/locations/TodayLocationExtras.h"

namespace {

const char16_t kKey[] = NV_REGISTRY_KEY;

// A point size in pixels on this screen, keeping its sign.
int ScaledPointSize(float points) {
  // Falls back to 96 when the screen's resolution is zero or less, which leaves sizes unscaled.
  float dpi = ScreenDpi().y > 0 ? (float)ScreenDpi().y : 96.0f;
  // The 48 is half of 96 and rounds to the nearest pixel: 7.5 at 96 dpi gives 8.
  float pixels = (std::fabs(points) * dpi + 48.0f) / 96.0f;
  return (int)(points < 0 ? -pixels : pixels);
}

void TodayTabStyle(SkinTextStyle* style, float size) {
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

CTodayItemOptions::CTodayItemOptions() { SetDefaults(); }

CTodayItemOptions::~CTodayItemOptions() { DeleteSkinLayout(); }

// Takes the font size and the DisplayTab flags as they stand, so it belongs after the values are
// loaded and before a skin sets its own tab-bar fields.
void CTodayItemOptions::SetDefaults() {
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
  // Has to come before the ShowTab tests, which would otherwise still follow the previous skin.
  SkinForcesAnalogClock = SkinForcesDigitalClock = SkinForcesTabIcon = SkinHidesClock = SkinHidesTabIcon = false;
  if (ShowTabAnalogClock()) {
    DigitalClockAlignment = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    TabLabelAlignment = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    if (ShowTabWeatherIcon()) TabTextOffsetX = ScaleX(14);
  } else if (ShowTabDigitalClock()) {
    // The label goes to the top and the clock stays at the bottom, so the bar needs the second
    // line that GetTabBarHeight adds.
    TabLabelAlignment = DT_RIGHT | DT_SINGLELINE;
    if (ShowTabWeatherIcon()) TabTextOffsetX = ScaleX(14);
  } else if (ShowTabWeatherIcon()) {
    TabLabelAlignment = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    DigitalClockAlignment = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    TabTextOffsetX = ScaleX(14);
  }
}

bool CTodayItemOptions::Load(const std::u16string& locationSkin) {
  // Comes first because the current-conditions flag passed on at the end is taken from the values
  // it loads.
  LoadFromRegistry();
  if (!m_SkinLayout) m_SkinLayout = std::make_unique<CSkinLayout>();
  ShowSkinFor(locationSkin, false);
  // Off, every location of the item (and every skin it draws) has no current conditions.
  CWeatherForecast::SetCurrentConditionsShown(DisplayCurrentConditions);
  return true;
}

// Unlike a plain choice by name, a location's or stored skin counts only if its file exists, so a
// deleted one falls through to the next choice. The installed skin comes last and is not tested.
// Without a layout nothing happens.
void CTodayItemOptions::ShowSkinFor(const std::u16string& locationSkin, bool keepSwitched) {
  if (!m_SkinLayout) return;
  std::u16string path;
  if (!locationSkin.empty() && FileExists(locationSkin.c_str())) {
    path = locationSkin;
  } else if (RegReadString(HKEY_CURRENT_USER, kKey, u"SkinFilename", &path) && !path.empty() &&
             FileExists(path.c_str())) {
    // Logged only when the file differs from the layout's current one, so repeated calls for the
    // same skin do not fill the log.
    if (m_SkinLayout->GetName() != path) LogMessage(u"CNimbovaTodayScreenOptions - loading skin \"%s\"", path.c_str());
  } else {
    SharedString fallback;
    fallback.Format(u"%s\\%s\\%s\\%s.%s", DataPaths().m_InstallPath.GetText(), u"Skins", u"47001", u"47102", u"nvc");
    path = fallback.GetText();
    if (m_SkinLayout->GetName() != path) LogMessage(u"CNimbovaTodayScreenOptions - defaulting skin \"%s\"", path.c_str());
  }
  // Compares with the last file chosen here, not with the one the layout shows now. If A was
  // chosen and the layout has since switched to B, choosing A again with keepSwitched leaves B in
  // place; without it, A is set again. A layout with no name yet is always given its file.
  if (keepSwitched && path == m_ShownSkinFile && !m_SkinLayout->GetName().empty()) return;
  m_ShownSkinFile = path;
  (void)m_SkinLayout->SetSkinFile(&path, false, false);
}

void CTodayItemOptions::DeleteSkinLayout() {
  if (m_SkinLayout) m_SkinLayout->Unload();
  m_SkinLayout.reset();
  // Forgotten along with the layout, so a new one is not taken to have this file already.
  m_ShownSkinFile.clear();
}

// The records' own accessors, named in parentheses past the item's ban (SharedRecordsUnderLock.h):
// the one place they are reached, from options only their lock's holder has.
CBaseOptions& CTodayItemOptions::Base() const { return (BaseOptions)(); }
// A function-like macro is expanded only when its name is directly followed by an opening
// parenthesis. In (UnitSettings)() a closing one follows, so the real function is called.
CUnitSettings& CTodayItemOptions::Units() const { return (UnitSettings)(); }
CNVUpdateOptions& CTodayItemOptions::Updates() const { return (NVUpdateOptions)(); }
CGPSOptions& CTodayItemOptions::Gps() const { return (GPSOptions)(); }

// The skin's wish comes before the user's, and hiding comes before both. With both clocks forced,
// neither shows.
bool CTodayItemOptions::ShowTabAnalogClock() const {
  return (DisplayTabClock || SkinForcesAnalogClock) && !SkinForcesDigitalClock && !SkinHidesClock;
}

bool CTodayItemOptions::ShowTabDigitalClock() const {
  return (DisplayTabDigitalClock || SkinForcesDigitalClock) && !SkinForcesAnalogClock && !SkinHidesClock;
}

bool CTodayItemOptions::ShowTabWeatherIcon() const {
  return (DisplayTabWeatherIcon || SkinForcesTabIcon) && !SkinHidesTabIcon;
}

// Gives way to a button in the skin only while the tab bar is drawn.
bool CTodayItemOptions::ShowSettingsButton() const {
  if (DrawTabs && m_SkinLayout && m_SkinLayout->HasSettingsButton()) return false;
  return DisplaySettingsButton;
}

bool CTodayItemOptions::SkinShowsLocation() const {
  return m_SkinLayout && m_SkinLayout->HasLocationObject();
}

int CTodayItemOptions::GetPanelHeight() const {
  // A skin that gives its height is as high as it says (its windows' pages included); one that
  // gives none is as high as it drew, which a nested window's page alone does not tell: the
  // skin's own objects below the page count too.
  const int content = m_SkinLayout ? m_SkinLayout->GetContentHeight() : 0;
  // With content of 80 and a drawn height of 120, a skin that gives its height gets 80 and one
  // that does not gets 120. Before anything is drawn the content height serves, and 65 scaled when
  // that is zero too.
  if (SkinGivesHeight() && content > 0) return content;
  if (m_DrawnSkinHeight > 0) return m_DrawnSkinHeight;
  if (content > 0) return content;
  return ScaleY(65);
}

bool CTodayItemOptions::SkinGivesHeight() const {
  if (!m_SkinLayout) return false;
  // Start at zero so that a size the layout leaves unset counts as not given.
  int width = 0, height = 0;
  m_SkinLayout->GetSize(width, height);
  return height > 0;
}

int CTodayItemOptions::GetTabBarHeight() const {
  if (!DrawTabs) return 0;
  int height = (int)(1.5f * (float)ScaledPointSize(TabTextStyle.size));
  // Only a clock that is not vertically centred stands on a line of its own.
  if (ShowTabDigitalClock() && !(DigitalClockAlignment & DT_VCENTER)) {
    height += (int)(1.5f * (float)ScaledPointSize(DigitalClockTextStyle.size));
  }
  // The settings button and the update-status icon are 16 pixels, 32 on a high-resolution screen.
  int button = ScreenDpi().highRes ? 32 : 16;
  int minimum = TabTextOffsetY + button;
  // The skin's own button takes the place of the built-in one, so no height is reserved for it.
  if (m_SkinLayout && m_SkinLayout->IsLoaded() && m_SkinLayout->HasSettingsButton()) minimum = TabTextOffsetY;
  return std::max(height, minimum);
}

int CTodayItemOptions::GetItemHeight(int location) const {
  int height = GetPanelHeight();
  if (GetLocationCount() <= 0) return height;
  int tabs = DrawTabs ? GetTabBarHeight() : 0;
  bool enabled = IsLocationEnabled(location, false) && GetLocation(location);
  // Maps without a weather source: a single icon row replaces the panel, and the update-time row
  // is left out as well.
  if (enabled && TodayMapsShown(location) > 0 && !TodayHasWeatherSources(location))
    return Base().m_DownloadedIconSize + ScaleY(1) + tabs;
  return height + GetRowsBelowSkin(location) + tabs;
}

// The part of the height that lies under the skin, zero when there are no locations. An
// update-time row of 9 pixels and an icon row of 33 give 42.
int CTodayItemOptions::GetRowsBelowSkin(int location) const {
  if (GetLocationCount() <= 0) return 0;
  bool enabled = IsLocationEnabled(location, false) && GetLocation(location);
  int rows = 0;
  // This row does not depend on the location being enabled, whereas the icon row below does.
  if (DisplayLastUpdateTime) rows += ScaleY(RoundFontSize(ForecastFontSize) + 2);
  if (DisplayIconIconsBelow && enabled && TodayMapsShown(location) > 0)
    rows += Base().m_DownloadedIconSize + ScaleY(1);
  return rows;
}

void CTodayItemOptions::GetPanelRects(int left, int top, int right, const RECT& statusIcon, RECT* tabs,
                                      RECT* panel) const {
  // With the settings button shown, the tabs begin past the status icon, less one scaled pixel.
  tabs->left = ShowSettingsButton() ? left + statusIcon.right - ScaleX(1) : left - ScaleX(1);
  tabs->top = top;
  tabs->right = right;
  tabs->bottom = top + ScaleY(1) + GetTabBarHeight();
  panel->left = left;
  panel->right = right;
  // The panel moves up to top when there is no tab bar, and its height comes from GetPanelHeight,
  // without the rows below the skin.
  panel->top = DrawTabs ? tabs->bottom : top;
  panel->bottom = panel->top + GetPanelHeight();
}
