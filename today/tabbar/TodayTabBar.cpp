/*
 * Turns a list of labels into a bitmap of tabs and answers which tab lies under a point. SetTabs
 * and AddTab fill parallel arrays of labels, locations and widths; Render copies the panel's
 * pixels, measures the tabs whose width is still 0, lets ArrangeTabs settle widths and scroll, and
 * paints each tab into a new strip. Draw then only copies that strip, and HitTest walks the same
 * widths and scroll, so its answers fit the strip rendered last. Two marks drive the work: m_Dirty
 * asks for a new strip, a width of 0 for a new measurement.
 */
#include "today/tabbar/TodayTabBar.h"

#include <cstdlib>
#include <utility>

#include "core/drawing/AlphaImage.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/StyledText.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/signalling/Guarded.h"
#include "core/signalling/Verify.h"
#include "platform/kernel/kernel.h"
#include "skin/keywords/SkinTimeText.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"
#include "today/tabbar/AnalogClock.h"
#include "today/tabbar/ThemeColour.h"

namespace {

constexpr int kTimeTextLength = 64;

// The clock a test set, with its lock: the builder's renders and the window thread's status icon
// both read it.
CGuarded<std::function<void(SYSTEMTIME*)>>& ClockSource() {
  static CGuarded<std::function<void(SYSTEMTIME*)>> source;
  return source;
}

// The style drawn in one colour of its own: the theme mark is resolved by the tab bar.
SkinTextStyle Plain(const SkinTextStyle& style, COLORREF colour) {
  SkinTextStyle plain = style;
  plain.themeColour = false;
  plain.textColour = colour;
  return plain;
}

// The location's time of day as the tab shows it, " 10:30 ".
std::u16string TimeText(const SYSTEMTIME& time) {
  WCHAR text[kTimeTextLength] = {};
  FormatSkinRelativeDate(&time, text, kTimeTextLength, 0);
  return u" " + std::u16string(text) + u" ";
}

// MeasureStyledText adjusts the box it is given; width and height are only the box it starts from.
int MeasuredWidth(HDC dc, LPCWSTR text, const SkinTextStyle& style, int width, int height, UINT format) {
  RECT box{0, 0, width, height};
  MeasureStyledText(dc, &box, text, &style, format);
  return box.right - box.left;
}

}  // namespace

// What every tab of one render shares.
struct CTodayTabBar::TabPaint {
  HDC dc;
  int height;
  int selectedTab;
  bool itemSelected;
  int opacity;
  // The sign chooses who gets fillColour: below 0 the selected tab while the item is not selected,
  // from 1 up the other tabs, at 0 none.
  int fillOpacity;
  DWORD fillColour;
  COLORREF hostText;
  const TodayTabColours* colours;
  const SkinTextStyle* tabStyle;
  const SkinTextStyle* clockStyle;
  HFONT labelFont;
  HFONT clockFont;
};

CTodayTabBar::CTodayTabBar() = default;

CTodayTabBar::~CTodayTabBar() {
  FreeBitmaps();
  Reset();
}

void CTodayTabBar::SetClock(std::function<void(SYSTEMTIME*)> utcNow) { *ClockSource().Lock() = std::move(utcNow); }

void CTodayTabBar::Now(SYSTEMTIME* utc) {
  NV_VERIFY(utc != nullptr);
  // The function is copied out in one statement, so the lock is released before the source runs.
  std::function<void(SYSTEMTIME*)> source = *ClockSource().Lock();
  if (source) {
    source(utc);
  } else {
    GetSystemTime(utc);
  }
}

void CTodayTabBar::ForgetWidths() { m_Widths.fill(0); }

void CTodayTabBar::FreeBitmaps() {
  m_Strip.reset();
  m_PreviousStrip.reset();
  ForgetWidths();
  m_Dirty = true;
}

void CTodayTabBar::Reset() {
  for (auto& label : m_Labels) label.clear();
  ForgetWidths();
  m_Count = 0;
  m_TotalWidth = 0;
  m_Dirty = true;
}

