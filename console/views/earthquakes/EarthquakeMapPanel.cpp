// The world map's information panel: the selected quake's place, magnitude, time, position and
// depth, the nearest of the user's locations within 1000 km, and the quake's reference place.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/records/ConsoleSettings.h"
#include "console/views/ConsoleViewDrawing.h"
#include "console/views/earthquakes/EarthquakeTexts.h"
#include "console/views/earthquakes/NVConsoleViewEarthquakeMap.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationList.h"
#include "core/signalling/Verify.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/time/Calendar.h"
#include "core/units/DistanceValue.h"
#include "nvtexts/TextNames.h"

namespace {

using quaketext::DistanceText;
using quaketext::LatitudeText;
using quaketext::LongitudeText;

constexpr int kPanelImage = 115;
// Farther than two places on Earth can lie apart, so the first location measured replaces it. When
// no location qualifies it stays in place, which fails the kNearbyKm test and lets a reference
// place on Earth count as nearer.
constexpr double kNoDistance = 999999.0;
constexpr double kNearbyKm = 1000.0;
// Compared with a strict "greater than", so a quake of exactly 6.5 goes unmarked.
constexpr float kMajorMagnitude = 6.5f;

// One single line of the panel's text box, from the top down.
struct PanelLines {
  HDC dc;
  RECT box;
  int step;
  // Draws into a copy of the box, so the box stays put until Next. Two calls in a row therefore
  // share one line, as the date on the right and the magnitude on the left do.
  void Draw(LPCWSTR text, UINT align) const {
    RECT r = box;
    DrawTextW(dc, text, -1, &r, DT_SINGLELINE | align | DT_NOPREFIX);
  }
  void Next() { box.top += step, box.bottom += step; }
};

}  // namespace

// Builds the panel once: while m_pInfoPanel is set the call returns at once, so a new selection
// shows only after the old panel has been dropped. It needs the selection layer, whose size
// decides where the panel goes, and it leaves the text to DrawPanelText.
void CNVConsoleViewEarthquakeMap::BuildPanel(HDC dc) {
  if (!m_pSelectionLayer || m_pInfoPanel || ConsoleSettings().TestViewSettings(SLVIEW_QMAP_NO_PANEL, 1)) return;
  // The selected index may be negative or past the end of the quake list. Either gives no quake,
  // and the panel is then drawn without text.
  CEarthquake* quake = Selected() >= 0 && Selected() < EarthquakeList().GetCount() ? EarthquakeList().GetQuake(Selected()) : nullptr;
  double nearestKm = kNoDistance;
  int nearest = -1;
  if (quake) {
    const int home = GetHomeCityIndex();
    for (int i = 0; i < GetLocationCount(); ++i) {
      CWeatherForecast* location = GetLocation(i);
      // The home location counts even when it is disabled. Other locations must be enabled, and
      // each needs a position to be measured from.
      if (!location || !(location->m_Enabled || i == home) || !location->HasPosition()) continue;
      float km = 0, bearing = 0;
      CalculateDistanceAndBearing(location->m_Latitude, location->m_Longitude, quake->m_Latitude, quake->m_Longitude,
                                  &km, &bearing);
      // The strict comparison keeps the earlier location when two are equally far.
      if (km < nearestKm) nearestKm = km, nearest = i;
    }
  }
  const int H = m_nCacheHeight, W = m_nCacheWidth;
  // The panel goes below the map when more than 60 scaled rows are left there. At scale 1 with a
  // layer 180 high, a cache 320 high gives 240 < 320 and a panel 140 high, as wide as the layer. A
  // cache 240 high gives 240 < 240, which is false, so the panel is 60 high and as wide as the
  // cache.
  m_bPanelBelowMap = ScaleY(60) + m_pSelectionLayer->GetHeight() < H;
  const int width = m_bPanelBelowMap ? m_pSelectionLayer->GetWidth() : W;
  const int height = m_bPanelBelowMap ? H - m_pSelectionLayer->GetHeight() : ScaleY(60);
  m_pInfoPanel = std::make_unique<TMyHdc>();
  if (!m_pInfoPanel->Init(dc, width, height, true, RGB(255, 255, 255))) {
    // Dropping the half-made panel lets the next call try again, since a set pointer would make it
    // return early.
    m_pInfoPanel.reset();
    return;
  }
  HDC panel = m_pInfoPanel->GetDC();
  SetBkMode(panel, TRANSPARENT);
  DrawSeparatorLine(panel, ScaleX(1), 0, m_pInfoPanel->GetWidth(), RGB(0, 0, 0));
  DrawSeparatorLine(panel, height, 0, m_pInfoPanel->GetWidth(), RGB(0, 0, 0));
  if (ScreenDpi().highRes) {
    (void)DrawResourceImageAt(panel, ScaleX(10), ScaleY(11), kPanelImage, false, 0);
  } else {
    (void)DrawResourceImageAt(panel, 10, 11, kPanelImage, false, 0);
  }
  // The white ground, the separator lines and the picture are in place by now, so without a valid
  // quake the panel stays as an empty frame.
  if (!quake || quake->IsInvalid()) return;
  DrawPanelText(panel, *quake, nearest, nearestKm);
}

