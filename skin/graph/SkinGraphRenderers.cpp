// Time charts of a location's forecast. A record's x is its hours from the start scaled into
// the box; records are walked from the first day record at or after the start, in list order,
// until one lies past the end or right of the box. Curves join the points that have a value
// and simply pass over records without one.
#include "skin/graph/SkinGraphRenderers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "core/astronomy/SunTimes.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/locations/WeatherForecast.h"
#include "core/time/Calendar.h"
#include "core/units/TemperatureValue.h"
#include "platform/text/wtext.h"

namespace {

float SpanHours(const SkinGraphArea& area) {
  float span = DiffHours(&area.end, &area.start);
  return span > 0.0f ? span : 1.0f;
}

int XAtHours(const SkinGraphArea& area, double hours) {
  double width = area.box.right - area.box.left;
  return area.box.left + static_cast<int>(width * (1.0 / SpanHours(area)) * hours);
}

int XOf(const SkinGraphArea& area, const SYSTEMTIME& from, const SYSTEMTIME& time) {
  return XAtHours(area, DiffHours(&time, &from));
}

SYSTEMTIME LocalStart(const SkinGraphArea& area) {
  SYSTEMTIME local = area.start;
  area.location->UTCToLocationTime(&local, false);
  return local;
}

// The list index of the first day record at or after the time; -1 when there is none.
int FirstDayIndex(CWeatherRecordList& list, const SYSTEMTIME& from) {
  SYSTEMTIME first = from;
  CWeatherRecord* record = list.FindFirstDay(&first);
  for (int i = 0; record && i < list.GetCount(); ++i) {
    if (list.GetRecord(i) == record) return i;
  }
  return -1;
}

// Visits the records of the span with their x, from the first day record at or after `from`.
void WalkRecords(const SkinGraphArea& area, const SYSTEMTIME& from,
                 const std::function<bool(CWeatherRecord&, int)>& visit) {
  CWeatherRecordList& list = area.location->m_ForecastList;
  for (int i = FirstDayIndex(list, from); i >= 0 && i < list.GetCount(); ++i) {
    CWeatherRecord* r = list.GetRecord(i);
    if (!r) continue;
    if (DiffHours(&r->Time, &area.end) > 0.0f) return;
    int x = XOf(area, area.start, r->Time);
    if (x > area.box.right) return;
    if (x >= area.box.left && !visit(*r, x)) return;
  }
}

class PenScope {
 public:
  PenScope(HDC dc, int width, COLORREF colour)
      : m_Dc(dc), m_Pen(CreatePen(PS_SOLID, width, colour)), m_Old(SelectObject(dc, m_Pen)) {}
  ~PenScope() {
    SelectObject(m_Dc, m_Old);
    DeleteObject(m_Pen);
  }
  PenScope(const PenScope&) = delete;
  PenScope& operator=(const PenScope&) = delete;

 private:
  HDC m_Dc;
  HPEN m_Pen;
  HGDIOBJ m_Old;
};

using ValueOf = std::function<std::optional<int>(const CWeatherRecord&)>;

void DrawCurve(const SkinGraphArea& area, int maximum, int minimum, COLORREF colour,
               const ValueOf& valueOf) {
  if (!area.dc || !area.location) return;
  int range = static_cast<int>((static_cast<double>(maximum) - minimum) * 1.2);
  if (range <= 0) return;
  PenScope pen(area.dc, ScaleX(2), colour);
  bool started = false;
  int height = area.box.bottom - area.box.top;
  WalkRecords(area, area.start, [&](CWeatherRecord& record, int x) {
    std::optional<int> value = valueOf(record);
    if (!value) return true;
    int y = area.box.bottom - ((*value - minimum) * height) / range;
    if (started)
      LineTo(area.dc, x, y);
    else
      MoveToEx(area.dc, x, y, nullptr);
    started = true;
    return true;
  });
}

void FillBand(HDC dc, const RECT& box, int left, int right, COLORREF colour) {
  RECT band{std::max(left, static_cast<int>(box.left)), box.top,
            std::min(right, static_cast<int>(box.right)), box.bottom};
  if (band.right <= band.left) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &band, brush);
  DeleteObject(brush);
}