// A new tab starts with width 0, meaning not measured yet. Measuring, drawing and hit testing
// index the arrays from 0, so m_FirstTab has to stay 0 for them to find the tab.
bool CTodayTabBar::AddTab(const std::u16string& text, int location) {
  if (m_Count >= kMaxTabs) return false;
  size_t tab = (size_t)(m_FirstTab + m_Count);
  m_Locations[tab] = location;
  m_Widths[tab] = 0;
  m_Labels[tab] = u" " + text + u" ";
  m_Dirty = true;
  ++m_Count;
  return true;
}

void CTodayTabBar::SetTabs(const std::vector<today::TabLabel>& labels) {
  Reset();
  for (const auto& label : labels) {
    // Labels beyond the sixteenth are dropped without an error.
    if (!AddTab(label.text, label.location)) break;
  }
}

void CTodayTabBar::MeasureTab(HDC strip, HFONT labelFont, int tab, const SkinTextStyle& tabStyle,
                              const SkinTextStyle& clockStyle) {
  NV_VERIFY(tab >= 0 && tab < kMaxTabs);
  // The strip must exist even for a plain label, because the analog face takes its width from the
  // strip's height.
  if (m_Widths[(size_t)tab] != 0 || !strip || !labelFont || !m_Strip) return;
  auto lockedOptions = TodayItem().options.Lock();
  const CTodayItemOptions& options = *lockedOptions;
  SelectObject(strip, labelFont);
  UINT format = options.TabLabelAlignment;
  int width = MeasuredWidth(strip, m_Labels[(size_t)tab].c_str(), tabStyle, 0, 0, format) + ScaleX(8);
  if (options.ShowTabDigitalClock()) {
    SYSTEMTIME now{};
    Now(&now);
    CFontHolder clockFont(strip, clockStyle.size, clockStyle.weight, clockStyle.face.c_str(), 0,
                          clockStyle.italic, clockStyle.underline);
    int box = ScaleX(1000);
    int clock = MeasuredWidth(strip, TimeText(now).c_str(), clockStyle, box, box, options.DigitalClockAlignment);
    // The digital time shares the label's width, so the wider of the two counts: with ScaleX one
    // to one, a 50 px label gives 58, and a 60 px time raises that to 64. The analog face stands
    // beside the label and adds to it instead.
    if (width < clock + ScaleX(4)) width = clock + ScaleX(4);
  } else if (options.ShowTabAnalogClock()) {
    width += m_Strip->GetHeight();
  }
  m_Widths[(size_t)tab] = width + options.TabTextOffsetX;
}

int CTodayTabBar::ArrangeTabs(int* widths, int count, int* total, int stripWidth, int selectedTab) {
  NV_VERIFY(widths != nullptr && total != nullptr && count > 0);
  int before = 0;
  int after = 0;
  if (selectedTab >= 0 && selectedTab < count) {
    for (int i = 0; i < selectedTab; ++i) before += widths[i];
    if (selectedTab + 1 < count) after = widths[selectedTab + 1];
  }
  // One scaled pixel is taken off the total first, so the widths end up that much wider than the
  // strip and the last tab's right border falls outside it. Widths 50 and 60 in a strip of 120,
  // with ScaleX(1) as 1, start from 109 and get 11 pixels in turn: 56 and 65, while the total
  // stops at 120.
  if (*total < stripWidth) {
    *total -= ScaleX(1);
    for (int i = 0; *total < stripWidth; i = (i + 1) % count) {
      ++widths[i];
      ++*total;
    }
    return 0;
  }
  // With no tab after the selected one, or none selected, the strip goes to its end. Widths
  // already widened by an earlier render also come down here, as 121 against 120; the ScaleX(1)
  // makes their target 0, so they do not scroll.
  if (after == 0) return StartOfTabFrom(widths, count, *total - stripWidth - ScaleX(1), selectedTab);
  int scroll = 0;
  for (int i = 0; i < count; ++i) {
    if (*total - scroll < stripWidth)
      return StartOfTabFrom(widths, count, *total - stripWidth - ScaleX(1), selectedTab);
    // Drops whole tabs from the left until the selected one starts in the left half. Five tabs of
    // 40 in a strip of 100 with the third selected: before is 80, not below 50, so scroll becomes
    // 40; 80 is below 90, and the loop stops there.
    if (before < stripWidth / 2 + scroll) break;
    scroll += widths[i];
  }
  return scroll;
}

