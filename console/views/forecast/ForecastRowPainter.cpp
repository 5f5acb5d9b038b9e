// How one row of the Forecast view looks. The date column stacks day name, day of the month and
// month (or hour); the other cells show one quantity each, with "-" for a value the record does
// not have, so a gap in the data never reads as a zero.
#include "console/views/forecast/ForecastRowPainter.h"

#include <algorithm>
#include <cstdio>

#include "console/views/ConsoleViewDrawing.h"
#include "core/astronomy/Moon.h"
#include "core/astronomy/SunTimes.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconCodes.h"
#include "core/icons/IconSet.h"
#include "core/icons/WindArrow.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/UnitSettings.h"
#include "core/text/SharedString.h"
#include "core/text/TextBasics.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/locale/locale.h"
#include "platform/text/wtext.h"

namespace {

constexpr int kSunPicture = 300;
constexpr UINT kFirstConditionText = 32000;
constexpr COLORREF kSunriseColour = 0x006699;
constexpr int kMinutesPerDay = 1440;

// Wind strengths (mph) at which the arrow turns from light to moderate and to strong.
constexpr float kLightWind = 12.7f;
constexpr float kStrongWind = 32.7f;

void Text(HDC dc, LPCWSTR text, RECT box, UINT format) { DrawTextW(dc, text, -1, &box, format); }

// Pixels that grow with the screen only on a high-resolution one (the sun picture's texts are
// placed on the picture, which has its own size per screen class).
int PictureX(int n) { return ScreenDpi().highRes ? ScaleX(n) : n; }
int PictureY(int n) { return ScreenDpi().highRes ? ScaleY(n) : n; }

int Middle(const RECT& cell) { return (cell.top + cell.bottom) / 2; }

// The upper and lower of the two text bands around the cell's middle.
RECT UpperBand(const RECT& cell, int fh) {
  return RECT{cell.left, Middle(cell) - fh * 3 / 2, cell.right, Middle(cell)};
}
RECT LowerBand(const RECT& cell, int fh) {
  return RECT{cell.left, Middle(cell), cell.right, Middle(cell) + fh * 3 / 2};
}

void TwoBands(HDC dc, const RECT& cell, int fh, LPCWSTR first, LPCWSTR second) {
  Text(dc, first, UpperBand(cell, fh), DT_CENTER | DT_SINGLELINE);
  Text(dc, second, LowerBand(cell, fh), DT_CENTER | DT_SINGLELINE);
}

void Centred(HDC dc, const RECT& cell, LPCWSTR text) {
  Text(dc, text, cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void Percent(HDC dc, const RECT& cell, int value) {
  WCHAR text[16] = u"-";
  if (value >= 0) swprintf(text, 16, u"%d%%", value);
  Centred(dc, cell, text);
}

void FormatTemperature(const CTemperatureValue& value, WCHAR* text) {
  if (!value.IsValid()) {
    wcscpy(text, u"-");
    return;
  }
  value.Format(text, UnitSettings().m_TemperatureUnits, 0, true, true);
  UseDegreeSign(text);
}

CTemperatureValue FeelsLike(const CWeatherRecord& record, const CTemperatureValue& temperature) {
  return ComputeFeelsLikeTemperature(temperature, record.WindSpeed, record.GetHumidity());
}

// The record's temperature (an hour) or its high and low (a day), and the feels-like
// counterpart of the same.
void TemperatureTexts(const CWeatherRecord& record, WCHAR* value, WCHAR* feels) {
  if (record.HasTimeOfDay) {
    FormatTemperature(record.Temperature, value);
    FormatTemperature(FeelsLike(record, record.Temperature), feels);
    return;
  }
  FormatHighLowTemperatures(record.TempHigh, record.TempLow, value);
  const CTemperatureValue high = FeelsLike(record, record.TempHigh);
  const CTemperatureValue low = FeelsLike(record, record.TempLow);
  if (!high.IsValid() && !low.IsValid()) {
    wcscpy(feels, u"-");
  } else {
    FormatHighLowTemperatures(high, low, feels);
  }
  if (!value[0]) wcscpy(value, u"-");
}

// The width of the text in the DC's font: one line, or, with a room, broken into lines that
// room wide (a word longer than the room makes it wider).
int TextWidth(HDC dc, LPCWSTR text, int room = 0) {
  RECT measured{0, 0, room, ScaleY(1000)};
  if (!*text) return 0;
  DrawTextW(dc, text, -1, &measured, DT_CALCRECT | (room > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  return measured.right - measured.left;
}

// A text wider than its room is drawn in a smaller font, down to the smallest size class that
// still reads, rather than running over what lies beside it. Gives the width in the font now
// selected; the holder puts the earlier font back when it goes.
int FitToRoom(HDC dc, CFontHolder& smaller, LPCWSTR text, int room, bool wordBreak) {
  int width = TextWidth(dc, text, wordBreak ? room : 0);
  for (float size : {-7.0f, -6.0f}) {
    if (width <= room) break;
    smaller.Create(dc, size, FW_NORMAL, nullptr, 0, false, false);
    width = TextWidth(dc, text, wordBreak ? room : 0);
  }
  return width;
}

// The day flag of a row: the sun at the location at the record's hour; a whole day is a day.
bool RowIsDay(CWeatherForecast* location, const CWeatherRecord& record) {
  if (!record.HasTimeOfDay || !location) return true;
  return location->IsDaytime(&record.Time);
}

void DrawDateColumn(HDC dc, CFontHolder& font, const CWeatherForecast* location,
                    const CWeatherRecord& record, const RECT& cell) {
  if (record.Time.wYear == 0) return;
  SYSTEMTIME t = record.Time;
  if (record.HasTimeOfDay && location) location->UTCToLocationTime(&t, false);
  WCHAR text[64];
  GetDayName(GetDayOfWeek(t.wYear, t.wMonth, t.wDay), text, 64, true);
  Text(dc, text, cell, DT_CENTER | DT_SINGLELINE);
  font.Load(-8, FW_NORMAL, nullptr, 0, false, false);
  if (GetDateFormatW(ForecastDateLocale(), 0, &t, u"d", text, 64) <= 0) text[0] = 0;
  Text(dc, text, cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (record.HasTimeOfDay) {
    FormatForecastTime(t, text, 64);
  } else if (GetDateFormatW(ForecastDateLocale(), 0, &t, u"MMM", text, 64) <= 0) {
    text[0] = 0;
  }
  Text(dc, text, cell, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
}

}  // namespace

// Icon and condition text. In the hourly mode the icon sits in a square as high as the row and
// the text under the icon's middle; otherwise the text takes the room right of the icon.
void DrawForecastConditionCell(HDC dc, CIconSet* icons, const CWeatherRecord& record,
                               const RECT& cell, bool day, bool hourly, bool wind) {
  const int iconSize = icons ? icons->GetSize() : 0;
  int z = hourly ? iconSize : std::max(iconSize, ScaleX(30));
  const int width = cell.right - cell.left;
  const int middle = Middle(cell);
  if (icons) {
    const POINT at{hourly ? cell.left + (cell.bottom - cell.top) / 2 : cell.left + z / 2, middle};
    icons->DrawIcon(dc, at, record.Icon, day, true, &record.Time, wind, record.WindDirection,
                    &record.WindSpeed);
  }
  const SharedString text = LoadLanguageString(
      kFirstConditionText +
          static_cast<UINT>(GetDayNightConditionCode(record.ConditionTextId, day)),
      u"");
  // A word longer than the room beside the icon takes a smaller font before it may move over
  // the icon.
  CFontHolder smaller;
  const int textWidth = FitToRoom(dc, smaller, text.GetText(), std::max(width - z, 1), true);
  if (hourly) {
    Text(dc, text.GetText(), RECT{cell.left + z, middle - z / 2, cell.right, cell.bottom},
         DT_CENTER | DT_WORDBREAK);
    return;
  }
  RECT measure{0, 0, std::max(width - z, 1), ScaleY(1000)};
  DrawTextW(dc, text.GetText(), -1, &measure, DT_CALCRECT | DT_WORDBREAK);
  const int textHeight = measure.bottom - measure.top;
  if (textWidth > width - z) z = width - ScaleX(4) - textWidth;
  const int top = middle - textHeight / 2;
  Text(dc, text.GetText(), RECT{cell.left + z, top, cell.right, top + textHeight},
       DT_CENTER | DT_WORDBREAK);
}

// Compass and arrow at the left, direction above the speed right of them.
void DrawForecastWindCell(HDC dc, CIconSet* icons, int fontHeight, const CWeatherRecord& record,
                          RECT cell) {
  const int middle = Middle(cell);
  DrawWindArrow(dc, icons, POINT{cell.left + ScaleX(15), middle + ScaleY(1)}, true,
                record.WindSpeed, record.WindDirection, kLightWind, kStrongWind);
  cell.left += ScaleX(30);
  WCHAR direction[RECORD_TEXT_SIZE] = u"-";
  WCHAR speed[QUANTITY_TEXT_SIZE] = u"-";
  if (record.WindSpeed.IsValid()) {
    record.GetWindDirectionText(direction);
    record.WindSpeed.Format(speed, UnitSettings().m_SpeedUnits, 0, true);
  }
  const int fh = fontHeight;
  Text(dc, direction, UpperBand(cell, fh), DT_CENTER | DT_SINGLELINE);
  Text(dc, speed, LowerBand(cell, fh), DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
}

void DrawForecastPressureCell(HDC dc, int fontHeight, const CWeatherRecord& record,
                              const RECT& cell) {
  if (!record.Pressure.IsValid()) {
    Centred(dc, cell, u"-");
    return;
  }
  const int unit = UnitSettings().m_PressureUnits;
  WCHAR value[QUANTITY_TEXT_SIZE];
  WCHAR unitText[QUANTITY_TEXT_SIZE] = u"";
  record.Pressure.Format(value, unit, -1, record.GetPressureTendency(), false);
  record.Pressure.GetUnitText(unitText, QUANTITY_TEXT_SIZE, unit);
  TwoBands(dc, cell, fontHeight, value, unitText);
}

namespace {

void DrawConditionCell(HDC dc, const ForecastRowContext& context, const CWeatherRecord& record,
                       const RECT& cell, bool day) {
  DrawForecastConditionCell(dc, context.icons, record, cell, day, context.mode == kForecastHourly,
                            context.mode == kForecastSummary);
}

void DrawWindCell(HDC dc, const ForecastRowContext& context, const CWeatherRecord& record,
                  const RECT& cell) {
  DrawForecastWindCell(dc, context.icons, context.fontHeight, record, cell);
}

void DrawPressureCell(HDC dc, const ForecastRowContext& context, const CWeatherRecord& record,
                      const RECT& cell) {
  DrawForecastPressureCell(dc, context.fontHeight, record, cell);
}

// The temperature and its feels-like once when they read the same, else one over the other.
void DrawTemperaturePairCell(HDC dc, const ForecastRowContext& context,
                             const CWeatherRecord& record, const RECT& cell) {
  WCHAR value[QUANTITY_TEXT_SIZE * 2];
  WCHAR feels[QUANTITY_TEXT_SIZE * 2];
  TemperatureTexts(record, value, feels);
  if (Contains(value, feels)) {
    Centred(dc, cell, value);
  } else {
    TwoBands(dc, cell, context.fontHeight, value, feels);
  }
}

void DrawSummaryRow(HDC dc, const ForecastRowContext& context, const CWeatherRecord& record,
                    const RECT* cells, bool day) {
  DrawConditionCell(dc, context, record, cells[1], day);
  WCHAR value[QUANTITY_TEXT_SIZE * 2];
  WCHAR feels[QUANTITY_TEXT_SIZE * 2];
  TemperatureTexts(record, value, feels);
  Text(dc, value, cells[2], DT_CENTER | DT_SINGLELINE);
  if (!Contains(value, feels)) Centred(dc, cells[2], feels);
  if (record.PrecipitationChance >= 0) {
    const SharedString word = LoadLanguageString(kTextPrecip, u"");
    WCHAR chance[96];
    swprintf(chance, 96, u"%d%% %s", record.PrecipitationChance, word.GetText());
    Text(dc, chance, cells[2], DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  }
}

void DrawDetailsRow(HDC dc, const ForecastRowContext& context, const CWeatherRecord& record,
                    const RECT* cells, bool day) {
  if (!context.detailsWide) {
    Percent(dc, cells[1], record.PrecipitationChance);
    Percent(dc, cells[2], record.GetHumidity());
    DrawWindCell(dc, context, record, cells[3]);
    if (context.hasPressure) DrawPressureCell(dc, context, record, cells[4]);
    return;
  }
  DrawConditionCell(dc, context, record, cells[1], day);
  DrawWindCell(dc, context, record, cells[2]);
  DrawTemperaturePairCell(dc, context, record, cells[3]);
  Percent(dc, cells[4], record.PrecipitationChance);
  Percent(dc, cells[5], record.GetHumidity());
  if (context.hasPressure) DrawPressureCell(dc, context, record, cells[6]);
}

// A sun time of the location, or the text for none.
void SunTimeText(const SYSTEMTIME& time, WCHAR* text, int length, LPCWSTR none) {
  if (time.wYear == 0) {
    swprintf(text, (size_t)length, u"%s", none);
  } else {
    FormatForecastTime(time, text, length);
  }
}

// A twilight of the date in the location's time; all zero when the sun does not reach it.
SYSTEMTIME Twilight(const CWeatherForecast& location, const SYSTEMTIME& date, bool rising) {
  SYSTEMTIME t =
      CalculateSunEvent(location.m_Latitude, location.m_Longitude, date, rising, kSunCivil);
  if (t.wYear != 0) location.UTCToLocationTime(&t, false);
  return t;
}

// The solar noon under the sun, between the twilight times, whose row its line reaches into:
// moved sideways to stay clear of them, and in a smaller font when the gap is narrower than the
// time.
void DrawNoon(HDC dc, LPCWSTR text, int sunX, int left, int right, RECT box) {
  CFontHolder smaller;
  const int width = FitToRoom(dc, smaller, text, right - left, false);
  int start = std::max(left, std::min(sunX - width / 2, right - width));
  if (width > right - left) start = (left + right - width) / 2;
  box.left = start;
  box.right = start + width;
  Text(dc, text, box, DT_CENTER | DT_SINGLELINE);
}

void DrawSunCell(HDC dc, CWeatherForecast& location, const CWeatherRecord& record,
                 const RECT& cell) {
  location.CalculateSunTimesFor(record);
  const int x = cell.left;
  const int y = std::max<int>(cell.top, Middle(cell) - (ScreenDpi().highRes ? ScaleY(18) + 1 : 18));
  DrawResourceImageAt(dc, x, y, kSunPicture, true, 0);
  auto box = [&](int dx, int dy) {
    return RECT{x + PictureX(dx), y + PictureY(dy), x + PictureX(dx) + PictureX(60), cell.bottom};
  };
  const bool known = location.HasPositionAndTimeZone();
  WCHAR text[64];
  const COLORREF previous = SetTextColor(dc, kSunriseColour);
  SunTimeText(known ? location.m_Sunrise : SYSTEMTIME{}, text, 64, u"-");
  Text(dc, text, box(20, 2), DT_SINGLELINE);
  SunTimeText(known ? location.m_Sunset : SYSTEMTIME{}, text, 64, u"");
  Text(dc, text, box(75, 2), DT_RIGHT | DT_SINGLELINE);
  SetTextColor(dc, RGB(255, 255, 255));
  SunTimeText(known ? Twilight(location, record.Time, true) : SYSTEMTIME{}, text, 64, u"");
  Text(dc, text, box(20, 25), DT_SINGLELINE);
  const int dawnEnd = x + PictureX(20) + TextWidth(dc, text);
  SunTimeText(known ? Twilight(location, record.Time, false) : SYSTEMTIME{}, text, 64, u"");
  Text(dc, text, box(75, 25), DT_RIGHT | DT_SINGLELINE);
  const int duskStart = x + PictureX(135) - TextWidth(dc, text);
  SetTextColor(dc, RGB(0, 0, 0));
  SunTimeText(known ? location.m_SolarNoon : SYSTEMTIME{}, text, 64, u"-");
  DrawNoon(dc, text, x + PictureX(78), dawnEnd + PictureX(3), duskStart - PictureX(3),
           RECT{box(50, 18).left, y + PictureY(18), box(50, 18).right, cell.bottom});
  SetTextColor(dc, previous);
}

void DrawMoonCell(HDC dc, const ForecastRowContext& context, const CWeatherRecord& record,
                  const RECT& cell, bool daytimeNow) {
  const int height = cell.bottom - cell.top;
  if (context.icons) {
    context.icons->DrawIcon(dc, POINT{cell.left + height / 2, Middle(cell)}, 0, daytimeNow, false,
                            &record.Time, false, 0, nullptr);
  }
  const SharedString phase =
      LoadLanguageString(static_cast<UINT>(GetMoonPhaseNameId(record.Time)), u"");
  RECT measure{cell.left + height, cell.top, cell.right, cell.bottom};
  DrawTextW(dc, phase.GetText(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  const int textHeight = measure.bottom - measure.top;
  const int top = Middle(cell) - textHeight / 2;
  Text(dc, phase.GetText(), RECT{cell.left + height, top, cell.right, top + textHeight},
       DT_CENTER | DT_WORDBREAK);
}

// A length of time of a day as hours and minutes; a whole day shows as 23:59.
void DrawDayLength(HDC dc, const RECT& cell, int minutes) {
  minutes = std::clamp(minutes, 0, kMinutesPerDay - 1);
  SYSTEMTIME t = {};
  t.wYear = 2000;
  t.wMonth = 1;
  t.wDay = 1;
  t.wHour = (WORD)(minutes / 60);
  t.wMinute = (WORD)(minutes % 60);
  WCHAR text[32];
  FormatRelativeDate(&t, text, 32, 16);
  Centred(dc, cell, text);
}

void DrawSunAndMoonRow(HDC dc, const ForecastRowContext& context, const CWeatherRecord& record,
                       const RECT* cells, bool daytimeNow) {
  CWeatherForecast& location = *context.location;
  DrawSunCell(dc, location, record, cells[1]);
  DrawMoonCell(dc, context, record, cells[2], daytimeNow);
  // Without a sunrise and a sunset the sun stays up (polar day) or down (polar night) all day.
  int day = 0;
  if (location.m_Sunrise.wYear != 0 && location.m_Sunset.wYear != 0) {
    day = (int)(DiffMinutes(&location.m_Sunset, &location.m_Sunrise) + 0.5f);
  } else if (IsPolarDayOrNight(location.m_Latitude, record.Time)) {
    day = kMinutesPerDay;
  }
  day = std::clamp(day, 0, kMinutesPerDay);
  DrawDayLength(dc, cells[3], day);
  DrawDayLength(dc, cells[4], kMinutesPerDay - day);
}

void DrawHourlyRow(HDC dc, const ForecastRowContext& context, const CWeatherRecord& record,
                   const RECT* cells, bool day) {
  DrawConditionCell(dc, context, record, cells[1], day);
  DrawWindCell(dc, context, record, cells[2]);
  WCHAR first[QUANTITY_TEXT_SIZE];
  WCHAR second[QUANTITY_TEXT_SIZE];
  if (record.HasTimeOfDay) {
    FormatTemperature(record.Temperature, first);
    Centred(dc, cells[3], first);
    FormatTemperature(FeelsLike(record, record.Temperature), first);
    Centred(dc, cells[4], first);
  } else {
    FormatTemperature(record.TempHigh, first);
    FormatTemperature(record.TempLow, second);
    TwoBands(dc, cells[3], context.fontHeight, first, second);
    FormatTemperature(FeelsLike(record, record.TempHigh), first);
    FormatTemperature(FeelsLike(record, record.TempLow), second);
    TwoBands(dc, cells[4], context.fontHeight, first, second);
  }
  Percent(dc, cells[5], record.GetHumidity());
}

}  // namespace

void ForecastRowCells(const ForecastRowContext& context, const RECT& rect,
                      RECT cells[kForecastListColumns]) {
  int start = rect.left;
  for (int i = 0; i < kForecastListColumns; ++i) {
    const int width = context.columnWidths[i];
    cells[i] = RECT{start + ScaleX(2), rect.top, start + width - ScaleX(2), rect.bottom};
    if (i == 0) cells[i].left = rect.left;
    start += width;
  }
}

void DrawForecastRow(HDC dc, const ForecastRowContext& context, const CWeatherRecord* record,
                     const RECT& rect, bool daytimeNow) {
  if (!record || !record->IsValid()) return;
  CFontHolder font(dc, -9, FW_BOLD, nullptr, 0, false, false);
  RECT cells[kForecastListColumns];
  ForecastRowCells(context, rect, cells);
  DrawDateColumn(dc, font, context.location, *record, cells[0]);
  if (context.location) context.location->CalculateSunTimesFor(*record);
  const bool day = RowIsDay(context.location, *record);
  switch (ForecastLayoutMode(context.mode)) {
    case kForecastDetails:
      DrawDetailsRow(dc, context, *record, cells, day);
      break;
    case kForecastSunAndMoon:
      if (context.location) DrawSunAndMoonRow(dc, context, *record, cells, daytimeNow);
      break;
    case kForecastHourly:
      DrawHourlyRow(dc, context, *record, cells, day);
      break;
    default:
      DrawSummaryRow(dc, context, *record, cells, day);
      break;
  }
}
