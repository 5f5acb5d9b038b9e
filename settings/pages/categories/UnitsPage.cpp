/*
 * Builds the units tab from the current settings and writes back what the person changed.
 * CreateTabControls adds the rows, fills the temperature layout list and records in m_Shown the
 * position each list ends up with. Apply later runs StoreValues inside StoreAsOneChange, which
 * compares the controls with those records and calls a setter only where something differs. A
 * list's position is the stored value itself, except for elevation, which is offset by three, and
 * for wind and date, which become flags.
 */
#include "settings/pages/categories/UnitsPage.h"

#include "core/drawing/ScreenDpi.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/text/SharedString.h"
#include "nvtexts/TextNames.h"
#include "settings/records/TodayScreenOptions.h"

namespace {

// Control slots. A list's caption takes the even slot just below it, so temperature uses 0 and 1;
// the date list's caption is kDateCaption. The highest slot, 17, must agree with the slot count
// and last control in the header.
enum {
  kTemperature = 1,
  kPressure = 3,
  kLayout = 5,
  kDistance = 7,
  kElevation = 9,
  kSpeed = 11,
  kWindVector = 13,
  kDateCaption = 14,
  kDateFormat = 15,
  kFullTimeStamp = 16,
  kDewPoint = 17,
};

// The lists in the order Apply stores them; m_Shown follows it.
constexpr int kLists[8] = {kTemperature, kPressure, kLayout, kDistance, kElevation, kSpeed, kWindVector, kDateFormat};

// The order is part of the stored format: the position chosen is saved as the number, so an entry
// inserted in the middle would change the meaning of settings already stored.
constexpr int kTemperatureItems[] = {kTextCelsius, kTextFahrenheit, kTextKelvin, kTextReaumur, kTextRankine};
constexpr int kPressureItems[] = {kTextUnitMbar, kTextUnitInHg, kTextUnitMmHg, kTextUnitPa, kTextUnitHpa};
constexpr int kDistanceItems[] = {kTextMiles, kTextKm, kTextNauticalMiles, kTextMetres};
// Elevation offers the last two distance units: feet and metres (stored as 3 and 4).
constexpr int kElevationItems[] = {kTextMetres, kTextFeet};
constexpr int kSpeedItems[] = {kTextMph, kTextKmh, kTextKnots, kTextMetresPerSecond, kTextBeaufort};
constexpr int kWindItems[] = {kTextWindFrom, kTextWindTo};
constexpr int kDateItems[] = {kTextMonthBeforeDay, kTextDayBeforeMonth};
constexpr const char16_t* kSeparators[] = {u"%s-%s", u"%s/%s", u"%s\\%s", u"%s|%s", u"%s:%s", u"%s %s"};

}  // namespace

CUnitsPage::~CUnitsPage() { ClearCombo(kLayout); }

void CUnitsPage::FillLayoutList() {
  const std::u16string high = Text(kTextLow);
  const std::u16string low = Text(kTextHigh);
  // Twelve entries, six separators for each word order, so the position is order * 6 + separator
  // index: position 7 is the second order with the slash.
  for (int order = 0; order < 2; ++order) {
    for (const char16_t* separator : kSeparators) {
      SharedString text;
      text.Format(separator, (order == 0 ? high : low).c_str(), (order == 0 ? low : high).c_str());
      (void)AddComboItem(kLayout, text.GetText(), nullptr);
    }
  }
}

void CUnitsPage::CreateTabControls(HWND host) {
  const CUnitSettings& units = UnitSettings();
  int y = ScaleY(4);
  y += AddComboRow(host, 0, kTemperature, kTextTemperature, kTemperatureItems, 5, units.m_TemperatureUnits, y);
  y += AddComboRow(host, 2, kPressure, kTextUnitsPressure, kPressureItems, 5, units.m_PressureUnits, y);
  y += AddComboRow(host, 4, kLayout, kTextTempLabel, nullptr, 0, 0, y);
  FillLayoutList();
  // Selected only now because the row was created empty; there was nothing to select before
  // FillLayoutList.
  SetComboSel(kLayout, BaseOptions().m_TempMaxMinLayout);
  y += AddComboRow(host, 6, kDistance, kTextDistance, kDistanceItems, 4, units.m_DistanceUnits, y);
  // The stored 3 and 4 become positions 0 and 1; StoreValues adds the 3 back.
  y += AddComboRow(host, 8, kElevation, kTextUnitsElevation, kElevationItems, 2, units.m_ElevationUnits - 3, y);
  y += AddComboRow(host, 10, kSpeed, kTextWindSpeed, kSpeedItems, 5, units.m_SpeedUnits, y);
  y += AddComboRow(host, 12, kWindVector, kTextWindDirection, kWindItems, 2, units.m_WindVector ? 1 : 0, y);
  y += AddRowLabel(host, kDateCaption, kTextDatesShown, y);
  y += AddCombo(host, kDateFormat, kDateItems, 2, units.m_DateFormat ? 1 : 0, GetPageWidth() - ScaleX(30), y, false);
  y += AddCheckRow(host, kFullTimeStamp, kTextShowFullDateTimeStamps, BaseOptions().m_DisplayFullTimeStampDate, y);
  (void)AddCheckRow(host, kDewPoint, kTextDewPointTodayScreen, g_TodayScreenOptions.DisplayDewPoint, y);
  // Read back from the controls, not from the settings, so a list that shows no selection is
  // recorded as such.
  for (int i = 0; i < 8; ++i) m_Shown[i] = GetComboSel(kLists[i]);
}

// The two boxes are stored when the page closes, with the lists.
bool CUnitsPage::OnCommand(HWND, UINT, WPARAM, LPARAM lParam) {
  const int slot = SlotOfCommand(lParam);
  return slot == kFullTimeStamp || slot == kDewPoint;
}

bool CUnitsPage::Apply() {
  (void)StoreAsOneChange([this] { StoreValues(); });
  return true;
}

void CUnitsPage::StoreValues() {
  if (GetCheck(kFullTimeStamp) != BaseOptions().m_DisplayFullTimeStampDate)
    BaseOptions().SetDisplayFullTimeStampDate(GetCheck(kFullTimeStamp));
  if (GetCheck(kDewPoint) != g_TodayScreenOptions.DisplayDewPoint)
    g_TodayScreenOptions.SetDisplayDewPoint(GetCheck(kDewPoint));
  // Lists are compared with what they showed at creation, so one left alone writes nothing, even
  // if its setting has changed since.
  for (int i = 0; i < 8; ++i) {
    const int position = GetComboSel(kLists[i]);
    if (position < 0 || position == m_Shown[i]) continue;
    switch (kLists[i]) {
      case kTemperature: UnitSettings().SetTemperatureUnits(position); break;
      case kPressure: UnitSettings().SetPressureUnits(position); break;
      case kLayout: BaseOptions().SetTempMaxMinLayout(position); break;
      case kDistance: UnitSettings().SetDistanceUnits(position); break;
      case kElevation: UnitSettings().SetElevationUnits(position + 3); break;
      case kSpeed: UnitSettings().SetSpeedUnits(position); break;
      case kWindVector: UnitSettings().SetWindVector(position == 1); break;
      case kDateFormat: UnitSettings().SetDateFormat(position == 1); break;
      default: break;
    }
    // Moves the baseline, so another Apply stores only later changes.
    m_Shown[i] = position;
  }
}