void DrawDayName(const SkinGraphArea& area, CFontHolder& font, int from, int to,
                 const SYSTEMTIME& date) {
  const RECT& box = area.box;
  if (from < box.left || to > box.right) return;
  WCHAR name[32] = {};
  if (!GetDayName(GetDayOfWeek(date.wYear, date.wMonth, date.wDay), name, 32, true)) return;
  RECT rect{from - ScaleX(40), box.bottom - ScaleY(2) - font.GetSize(), to + ScaleX(40),
            box.bottom - ScaleY(2)};
  SetBkMode(area.dc, TRANSPARENT);
  DrawTextW(area.dc, name, -1, &rect, DT_CENTER | DT_SINGLELINE);
}

void DrawTicks(const SkinGraphArea& area, int step) {
  SYSTEMTIME midnight = LocalStart(area);
  SYSTEMTIME localStart = midnight;
  midnight.wHour = midnight.wMinute = midnight.wSecond = midnight.wMilliseconds = 0;
  PenScope pen(area.dc, ScaleX(1), RGB(0, 0, 0));
  for (int hours = 0;; hours += step) {
    double at = DiffHours(&midnight, &localStart) + static_cast<float>(hours);
    int x = XAtHours(area, at);
    if (x > area.box.right) return;
    if (x < area.box.left) continue;
    int hourOfDay = hours % 24;
    int length = (hourOfDay % 12 == 0) ? 4 : (hourOfDay % 6 == 0 ? 3 : 2);
    MoveToEx(area.dc, x, area.box.bottom, nullptr);
    LineTo(area.dc, x, area.box.bottom - ScaleY(length));
  }
}

void DrawDottedGrid(const SkinGraphArea& area, int labelHeight) {
  const RECT& box = area.box;
  for (int y = box.top + 1; y < box.bottom - labelHeight; y += ScaleY(4)) {
    for (int x = box.left; x < box.right; x += ScaleX(6)) {
      MoveToEx(area.dc, x, y, nullptr);
      LineTo(area.dc, std::min(x + ScaleX(3), static_cast<int>(box.right)), y);
    }
  }
}

bool HasDate(const SYSTEMTIME& time) { return time.wYear > 1999; }

// Where an icon of the icon row goes, whether it shows the day's or the night's picture, and the
// place's day of the month it belongs to.
struct IconSpot {
  int x = 0;
  bool day = true;
  int date = 0;
};

// An hourly record's time is UTC: it is placed from the start as it is, and judged by the sun of
// the place's own date at that moment (the UTC date is another day for much of the day far from
// Greenwich).
IconSpot HourSpot(const SkinGraphArea& area, const CWeatherRecord& record) {
  CWeatherForecast& location = *area.location;
  location.CalculateSunTimesFor(record);
  return IconSpot{XOf(area, area.start, record.Time), location.IsDaytime(&record.Time),
                  location.GetRecordDate(record).wDay};
}

// A day record is dated in the place's time and stands at that day's sunrise (solar noon where
// the sun does not rise). Today's sunrise has often passed, so its icon is held at the left edge,
// and on a long, narrow row the next sunrise can come within an icon's width: an icon is never
// placed left of `firstFree`, the right edge of the icon drawn before it.
IconSpot DaySpot(const SkinGraphArea& area, const SYSTEMTIME& localStart,
                 const CWeatherRecord& record, int firstFree) {
  CWeatherForecast& location = *area.location;
  location.CalculateSunTimesFor(record);
  const SYSTEMTIME& anchor =
      HasDate(location.m_Sunrise) ? location.m_Sunrise : location.m_SolarNoon;
  const int x = std::max(XOf(area, localStart, anchor), static_cast<int>(area.box.left));
  return IconSpot{std::max(x, firstFree), true, record.Time.wDay};
}

}  // namespace