// Draws latitude, longitude and depth on one line, in the first layout of kSizes whose measured
// width fits the box. The font is the caller's and is reloaded along the way.
void CNVConsoleViewEarthquakeMap::DrawPositionLine(HDC dc, CFontHolder& font, const RECT& box, const CEarthquake& quake) {
  const SharedString latitude = LoadLanguageString(kTextLat, u"Lat.");
  const SharedString longitude = LoadLanguageString(kTextLong, u"Long.");
  const SharedString depth = LoadLanguageString(kTextAtDepth, u"Depth");
  // The line as it reads best, then with single blanks between its pairs, then in smaller type:
  // a narrow panel (QVGA portrait) would otherwise cut the depth off.
  constexpr float kSizes[] = {-9.0f, -9.0f, -8.5f, -8.0f, -7.5f, -7.0f};
  constexpr int kTries = (int)(sizeof(kSizes) / sizeof(kSizes[0]));
  for (int attempt = 0; attempt < kTries; ++attempt) {
    font.Load(kSizes[attempt], 400, nullptr, 0, false, false);
    SharedString position;
    // Only the first try puts two blanks between the pairs. The second keeps the same size with
    // single blanks, and the tries after it shrink the type.
    position.Format(attempt == 0 ? u"%s %s  %s %s  %s %s" : u"%s %s %s %s %s %s", latitude.GetText(),
                    LatitudeText(quake.m_Latitude).GetText(), longitude.GetText(),
                    LongitudeText(quake.m_Longitude).GetText(), depth.GetText(), DistanceText(quake.m_Depth).GetText());
    RECT measured{0, 0, 0, 0};
    (void)DrawTextW(dc, position.GetText(), -1, &measured, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    // The last and smallest size is drawn even if it is still too wide, so the line is cut at the
    // box's edge rather than left out.
    if (measured.right - measured.left <= box.right - box.left || attempt == kTries - 1) {
      RECT r = box;
      DrawTextW(dc, position.GetText(), -1, &r, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
      break;
    }
  }
  // The caller draws its remaining lines with this font, so it gets the normal size back whichever
  // try fitted.
  font.Load(-9.0f, 400, nullptr, 0, false, false);
}

// Draws the location's icon at the right end of a text line. False means that there was no icon
// set or no location, which lets DrawPanelText try the reference place's icon instead.
bool CNVConsoleViewEarthquakeMap::DrawLineIcon(HDC dc, CWeatherForecast* location, const RECT& line) {
  CIconSet* set = CNimbovaOptionsIcons::GetIconSet(ConsoleSettings().m_nEarthquakeMapSelectedIcons);
  if (!set || !location) return false;
  const int size = set->GetSize();
  // Centred a size below the line's top, but inside the panel: the last line of a low panel
  // (QVGA portrait) would otherwise lose its icon below the panel's edge.
  const int lowest = m_pInfoPanel ? m_pInfoPanel->GetHeight() - size / 2 - ScaleY(1) : line.top + size;
  // With icons of 16 pixels in a panel 60 high at scale 1, the lowest centre is 60 - 8 - 1 = 51. A
  // line starting at 45 would put the centre at 61, so it is raised to 51.
  return DrawLocationIcon(dc, location, POINT{line.right - size, std::min<int>(line.top + size, lowest)});
}

// Finds the first location, in list order, whose city code occurs within the reference code. The
// caller must hold the location list lock, and should keep it for as long as it uses the returned
// pointer.
CWeatherForecast* CNVConsoleViewEarthquakeMap::LocationOfReferenceCode(const SharedString& code) const {
  NV_VERIFY(CLocationListLock::IsHeldByThisThread());
  if (code.IsEmpty()) return nullptr;
  const std::u16string reference = code.GetText();
  const int home = GetHomeCityIndex();
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location || !(location->m_Enabled || i == home) || !location->HasPositionAndTimeZone()) continue;
    // An empty city code has to be ruled out first, because a search for an empty string succeeds
    // at position 0 and would match every reference.
    if (!location->m_CityCode.IsEmpty() && reference.find(location->m_CityCode.GetText()) != std::u16string::npos) {
      return location;
    }
  }
  return nullptr;
}

