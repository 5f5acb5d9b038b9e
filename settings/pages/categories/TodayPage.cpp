/*
 * Builds the page's four tabs from g_TodayScreenOptions and writes back what the user changed.
 * CreateTabControls makes the controls of all the tabs in one pass and keeps the numbers and the
 * alignment it showed in members, which later serve as the baseline for spotting edits. OnCommand
 * only adjusts control states and the pending colour, so no option changes until Apply runs
 * StoreValues. Check boxes have no such baseline: they are compared with the live options at that
 * moment.
 */
#include "settings/pages/categories/TodayPage.h"

#include <algorithm>

#include "core/drawing/ScreenDpi.h"
#include "core/settings/BaseOptions.h"
#include "core/text/SharedString.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/controls.h"
#include "platform/dialog/choose_color.h"
#include "platform/window/msgbox.h"
#include "settings/records/TodayScreenOptions.h"

namespace {

// Control slots. The numbers missing here (1, 2, 4, 11, 15, 16, 18 and 23) are labels, passed as
// literals in CreateTabControls. The highest slot is 24, so GetControlSlotCount must stay at least
// 25.
enum {
  kTouch = 0,
  kStartupDelay = 3,
  kSettingsButton = 5,
  kIconsBelow = 6,
  kHideCurrent = 7,
  kLastUpdate = 8,
  kAlignmentLabel = 9,
  kAlignment = 10,
  kAnalogClock = 12,
  kDigitalClock = 13,
  kTabIcon = 14,
  kForecastSize = 17,
  kTabSize = 19,
  kCustomColour = 20,
  kColourButton = 21,
  kRotate = 22,
  kRotateDelay = 24,
};

// First and last slots are inclusive and the ranges join up: 0-10, 11-14, 15-21, 22-24. A control
// added to a tab needs a slot inside that tab's range, which means renumbering the slots after it.
constexpr int kTabFirst[] = {0, 11, 15, 22};
constexpr int kTabLast[] = {10, 14, 21, 24};
constexpr int kTabTitles[] = {kTextTabDisplay, kTextTabTabs, kTextTabFonts, kTextTabRotation};
// The order is the stored value: 0 left, 1 centre, 2 right. ApplyAlignment stores the list
// position as it is, so reordering these would change what saved settings mean.
constexpr int kAlignmentItems[] = {kTextLeft, kTextCentre, kTextRight};
// In seconds, while the option itself holds milliseconds.
constexpr int kStartupFirst = 5;
constexpr int kStartupLast = 120;
// The font sizes' boxes hold tenths of a point, within what the item draws.
constexpr int kMinFontTenths = (int)(CNimbovaTodayScreenOptions::kMinFontSize * 10.0f);
constexpr int kMaxFontTenths = (int)(CNimbovaTodayScreenOptions::kMaxFontSize * 10.0f);

std::u16string Number(int value) {
  SharedString text;
  text.Format(u"%d", value);
  return text.GetText();
}

// Truncates instead of rounding: 8.25 points shows as 82.
int Tenths(float points) { return (int)(points * 10.0f); }

}  // namespace

CTodayPage::CTodayPage() {
  // A neutral grey row until the user picks colours of their own.
  std::fill(std::begin(m_CustomColours), std::end(m_CustomColours), RGB(192, 192, 192));
}

// An unknown tab gets 0 as its first slot and -1 as its last, which is an empty range.
int CTodayPage::GetFirstControlOfTab(int tab) { return tab >= 0 && tab < 4 ? kTabFirst[tab] : 0; }
int CTodayPage::GetLastControlOfTab(int tab) { return tab >= 0 && tab < 4 ? kTabLast[tab] : -1; }
int CTodayPage::GetTabTitleId(int tab) { return tab >= 0 && tab < 4 ? kTabTitles[tab] : 0; }