int CTodayTabBar::StartOfTabFrom(const int* widths, int count, int scroll, int selectedTab) {
  // Never past the start of the selected tab (of the last one when none is selected), so that
  // the tab the person chose stays in sight even when it alone is wider than the strip.
  const int limit = selectedTab >= 0 && selectedTab < count ? selectedTab : count - 1;
  int start = 0;
  // Four tabs of 60 with the last selected and a scroll of 139 step through 60 and 120 to 180. A
  // scroll of 0 or less gives 0.
  for (int i = 0; i < limit && start < scroll; ++i) start += widths[i];
  return start;
}

void CTodayTabBar::DrawTabIcon(HDC dc, RECT* inner, int location, bool analog) const {
  auto lockedOptions = TodayItem().options.Lock();
  const CTodayItemOptions& options = *lockedOptions;
  if (!options.ShowTabWeatherIcon()) return;
  CWeatherForecast* place = GetLocation(location);
  CIconSet* icons = CNimbovaOptionsIcons::GetIconSet(0);
  if (!place || !icons || icons->GetSize() >= inner->bottom - inner->top) return;
  place->LoadStoredWeather(nullptr, true);
  SYSTEMTIME now{};
  Now(&now);
  bool forecast = place->m_ForecastSource != WEATHER_SOURCE_OFF;
  CWeatherRecord* record = nullptr;
  // With TabIconFromForecast the day's forecast is the only source, and without it the tab has no
  // icon. Otherwise valid current conditions come first, then the hourly forecast, then the day's.
  if (options.TabIconFromForecast) {
    if (forecast) record = place->m_ForecastList.FindFirstDay(&now);
  } else {
    if (place->m_CurrentConditionsSource != CC_SOURCE_OFF && place->HasValidCurrentConditions()) {
      record = place->GetCurrentConditions();
    }
    if (!record || !record->IsValid()) {
      record = nullptr;
      if (place->HasCurrentHourlyForecast(false)) {
        record = place->m_ForecastList.FindFirstFrom(&now);
      } else if (forecast) {
        record = place->m_ForecastList.FindFirstDay(&now);
      }
    }
  }
  if (!record || !record->IsValid()) return;
  // DT_LEFT is 0, so left alignment shows only as the absence of the other two flags. The icon
  // then has to clear the clock face, and since inner belongs to DrawTab, the label drawn later
  // moves along with it.
  if (analog && !(options.TabIconAlignment & (DT_CENTER | DT_RIGHT))) inner->left += m_Strip->GetHeight();
  icons->DrawWeatherIcon(dc, inner->left, inner->top, inner->right, inner->bottom, (int)options.TabIconAlignment,
                         record->Icon, place->IsDaytime(&now), true, nullptr, false, 0, nullptr);
}

