#include "today/skin/TodaySkinDirectives.h"

#include <algorithm>
#include <climits>

#include <cwchar>

#include "core/drawing/ScreenDpi.h"
#include "core/drawing/SkinServices.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinGeometry.h"
#include "skin/geometry/SkinScale.h"
#include "skin/geometry/SkinTextStyleLine.h"
#include "skin/host/SkinHomeScreen.h"
#include "skin/layout/SkinLayout.h"
#include "today/locations/TodayLocationExtras.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"

namespace {

// A block line: cut at its first line break; false at the end of the file or of the block.
bool BlockLine(const std::function<bool(std::u16string*)>& nextLine, std::u16string* line) {
  if (!nextLine(line)) return false;
  size_t cut = line->find_first_of(u"\r\n");
  if (cut != std::u16string::npos) line->resize(cut);
  return !line->empty();
}

// The item's text-style line: the Today text colour unless the line gives a colour (the
// engine's parser starts from the item's defaults through the hooks).
bool ReadStyle(const std::u16string& line, SkinTextStyle* style) {
  return ParseTextStyle(&line, style);
}

bool ReadColour(const std::u16string& line, DWORD* colour) {
  int r = 0, g = 0, b = 0;
  if (ScanWholeNumbers(line.c_str(), u"%-%-%", INT_MIN, INT_MAX, {&r, &g, &b}) != 3 &&
      ScanWholeNumbers(line.c_str(), u"%,%,%", INT_MIN, INT_MAX, {&r, &g, &b}) != 3) {
    return false;
  }
  *colour = (DWORD)((r & 0xFF) + (g & 0xFF) * 256 + (b & 0xFF) * 65536);
  return true;
}

// A damaged skin's offsets are held far beyond any screen, as the skin engine holds its values,
// so that the tab bar's sums of them cannot overflow.
constexpr int kLargestOffset = 1 << 20;

void ReadOffset(const std::u16string& line, bool hiRes, bool hiDpi, CTodayItemOptions* o) {
  // "%d,%d" through the checked reader: a number beyond an int is held like any too large one,
  // where "%d" wrapped 4294967299 into 3.
  long long wideX = 0, wideY = 0;
  size_t used = 0;
  int read = 0;
  if (ScanLeadingWholeNumber(line.c_str(), INT_MIN, INT_MAX, &wideX, &used) != WholeNumber::kNone) {
    read = 1;
    const WCHAR* rest = line.c_str() + used;
    // A skin's line may go on after its numbers, as "%d,%d" allowed.
    if (*rest == u',' &&
        ScanLeadingWholeNumber(rest + 1, INT_MIN, INT_MAX, &wideY, &used) != WholeNumber::kNone)
      read = 2;
  }
  const int x = (int)std::clamp(wideX, (long long)-kLargestOffset, (long long)kLargestOffset);
  const int y = (int)std::clamp(wideY, (long long)-kLargestOffset, (long long)kLargestOffset);
  if (read == 2) {
    o->TabTextOffsetX = ScaleSkinX(x, hiRes, hiDpi);
    o->TabTextOffsetY = ScaleSkinY(y, hiRes, hiDpi);
  } else if (read == 1) {
    // A single number is the vertical offset.
    o->TabTextOffsetX = 0;
    o->TabTextOffsetY = ScaleSkinY(x, hiRes, hiDpi);
  } else {
    o->TabTextOffsetX = o->TabTextOffsetY = 0;
  }
}

// The alignment after the line's first comma, when it has one.
void AlignmentAfterComma(const std::u16string& line, DWORD* alignment) {
  size_t comma = line.find(u',');
  if (comma == std::u16string::npos) return;
  std::u16string rest = line.substr(comma + 1);
  *alignment = ParseTextAlignment(&rest);
}

void ReadIconLine(const std::u16string& line, CTodayItemOptions* o) {
  std::u16string upper = UpperCase(line);
  bool forecast = upper.find(u"FORE") != std::u16string::npos;
  bool current = !forecast && upper.find(u"CURRENT") != std::u16string::npos;
  o->SkinForcesTabIcon = forecast || current;
  o->TabIconFromForecast = forecast;
  o->SkinHidesTabIcon = !forecast && !current;
  AlignmentAfterComma(line, &o->TabIconAlignment);
}

void RootReset(CSkinLayout* root) {
  TodayItem().options.Lock()->SetDefaults();
  const int side = ScreenDpi().highRes ? 32 : 16;
  root->SetSettingsButtonRect(RECT{0, 0, side, side});
}

// Another skin file starts from the tab bar's defaults; the same file read again keeps what its
// last parse set until the parse resets it.
void RootSkinFileChanging(CSkinLayout*) { TodayItem().options.Lock()->SetDefaults(); }

void NoTabBar() { TodayItem().options.Lock()->DrawTabs = false; }

void ThemeColour(SkinTextStyle* style) {
  style->textColour = GetSkinTodayTextColour();
  style->themeColour = true;
}

void ObjectStyle(SkinTextStyle* style) {
  ThemeColour(style);
  style->size = TodayItem().options.Lock()->ForecastFontSize;
}

int SelectedIconSize() { return TodayItem().options.Lock()->SelectedIcons; }

bool WindArrowOverlay() { return TodayItem().options.Lock()->DisplayWindArrowWeatherIconOverlay; }

bool MapShownOnTodayScreen(CWeatherForecast* location, int map) {
  const CMapImage* image = location->GetMap(map);
  return image && image->GetDisplayRadarImage();
}

bool DrawMapIcon(HDC dc, CWeatherForecast* location, int map, const RECT& square) {
  const CMapImage* image = location->GetMap(map);
  return image && DrawTodayMapIcon(*image, dc, square, nullptr);
}

// The user's touch-handling option decides whether the item's skins may start programs.
bool ProgramsAllowed() { return TodayItem().options.Lock()->EnableTodayScreenTouchHandling; }

// The console's view a tap on a drawn map opens.
constexpr int kMapsView = 3;

CSkinHomeScreenHooks MakeHooks() {
  CSkinHomeScreenHooks hooks;
  hooks.rootReset = &RootReset;
  hooks.noTabBar = &NoTabBar;
  hooks.tabBarBlock = &ReadTodayTabBarBlock;
  hooks.locationObject = &NoTabBar;
  hooks.rootSkinFileChanging = &RootSkinFileChanging;
  hooks.objectStyle = &ObjectStyle;
  hooks.styleLineDefaults = &ThemeColour;
  hooks.selectedIconSize = &SelectedIconSize;
  hooks.windArrowOverlay = &WindArrowOverlay;
  hooks.mapCounts = &MapShownOnTodayScreen;
  hooks.drawMap = &DrawMapIcon;
  hooks.mapsViewIndex = kMapsView;
  hooks.itemCommands = true;
  hooks.programsAllowed = &ProgramsAllowed;
  return hooks;
}

const CSkinHomeScreenHooks kHooks = MakeHooks();

}  // namespace