void CTodayPage::CreateTabControls(HWND host) {
  const CNimbovaTodayScreenOptions& o = g_TodayScreenOptions;
  // Whole seconds only: a stored 5500 ms shows as 5. The stored value keeps its remainder as long
  // as ReadEditInt reports the box as unchanged.
  m_StartupSeconds = (int)(o.TodayStartupDelay / 1000);
  m_ForecastTenths = Tenths(o.ForecastFontSize);
  m_TabTenths = Tenths(o.DefaultTabFontSize);
  m_RotateSeconds = (int)(o.AutoRotateDelay / 1000);
  m_RotateChecked = o.AutoRotateCities;

  // Each row helper returns the height it used, and y adds these up. It starts again at the top
  // for each tab's controls.
  int y = ScaleY(4);
  y += AddCheckRow(host, kTouch, kTextTapsStartPrograms, o.EnableTodayScreenTouchHandling, y, 0, true);
  y += AddRowLabel(host, 1, kTextTouchAreasExplained, y);
  y += AddEditRow(host, 2, kStartupDelay, kTextStartUpDelaySeconds, Number(m_StartupSeconds).c_str(), y, 1);
  y += AddRowLabel(host, 4, kTextShowTodayScreen, y, SS_RIGHT, true);
  y += AddCheckRow(host, kSettingsButton, kTextShowSettingsButton, o.DisplaySettingsButton, y);
  y += AddCheckRow(host, kIconsBelow, kTextIconsBelowWeather, o.DisplayIconIconsBelow, y);
  // This box is the inverse of its option: ticked means the current conditions are not displayed.
  // StoreSwitches has to invert it again.
  y += AddCheckRow(host, kHideCurrent, kTextHideCurrentConditions, !o.DisplayCurrentConditions, y);
  y += AddCheckRow(host, kLastUpdate, kTextShowLastUpdateTime, o.DisplayLastUpdateTime, y);
  // Any value but centre and right draws left, and shows so.
  m_ShownAlignment = o.LastUpdateTimeAlignment <= 2 ? (int)o.LastUpdateTimeAlignment : 0;
  (void)AddComboRow(host, kAlignmentLabel, kAlignment, kTextAlignment, kAlignmentItems, 3, m_ShownAlignment, y);
  // The alignment only matters while the update time is shown. OnCommand repeats this pairing
  // whenever the box is clicked.
  EnableControl(kAlignmentLabel, o.DisplayLastUpdateTime);
  EnableControl(kAlignment, o.DisplayLastUpdateTime);

  y = ScaleY(4);
  y += AddRowLabel(host, 11, kTextShowTodayScreen, y, SS_RIGHT, true);
  y += ScaleY(10);
  y += AddCheckRow(host, kAnalogClock, kTextClockTabs, o.DisplayTabClock, y);
  y += AddCheckRow(host, kDigitalClock, kTextDigitalClockTabs, o.DisplayTabDigitalClock, y);
  (void)AddCheckRow(host, kTabIcon, kTextWeatherIconTabs, o.DisplayTabWeatherIcon, y);

  y = ScaleY(4);
  y += AddRowLabel(host, 15, kTextShowTodayScreen, y, SS_RIGHT, true);
  y += ScaleY(10);
  y += AddEditRow(host, 16, kForecastSize, kTextTextSizeTenths, Number(m_ForecastTenths).c_str(), y, 1);
  y += AddEditRow(host, 18, kTabSize, kTextTabTextSizeTenths, Number(m_TabTenths).c_str(), y, 1);
  y += AddCheckRow(host, kCustomColour, kTextUseMyOwnTextColour, o.EnableCustomFontColour, y);
  (void)AddButton(host, kColourButton, kTextColourButton, GetPageWidth() - ScaleX(20 + 80), y, ScaleX(80), ScaleY(18));
  EnableControl(kColourButton, o.EnableCustomFontColour);

  y = ScaleY(4);
  y += AddCheckRow(host, kRotate, kTextRotateLocationsOption, o.AutoRotateCities, y, 0, true);
  (void)AddEditRow(host, 23, kRotateDelay, kTextSecondsBetweenLocations, Number(m_RotateSeconds).c_str(), y, 1);
}

void CTodayPage::ApplyAlignment() {
  const int position = GetComboSel(kAlignment);
  // A negative position means nothing is selected. Comparing with the shown position, not the
  // option, leaves an out-of-range stored value such as 7 untouched while the list still shows
  // left.
  if (position >= 0 && position != m_ShownAlignment) g_TodayScreenOptions.SetLastUpdateTimeAlignment((DWORD)position);
}

void CTodayPage::ChooseFontColour() {
  CHOOSECOLORW choice{};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = GetWindow();
  // Opens on the colour picked earlier on this page, if there is one, so a second visit continues
  // from the pending choice. CC_RGBINIT is what makes the dialog use this value.
  choice.rgbResult = m_ChosenColour.value_or(g_TodayScreenOptions.FontColour);
  choice.lpCustColors = m_CustomColours;
  choice.Flags = CC_RGBINIT | CC_ANYCOLOR;
  // Cancelling returns zero and leaves the earlier pick, or the lack of one, as it was.
  if (ChooseColorW(&choice)) m_ChosenColour = choice.rgbResult;
}

// Boxes and choices are stored when the page closes, with everything else of it.
bool CTodayPage::OnCommand(HWND, UINT, WPARAM, LPARAM lParam) {
  const int slot = SlotOfCommand(lParam);
  switch (slot) {
    case kLastUpdate:
      EnableControl(kAlignmentLabel, GetCheck(slot));
      EnableControl(kAlignment, GetCheck(slot));
      return true;
    case kCustomColour:
      EnableControl(kColourButton, GetCheck(slot));
      return true;
    case kAlignment:
      return false;
    case kAnalogClock:
    case kDigitalClock: {
      // One clock or the other: the one just ticked wins.
      const int other = slot == kAnalogClock ? kDigitalClock : kAnalogClock;
      // Both can only be ticked here after a tick, so unticking a clock changes nothing else and
      // having neither is allowed. With analog on, ticking digital makes analog the other one and
      // clears it.
      if (GetCheck(kAnalogClock) && GetCheck(kDigitalClock)) SetCheck(other, false);
      return true;
    }
    case kColourButton: ChooseFontColour(); return true;
    case kTouch:
    case kSettingsButton:
    case kIconsBelow:
    case kHideCurrent:
    case kRotate:
    case kTabIcon: return true;
    default: return false;
  }
}