void DrawDayNightBands(const SkinGraphArea& area, bool labels, COLORREF day, COLORREF night) {
  if (!area.dc || !area.location) return;
  float span = SpanHours(area);
  int step = span <= 24.0f ? 3 : 6;
  CFontHolder font(area.dc, -8.0f, FW_NORMAL, u"Tahoma", 0, false, false);
  CWeatherForecast& location = *area.location;
  SYSTEMTIME rise =
      CalculateSunEvent(location.m_Latitude, location.m_Longitude, area.start, true, kSunOfficial);
  SYSTEMTIME set =
      CalculateSunEvent(location.m_Latitude, location.m_Longitude, area.start, false, kSunOfficial);
  SYSTEMTIME localDay = LocalStart(area);
  if (HasDate(rise) && HasDate(set)) {
    double v = DiffHours(&set, &area.start) - 24.0;
    double w = DiffHours(&rise, &area.start);
    if (v > 0) {
      v -= 24.0;
      w -= 24.0;
    }
    for (;; v += 24.0, w += 24.0) {
      int nightLeft = XAtHours(area, v), nightRight = XAtHours(area, w);
      int dayRight = XAtHours(area, v + 24.0);
      if (nightLeft > area.box.right) break;
      FillBand(area.dc, area.box, nightLeft, nightRight, night);
      if (nightRight <= area.box.right) FillBand(area.dc, area.box, nightRight, dayRight, day);
      if (labels) {
        // The day a band belongs to is the location's date at its middle.
        SYSTEMTIME date = area.start;
        AddToSystemTime(&date, 0, 0, 0, 0, static_cast<int>((w + v + 24.0) * 30.0), 0);
        location.UTCToLocationTime(&date, false);
        DrawDayName(area, font, nightRight, dayRight, date);
      }
    }
  } else {
    bool midnightSun = IsPolarDayOrNight(location.m_Latitude, area.start);
    FillBand(area.dc, area.box, area.box.left, area.box.right, midnightSun ? day : night);
    if (labels) {
      SYSTEMTIME midnight = localDay;
      midnight.wHour = midnight.wMinute = midnight.wSecond = 0;
      double first = DiffHours(&midnight, &localDay);
      SYSTEMTIME date = midnight;
      for (int d = 0; XAtHours(area, first + 24.0 * d + 6) <= area.box.right; ++d) {
        DrawDayName(area, font, XAtHours(area, first + 24.0 * d + 6),
                    XAtHours(area, first + 24.0 * d + 18), date);
        AddToSystemTime(&date, 0, 0, 1, 0, 0, 0);
      }
    }
  }
  DrawTicks(area, step);
  DrawDottedGrid(area, labels ? font.GetSize() : 0);
}

void GetTemperatureRange(const SkinGraphArea& area, int& maximum, int& minimum) {
  maximum = -99999;
  minimum = 99999;
  if (!area.location) return;
  CWeatherRecordList& list = area.location->m_ForecastList;
  auto count = [&](const CTemperatureValue& value) {
    if (!value.IsValid()) return;
    int rounded = value.GetRounded(0);
    maximum = std::max(maximum, rounded);
    minimum = std::min(minimum, rounded);
  };
  for (int i = FirstDayIndex(list, area.start); i >= 0 && i < list.GetCount(); ++i) {
    CWeatherRecord* r = list.GetRecord(i);
    if (!r) continue;
    if (r->Temperature.IsValid()) {
      count(r->Temperature);
    } else {
      count(r->TempHigh);
      count(r->TempLow);
    }
    if (DiffHours(&r->Time, &area.end) >= 0.0f) return;
  }
}