void CTodayTabBar::DrawTab(const TabPaint& paint, int tab, int x) {
  auto lockedOptions = TodayItem().options.Lock();
  const CTodayItemOptions& options = *lockedOptions;
  HDC dc = paint.dc;
  int width = m_Widths[(size_t)tab];
  int location = m_Locations[(size_t)tab];
  bool selectedTab = tab == paint.selectedTab;
  bool highlighted = selectedTab && paint.itemSelected;
  int fillWidth = width - ScaleX(1);
  int fillHeight = paint.height - ScaleY(1);
  if (selectedTab) {
    if (paint.itemSelected) {
      // The highlight lets the panel show through only for a negative fillOpacity and a highlight
      // colour the host itself supplied.
      bool seeThrough = paint.fillOpacity < 0 && !paint.colours->defaultHighlight;
      AlphaFillRect(dc, x + 1, 0, fillWidth, fillHeight, paint.colours->highlight, seeThrough ? paint.opacity : 255);
    } else if (paint.fillOpacity < 0) {
      AlphaFillRect(dc, x + 1, 0, fillWidth, fillHeight, paint.fillColour, paint.opacity);
    }
  } else {
    if (paint.fillOpacity >= 1) AlphaFillRect(dc, x + 1, 0, fillWidth, fillHeight, paint.fillColour, paint.opacity);
    // Only unselected tabs get a bottom line, which leaves the selected tab open towards the panel
    // below.
    MoveToEx(dc, x, paint.height - ScaleY(1), nullptr);
    LineTo(dc, x + width, paint.height - ScaleY(1));
  }
  MoveToEx(dc, x + width, 0, nullptr);
  LineTo(dc, x + width, ScreenDpi().highRes ? paint.height - 1 : paint.height);

  // hostText is used here because colours->text may already hold the user's own font colour.
  COLORREF colour = paint.tabStyle->themeColour ? paint.hostText : paint.tabStyle->textColour;
  if (highlighted) colour = paint.colours->highlightText;
  RECT inner{x + ScaleX(2), 0, x + width - ScaleX(2), paint.height - ScaleY(1)};
  bool analog = options.ShowTabAnalogClock();
  DrawTabIcon(dc, &inner, location, analog);

  CWeatherForecast* place = GetLocation(location);
  if (place && (analog || options.ShowTabDigitalClock())) {
    SYSTEMTIME time{};
    Now(&time);
    place->UTCToLocationTime(&time, false);
    if (options.ShowTabDigitalClock()) {
      SelectObject(dc, paint.clockFont);
      SkinTextStyle clock = Plain(*paint.clockStyle, colour);
      DrawTextWithEllipsis(dc, &inner, TimeText(time).c_str(), &clock, options.DigitalClockAlignment, false);
    } else if (place->HasPositionAndTimeZone()) {
      // This is the strip height MeasureTab added to the width. The rectangle is lower than it is
      // wide by ScaleY(1), so its height sets the size of the face.
      RECT face{x + ScaleX(1), inner.top, x + ScaleX(1) + paint.height, inner.bottom};
      COLORREF hands = highlighted ? paint.colours->highlightText
                       : options.EnableCustomFontColour ? options.FontColour
                                                        : paint.hostText;
      DrawAnalogClock(dc, face, time.wHour, time.wMinute, hands);
    }
  }
  // The digital clock may have left its own font selected.
  SelectObject(dc, paint.labelFont);
  SkinTextStyle label = Plain(*paint.tabStyle, colour);
  DrawTextWithEllipsis(dc, &inner, m_Labels[(size_t)tab].c_str(), &label, options.TabLabelAlignment, false);
}