bool CTodayPage::Apply() {
  (void)StoreAsOneChange([this] { StoreValues(); });
  return true;
}

void CTodayPage::StoreSwitches() {
  CNimbovaTodayScreenOptions& o = g_TodayScreenOptions;
  if (GetCheck(kSettingsButton) != o.DisplaySettingsButton) o.SetDisplaySettingsButton(GetCheck(kSettingsButton));
  if (GetCheck(kIconsBelow) != o.DisplayIconIconsBelow) o.SetDisplayIconIconsBelow(GetCheck(kIconsBelow));
  // Equality is the changed case here because the box is inverted: ticked while the option is
  // still true means the option must become false.
  if (GetCheck(kHideCurrent) == o.DisplayCurrentConditions) o.SetDisplayCurrentConditions(!GetCheck(kHideCurrent));
  if (GetCheck(kLastUpdate) != o.DisplayLastUpdateTime) o.SetDisplayLastUpdateTime(GetCheck(kLastUpdate));
  ApplyAlignment();
  if (GetCheck(kCustomColour) != o.EnableCustomFontColour) o.SetEnableCustomFontColour(GetCheck(kCustomColour));
  // A picked colour is stored even if the own-colour box has been unticked since.
  if (m_ChosenColour) o.SetFontColour(*m_ChosenColour);
  if (GetCheck(kRotate) != o.AutoRotateCities) o.SetAutoRotateCities(GetCheck(kRotate));
  // StoreValues reads this to decide whether the rotation delay counts, so StoreSwitches has to
  // run before that check.
  m_RotateChecked = GetCheck(kRotate);
}

void CTodayPage::StoreValues() {
  CNimbovaTodayScreenOptions& o = g_TodayScreenOptions;
  StoreSwitches();
  if (const EditNumber read = ReadEditInt(kStartupDelay, &m_StartupSeconds, kStartupFirst, kStartupLast);
      read != EditNumber::kUnchanged) {
    // An entry outside the range brings up the message, then goes on to the same store as any
    // other change.
    if (read == EditNumber::kOutside)
      (void)Ask(kTextStartupDelayRange, u"The start-up delay is 5 to 120 seconds.", kTextCategoryToday,
                MB_OK);
    o.SetTodayStartupDelay((DWORD)m_StartupSeconds * 1000);
  }
  if (GetCheck(kAnalogClock) != o.DisplayTabClock) o.SetDisplayTabClock(GetCheck(kAnalogClock));
  if (GetCheck(kDigitalClock) != o.DisplayTabDigitalClock) o.SetDisplayTabDigitalClock(GetCheck(kDigitalClock));
  if (GetCheck(kTabIcon) != o.DisplayTabWeatherIcon) o.SetDisplayTabWeatherIcon(GetCheck(kTabIcon));
  if (GetCheck(kTouch) != o.EnableTodayScreenTouchHandling) o.SetEnableTodayScreenTouchHandling(GetCheck(kTouch));
  // Sizes and delays the item would bring back into its range on its next load are stored
  // within that range now, so the page shows what the item uses.
  if (ReadEditInt(kForecastSize, &m_ForecastTenths, kMinFontTenths, kMaxFontTenths) != EditNumber::kUnchanged) {
    // Tenths go back to points, 85 becoming 8.5. As 0.1f is not exact, a size at a limit could
    // land just past it, and the clamp pulls it back.
    o.SetForecastFontSize(std::clamp((float)m_ForecastTenths * 0.1f, CNimbovaTodayScreenOptions::kMinFontSize,
                                     CNimbovaTodayScreenOptions::kMaxFontSize));
  }
  if (ReadEditInt(kTabSize, &m_TabTenths, kMinFontTenths, kMaxFontTenths) != EditNumber::kUnchanged) {
    o.SetDefaultTabFontSize(std::clamp((float)m_TabTenths * 0.1f, CNimbovaTodayScreenOptions::kMinFontSize,
                                       CNimbovaTodayScreenOptions::kMaxFontSize));
  }
  // With rotation off the delay box is not read, so an edit to it is dropped.
  if (m_RotateChecked &&
      ReadEditInt(kRotateDelay, &m_RotateSeconds, 1, 3600) != EditNumber::kUnchanged) {
    // Limiting the seconds before the cast keeps a negative number from becoming a huge DWORD and
    // the product at 3,600,000 or less.
    const DWORD milliseconds = (DWORD)std::clamp(m_RotateSeconds, 1, 3600) * 1000;
    // The item's own limits have the last word, so the stored delay can differ from the seconds
    // typed.
    o.SetAutoRotateDelay(std::clamp(milliseconds, CNimbovaTodayScreenOptions::kMinRotateDelay,
                                    CNimbovaTodayScreenOptions::kMaxRotateDelay));
  }
}