// Fills the panel from the top: place, then magnitude and date on one line, then position, then up
// to two lines on nearby places. Each optional line advances the box only if it was drawn, so the
// reference place moves up when the location line is missing.
void CNVConsoleViewEarthquakeMap::DrawPanelText(HDC dc, const CEarthquake& quake, int nearest, double nearestKm) {
  // Held to the end of the method, because location pointers are used throughout and
  // LocationOfReferenceCode verifies that this thread has the lock.
  CLocationListLock listLock;
  CFontHolder font(dc, -9.0f, 400, nullptr, 0, false, false);
  const COLORREF previous = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  LOGFONT logFont = font.GetLogFont();
  // Windows gives a font height as a negative number when it means the character height, hence the
  // absolute value. A height of -12 makes lines of (int)(1.3 * 12) = 15 pixels.
  const int pixelHeight = std::abs((int)logFont.lfHeight);
  PanelLines lines{dc, RECT{(ScreenDpi().highRes ? ScaleX(16) : 20) + ScaleX(2), 0,
                            m_pInfoPanel->GetWidth() - ScaleX(2), (int)(1.3 * pixelHeight)},
                   (int)(1.3 * pixelHeight)};
  lines.Draw(quake.m_Place.GetText(), DT_LEFT);
  lines.Next();
  WCHAR when[64] = {0};
  FormatRelativeDateUtc(&quake.m_Time, when, 64, 10);
  lines.Draw(when, DT_RIGHT);
  const SharedString magnitudeWord = LoadLanguageString(kTextMagnitude, u"Magnitude");
  SharedString magnitude;
  // A quake of 7.1 reads "** Magnitude 7.1 **" and one of 6.5 reads "Magnitude 6.5", given the
  // English word.
  magnitude.Format(quake.m_Magnitude > kMajorMagnitude ? u"** %s %2.1f **" : u"%s %2.1f", magnitudeWord.GetText(),
                   (double)quake.m_Magnitude);
  lines.Draw(magnitude.GetText(), DT_LEFT);
  lines.Next();
  DrawPositionLine(dc, font, lines.box, quake);
  lines.Next();
  CWeatherForecast* location = nearest >= 0 ? GetLocation(nearest) : nullptr;
  bool iconDrawn = false;
  const bool lineFour = nearestKm < kNearbyKm && location && IsLocationEnabled(nearest, true);
  if (lineFour) {
    SharedString line;
    // The home location's name is set in square brackets.
    line.Format(nearest == GetHomeCityIndex() ? u"%s %s [%s]" : u"%s %s %s", DistanceText(nearestKm).GetText(),
                LoadLanguageString(kTextFromPlace, u"from").GetText(), location->m_CityName.GetText());
    lines.Draw(line.GetText(), DT_LEFT);
    iconDrawn = DrawLineIcon(dc, location, lines.box);
    lines.Next();
  }
  // The quake's own reference place, when it is nearer than the nearest location and is not
  // the location line 4 already named.
  const bool namedAbove = lineFour && !location->m_CityCode.IsEmpty() &&
                          std::u16string(quake.m_NearestCode.GetText()).find(location->m_CityCode.GetText()) !=
                              std::u16string::npos;
  const bool otherPlace = !namedAbove;
  // With the nearest location 120 km away, a reference place at 35 km adds a second line and one
  // at 300 km adds none. With the nearest location at 1500 km and the reference at 1200 km, only
  // the reference is shown.
  if (!quake.m_NearestCode.IsEmpty() && quake.m_NearestDistance < nearestKm && otherPlace) {
    SharedString line;
    line.Format(u"%s %s %s, %s", DistanceText(quake.m_NearestDistance).GetText(),
                LoadLanguageString(kTextFromPlace, u"from").GetText(), quake.m_NearestName.GetText(),
                quake.m_NearestCountry.GetText());
    lines.Draw(line.GetText(), DT_LEFT);
    // The icon of the reference place, when it is one of the user's locations.
    if (!iconDrawn) {
      if (CWeatherForecast* place = LocationOfReferenceCode(quake.m_NearestCode)) (void)DrawLineIcon(dc, place, lines.box);
    }
  }
  SetTextColor(dc, previous);
}