void CTodayTabBar::Render(HDC panel, const RECT& client, const RECT& tabBar, int location, bool selected,
                          const SkinTextStyle& tabStyle, const SkinTextStyle& clockStyle, int fillOpacity,
                          DWORD fillColour, TodayTabColours* colours) {
  NV_VERIFY(panel != nullptr && colours != nullptr);
  (void)client;
  // Taken before the options lock; code needing both must keep this order, or two threads can
  // block each other.
  CLocationListLock lock;
  int width = tabBar.right - tabBar.left;
  int height = tabBar.bottom - tabBar.top;
  // A mere move counts too, because the strip contains the panel's pixels from its old place. The
  // widths go as well, since they may include the old strip height or have been widened to the old
  // width.
  if (m_Strip && (m_Strip->GetWidth() != width || m_Strip->GetHeight() != height || tabBar.left != m_OriginX ||
                  tabBar.top != m_OriginY)) {
    m_Dirty = true;
    ForgetWidths();
  }
  if (!m_Strip) m_Dirty = true;
  // The selection, styles, fill and colours are not compared, so a change in one of them needs
  // MarkDirty before this call.
  if (location == m_DrawnLocation && !m_Dirty) return;
  if (width <= 0 || height <= 0) return;
  auto strip = std::make_unique<TMyHdc>();
  // On failure the old strip, the drawn location and the dirty mark stay as they were, so the next
  // call tries again.
  if (!strip->Init(panel, width, height, false, 0)) return;
  HDC dc = strip->GetDC();
  m_DrawnLocation = location;
  SetBkMode(dc, TRANSPARENT);
  // The background has to be there before the tabs, whose translucent fills blend with it.
  BitBlt(dc, 0, 0, width, height, panel, tabBar.left, tabBar.top, SRCCOPY);
  m_OriginX = tabBar.left;
  m_OriginY = tabBar.top;
  // The strip is measured against while the tabs are laid out.
  std::swap(m_Strip, strip);

  // MeasureTab, DrawTab and DrawTabIcon lock the options again while this lock is held, so it must
  // be one the same thread can enter repeatedly.
  auto lockedOptions = TodayItem().options.Lock();
  const CTodayItemOptions& options = *lockedOptions;
  COLORREF hostText = colours->text;
  COLORREF line = GetThemeColour();
  if (options.EnableCustomFontColour) {
    line = options.FontColour;
    colours->text = options.FontColour;
  }
  HPEN pen = CreatePen(PS_SOLID, ScaleX(1), line);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  if (m_Count > 0) {
    CFontHolder clockFont(dc, clockStyle.size, clockStyle.weight, clockStyle.face.c_str(), 0, clockStyle.italic,
                          clockStyle.underline);
    CFontHolder labelFont(dc, tabStyle.size, tabStyle.weight, tabStyle.face.c_str(), 0, tabStyle.italic,
                          tabStyle.underline);
    // The size in tenths, so 9.5 becomes 95; a new size makes the widths measured with the old one
    // useless.
    int key = (int)(tabStyle.size * 10);
    if (key != m_FontKey) {
      ForgetWidths();
      m_FontKey = key;
    }
    m_TotalWidth = 0;
    int selectedTab = -1;
    for (int i = 0; i < m_Count; ++i) {
      MeasureTab(dc, labelFont.GetFont(), i, tabStyle, clockStyle);
      m_TotalWidth += m_Widths[(size_t)i];
      // When two tabs carry the same location, the first is the selected one.
      if (m_Locations[(size_t)i] == location && selectedTab < 0) selectedTab = i;
    }
    m_Scroll = ArrangeTabs(m_Widths.data(), m_Count, &m_TotalWidth, width, selectedTab);
    // The opacity is a percentage whose sign is dropped here: -50 gives -127.5, cut to -127, hence
    // 127 of 255.
    TabPaint paint{dc, height, selectedTab, selected, std::abs((int)(fillOpacity * 255 * 0.01)), fillOpacity,
                   fillColour, hostText, colours, &tabStyle, &clockStyle, labelFont.GetFont(), clockFont.GetFont()};
    int x = -m_Scroll;
    for (int i = 0; i < m_Count; ++i) {
      DrawTab(paint, i, x);
      x += m_Widths[(size_t)i];
    }
  }
  // The pen must be out of the DC before it is deleted.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  // The old current strip becomes the previous one; the strip before it goes.
  m_PreviousStrip = std::move(strip);
  m_Dirty = false;
}

// A stale strip is still copied as it is; the mark only makes the next Render replace it.
void CTodayTabBar::Draw(HDC dc, const RECT& tabBar, int location) {
  int width = tabBar.right - tabBar.left;
  if (m_Strip && (m_Strip->GetWidth() != width || m_Strip->GetHeight() != tabBar.bottom - tabBar.top)) {
    m_Dirty = true;
  } else if (location != m_DrawnLocation) {
    m_Dirty = true;
  }
  if (m_Strip) BitBlt(dc, tabBar.left, tabBar.top, width, m_Strip->GetHeight(), m_Strip->GetDC(), 0, 0, SRCCOPY);
}

bool CTodayTabBar::HitTest(const RECT& tabBar, int x, int y, int* location) const {
  NV_VERIFY(location != nullptr);
  if (y < tabBar.top || y > tabBar.bottom) return false;
  // Starts where Render put the first tab, shifted by the bar's left edge. With left 10, scroll 40
  // and tabs of 40, the second tab spans 10 to 50, and x = 50 still finds it. On a miss *location
  // is left untouched.
  int left = tabBar.left - m_Scroll;
  for (int i = 0; i < m_Count; ++i) {
    int right = left + m_Widths[(size_t)i];
    if (x >= left && x <= right) {
      *location = m_Locations[(size_t)i];
      return true;
    }
    left = right;
  }
  return false;
}
