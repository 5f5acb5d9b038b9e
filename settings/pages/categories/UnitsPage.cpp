#include "settings/pages/categories/UnitsPage.h"

#include "core/drawing/ScreenDpi.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/text/SharedString.h"
#include "settings/records/TodayScreenOptions.h"

namespace {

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

constexpr int kTemperatureItems[] = {31220, 31221, 31222, 31223, 31224};
constexpr int kPressureItems[] = {31230, 31231, 31232, 31233, 31234};
constexpr int kDistanceItems[] = {31200, 31201, 31202, 31203};
// Elevation offers the last two distance units: feet and metres (stored as 3 and 4).
constexpr int kElevationItems[] = {31203, 31209};
constexpr int kSpeedItems[] = {31210, 31211, 31212, 31213, 31214};
constexpr int kWindItems[] = {30522, 30521};
constexpr int kDateItems[] = {31261, 31262};
constexpr const char16_t* kSeparators[] = {u"%s-%s", u"%s/%s", u"%s\\%s", u"%s|%s", u"%s:%s", u"%s %s"};

}  // namespace

CUnitsPage::~CUnitsPage() { ClearCombo(kLayout); }

void CUnitsPage::FillLayoutList() {
  const std::u16string high = Text(30101);
  const std::u16string low = Text(30100);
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
  y += AddComboRow(host, 0, kTemperature, 30452, kTemperatureItems, 5, units.m_TemperatureUnits, y);
  y += AddComboRow(host, 2, kPressure, 30453, kPressureItems, 5, units.m_PressureUnits, y);
  y += AddComboRow(host, 4, kLayout, 30458, nullptr, 0, 0, y);
  FillLayoutList();
  SetComboSel(kLayout, BaseOptions().m_TempMaxMinLayout);
  y += AddComboRow(host, 6, kDistance, 30454, kDistanceItems, 4, units.m_DistanceUnits, y);
  y += AddComboRow(host, 8, kElevation, 30459, kElevationItems, 2, units.m_ElevationUnits - 3, y);
  y += AddComboRow(host, 10, kSpeed, 30456, kSpeedItems, 5, units.m_SpeedUnits, y);
  y += AddComboRow(host, 12, kWindVector, 30520, kWindItems, 2, units.m_WindVector ? 1 : 0, y);
  y += AddRowLabel(host, kDateCaption, 31260, y);
  y += AddCombo(host, kDateFormat, kDateItems, 2, units.m_DateFormat ? 1 : 0, GetPageWidth() - ScaleX(30), y, false);
  y += AddCheckRow(host, kFullTimeStamp, 30952, BaseOptions().m_DisplayFullTimeStampDate, y);
  (void)AddCheckRow(host, kDewPoint, 30457, g_TodayScreenOptions.DisplayDewPoint, y);
  for (int i = 0; i < 8; ++i) m_Shown[i] = GetComboSel(kLists[i]);
}

bool CUnitsPage::OnCommand(HWND, UINT, WPARAM, LPARAM lParam) {
  switch (SlotOfCommand(lParam)) {
    case kFullTimeStamp:
      BaseOptions().SetDisplayFullTimeStampDate(GetCheck(kFullTimeStamp));
      return true;
    case kDewPoint:
      g_TodayScreenOptions.SetDisplayDewPoint(GetCheck(kDewPoint));
      return true;
    default:
      return false;
  }
}

bool CUnitsPage::Apply() {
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
    m_Shown[i] = position;
  }
  UnitSettings().Save(nullptr);
  BaseOptions().Save(nullptr);
  return true;
}