void DrawTemperatureScale(const SkinGraphArea& area, int maximum, int minimum) {
  if (!area.dc || !area.location) return;
  double range = static_cast<int>((static_cast<double>(maximum) - minimum) * 1.2);
  if (range <= 0) return;
  const RECT& box = area.box;
  int height = box.bottom - box.top;
  auto yOf = [&](const CTemperatureValue& value) {
    return box.bottom - static_cast<int>((value.Get(0) - minimum) * height / range);
  };
  SYSTEMTIME localStart = LocalStart(area);
  CWeatherRecordList& list = area.location->m_ForecastList;
  for (int i = FirstDayIndex(list, area.start); i >= 0 && i < list.GetCount(); ++i) {
    CWeatherRecord* r = list.GetRecord(i);
    if (!r || r->HasTimeOfDay) continue;
    double hours = DiffHours(&r->Time, &localStart);
    int x1 = XAtHours(area, hours);
    int x2 = std::min(XAtHours(area, hours + 24.0), static_cast<int>(box.right));
    if (x1 > box.right) return;
    x1 = std::max(x1, static_cast<int>(box.left));
    if (!r->TempHigh.IsValid() || !r->TempLow.IsValid() || x2 <= x1) continue;
    RECT bar{x1, yOf(r->TempHigh), x2, yOf(r->TempLow)};
    GradientFillRect(area.dc, &bar, GetTemperatureColour(r->TempHigh, -9999),
                     GetTemperatureColour(r->TempLow, -9999));
  }
}

void DrawTemperatureGraph(const SkinGraphArea& area, int maximum, int minimum, COLORREF colour) {
  DrawCurve(area, maximum, minimum, colour, [](const CWeatherRecord& r) -> std::optional<int> {
    if (!r.Temperature.IsValid()) return std::nullopt;
    return r.Temperature.GetRounded(0);
  });
}

void DrawPercentGraph(const SkinGraphArea& area, int maximum, int minimum, COLORREF colour) {
  DrawCurve(area, maximum, minimum, colour, [](const CWeatherRecord& r) -> std::optional<int> {
    if (r.PrecipitationChance < 0) return std::nullopt;
    return r.PrecipitationChance;
  });
}

void DrawPercentGraph2(const SkinGraphArea& area, int maximum, int minimum, COLORREF colour) {
  DrawCurve(area, maximum, minimum, colour, [](const CWeatherRecord& r) -> std::optional<int> {
    int humidity = r.GetHumidity();
    if (humidity < 0) return std::nullopt;
    return humidity;
  });
}

void DrawPressureGraph(const SkinGraphArea& area, int maximum, int minimum, COLORREF colour) {
  DrawCurve(area, maximum, minimum, colour, [](const CWeatherRecord& r) -> std::optional<int> {
    if (!r.Pressure.IsValid()) return std::nullopt;
    return r.Pressure.GetRounded(0);
  });
}

void DrawCustomGraph(const SkinGraphArea& area, bool hourly, CIconSet* icons) {
  if (!area.dc || !area.location || !icons) return;
  const RECT& box = area.box;
  int size = icons->GetSize();
  SYSTEMTIME localStart = LocalStart(area);
  CWeatherRecordList& list = area.location->m_ForecastList;
  bool drewAny = false;
  bool lastDay = false;
  int lastIcon = 0, lastDate = 0;
  int firstFree = box.left;
  for (int i = FirstDayIndex(list, localStart); i >= 0 && i < list.GetCount(); ++i) {
    CWeatherRecord* r = list.GetRecord(i);
    if (!r || (r->HasTimeOfDay && !hourly)) continue;
    IconSpot spot = r->HasTimeOfDay ? HourSpot(area, *r) : DaySpot(area, localStart, *r, firstFree);
    if (spot.x < box.left) continue;
    if (drewAny && spot.day == lastDay && r->Icon == lastIcon && spot.date == lastDate) continue;
    if (spot.x + size > box.right) return;
    POINT centre{spot.x + size / 2, box.top + size / 2};
    if (icons->DrawIcon(area.dc, centre, r->Icon, spot.day, true, &r->Time, false, r->WindDirection,
                        &r->WindSpeed))
      firstFree = spot.x + size;
    drewAny = true;
    lastDay = spot.day;
    lastIcon = r->Icon;
    lastDate = spot.date;
  }
}