void InstallTodaySkinDirectives() { SetSkinHomeScreenHooks(&kHooks); }

void ReadTodayTabBarBlock(CSkinLayout* layout, bool hiRes, const std::function<bool(std::u16string*)>& nextLine) {
  auto options = TodayItem().options.Lock();
  CTodayItemOptions* o = &*options;
  o->DrawTabs = true;
  std::u16string line;
  if (!BlockLine(nextLine, &line)) return;
  (void)ReadStyle(line, &o->TabTextStyle);
  if (!BlockLine(nextLine, &line)) return;
  // Beyond an int the opacity is the largest, as any too large one, not another one wrapped.
  long long opacity = 0;
  size_t used = 0;
  (void)ScanLeadingWholeNumber(line.c_str(), INT_MIN, INT_MAX, &opacity, &used);
  o->TabFillOpacity = (int)opacity;
  if (!BlockLine(nextLine, &line)) return;
  (void)ReadColour(line, &o->TabFillColour);
  if (!BlockLine(nextLine, &line)) return;
  ReadOffset(line, hiRes, layout && layout->IsHiDpi(), o);
  if (!BlockLine(nextLine, &line)) return;
  o->TabLabelAlignment = ParseTextAlignment(&line);
  if (!BlockLine(nextLine, &line)) return;
  std::u16string clock = UpperCase(line);
  bool analog = clock.find(u"AN") != std::u16string::npos;
  bool digital = !analog && clock.find(u"DIG") != std::u16string::npos;
  o->SkinForcesAnalogClock = analog;
  o->SkinForcesDigitalClock = digital;
  o->SkinHidesClock = !analog && !digital;
  if (digital) {
    AlignmentAfterComma(line, &o->DigitalClockAlignment);
    if (!BlockLine(nextLine, &line)) return;
    (void)ReadStyle(line, &o->DigitalClockTextStyle);
  }
  if (!BlockLine(nextLine, &line)) return;
  SkinTextStyle ignored;
  if (ReadStyle(line, &ignored) && !BlockLine(nextLine, &line)) return;
  ReadIconLine(line, o);
}
