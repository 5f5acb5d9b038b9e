/*
 * Builds the five tabs that set how often and when weather data is updated, fills their lists and
 * boxes from the shared update options, and writes changes back when the page is applied. Controls
 * are known by fixed slot numbers from 0 to 79; the cellular slots are used only while cellular
 * connections are not ignored. Creation fills the lists first and then records each list's
 * position in m_Shown. Apply compares lists with those positions and boxes with the stored
 * options, so untouched settings keep their exact values. Commands in between change only what the
 * page shows.
 */
#include "settings/pages/categories/SchedulePage.h"

#include <algorithm>
#include <cstdio>

#include "core/drawing/ScreenDpi.h"
#include "core/options/NVUpdateOptions.h"
#include "core/text/SharedString.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/update/ConnectionState.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/controls.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"
#include "settings/globals/CellularConnections.h"
#include "settings/globals/TimeOfDay.h"
#include "core/update/TimedStarts.h"

namespace {

// Minutes in ascending order, which FillRateLists needs to place a stored value between two
// neighbours. Above 60 each entry is a whole number of hours up to 1440 and of days beyond it, so
// RateText loses nothing when it divides: 10080 reads as 7 days.
constexpr int kRates[] = {0,    5,    10,   15,   20,   30,   45,    60,    120,   180,   240,    300,    360,    480,   600,
                          720,  1440, 2880, 4320, 5760, 7200, 8640, 10080, 20160, 30240, 40320, 86400, 172800, 345600, 525600};

// The rate lists: cellular, other, and the record's value of each (minutes).
struct RateList {
  // Slot of the drop-down list for this rate over cellular connections; its label takes the slot
  // just before it.
  int cellularList;
  int otherList;
  bool historical;
};
// The row order is shared with kRateLabels and with the index that RateOf and SetRate switch on,
// so a row moved here has to move there too.
constexpr RateList kRateLists[] = {{2, 13, false}, {4, 15, false}, {6, 17, false}, {8, 19, true}, {10, 21, false}};
constexpr int kRateLabels[] = {kTextWeatherEvery, kTextMapsEvery, kTextForecastEvery, kTextHistoryEvery, kTextEarthquakesEvery};

// Slot numbers of the controls that code outside their creation refers to by name. They have to
// stay inside the ranges that GetFirstControlOfTab and GetLastControlOfTab give for their tab.
enum {
  kFailedWait = 24,
  kExpireCurrent = 26,
  kExpireImages = 28,
  kExpireEarthquakes = 30,
  kCellularDisabled = 39,
  kConnectionList = 42,
  kProviderList = 44,
  kOtherDisabled = 53,
  kNetworkChange = 55,
  kActiveSync = 56,
  kPcNetwork = 57,
  kScheduled = 66,
  kForcePower = 68,
  kForcePowerText = 69,
};

// The automatic groups: first check box of the six kinds, then home only, disabled, connect.
constexpr int kCellularKinds = 32;
// ApplyChecks reaches the whole group by offset from its first box: 46 to 51 are the kinds, 46 + 6
// = 52 home only, 53 disabled and 54 connect. The cellular group has the same layout from 32, so
// the two must stay parallel.
constexpr int kOtherKinds = 46;
// This group has just the six kinds, slots 60 to 65, without the three boxes that follow them in
// the automatic groups.
constexpr int kManualKinds = 60;
// The 96 quarter hours of a day and one closing item for 23:59.
constexpr int kTimeItems = 97;
// Limits the entries offered and sizes the buffer for their names, at 64 characters a name on
// average.
constexpr int kMaxConnections = 16;

constexpr int kTabTitles[] = {kTextTabRates, kTextTabAuto, kTextTabManual, kTextTabScheduled, kTextTabHours};

CNVUpdateOptions& Options() { return NVUpdateOptions(); }

// The index is a row of kRateLists; whatever is not 0 to 3 is taken as the earthquake row.
int RateOf(int index, bool cellular) {
  switch (index) {
    case 0: return Options().GetUpdateRateFor(cellular);
    case 1: return Options().GetImageUpdateRateFor(cellular);
    case 2: return Options().GetForecastUpdateRateFor(cellular);
    case 3: return Options().GetHistoricalUpdateRateFor(cellular);
    default: return Options().GetEarthquakesUpdateRateFor(cellular);
  }
}

// Counterpart of RateOf with the same row order. Callers compare with RateOf first, so a setter
// runs only for a value that differs.
void SetRate(int index, int minutes, bool cellular) {
  switch (index) {
    case 0: Options().SetUpdateRate(minutes, cellular); break;
    case 1: Options().SetImageUpdateRate(minutes, cellular); break;
    case 2: Options().SetForecastUpdateRate(minutes, cellular); break;
    case 3: Options().SetHistoricalUpdateRate(minutes, cellular); break;
    default: Options().SetEarthquakesUpdateRate(minutes, cellular); break;
  }
}

// The six kinds of a group: current conditions, forecast, history, maps, earthquakes and the
// GPS position (the clock update's bit).
bool KindEnabled(int kind, bool automatic, bool cellular) {
  switch (kind) {
    case 0: return Options().IsCurrentConditionsEnabledFor(automatic, cellular);
    case 1: return Options().IsForecastEnabledFor(automatic, cellular);
    case 2: return Options().IsHistoricalEnabledFor(automatic, cellular);
    case 3: return Options().IsImagesEnabledFor(automatic, cellular);
    case 4: return Options().IsEarthquakesEnabledFor(automatic, cellular);
    default: return Options().IsClockUpdateEnabledFor(automatic, cellular);
  }
}

void SetKind(int kind, bool on, bool automatic, bool cellular) {
  switch (kind) {
    case 0: Options().SetCurrentConditionsEnabled(on, automatic, cellular); break;
    case 1: Options().SetForecastEnabled(on, automatic, cellular); break;
    case 2: Options().SetHistoricalEnabled(on, automatic, cellular); break;
    case 3: Options().SetImagesEnabled(on, automatic, cellular); break;
    case 4: Options().SetEarthquakesEnabled(on, automatic, cellular); break;
    default: Options().SetClockUpdateEnabled(on, automatic, cellular); break;
  }
}

bool IsPCNetworkAllowed() { return (Options().m_UpdateType & NV_UPDATE_DESKTOP_PASSTHROUGH) != 0; }

// Writes a table value as number and unit, the text that MinutesOfText later reads back. Up to 60
// stays in minutes and up to 1440 in hours, so 120 becomes 2 hours, 1440 becomes 24 hours and 2880
// becomes 2 days. A change of the format here needs the same change there.
std::u16string RateText(int minutes, bool zeroIsNever) {
  if (minutes == 0 && zeroIsNever) return CCategoryPage::Text(kTextNever);
  SharedString text;
  if (minutes <= 60) text.Format(u"%d %s", minutes, CCategoryPage::Text(kTextMinutesWord).c_str());
  else if (minutes <= 1440) text.Format(u"%d %s", minutes / 60, CCategoryPage::Text(kTextHoursWord).c_str());
  else text.Format(u"%d %s", minutes / 1440, CCategoryPage::Text(kTextDaysWord).c_str());
  return text.GetText();
}

std::u16string TimeText(int hour, int minute) {
  WCHAR text[64] = {};
  FormatTimeOfDay(hour, minute, text, 64);
  return text;
}

// Turns a list position into a time of day: item 37 gives hour 37 / 4 = 9 and minute 15 * 1 = 15.
// A position outside 0 to 95, the closing item 96 as well as a negative one, gives 23:59.
void ItemTime(int item, int* hour, int* minute) {
  if (item >= 0 && item < 96) {
    *hour = item / 4;
    *minute = 15 * (item % 4);
  } else {
    *hour = 23;
    *minute = 59;
  }
}

}  // namespace

// Goes through the whole slot range by control kind instead of naming the lists, so a list added
// below slot 80 is covered without a change here.
CSchedulePage::~CSchedulePage() {
  for (int slot = 0; slot < 80; ++slot)
    if (GetControlKind(GetControl(slot)) == CONTROL_KIND_DROP_DOWN) ClearCombo(slot);
}

// The answer is read from the options at each call and not kept. Slot ranges, filling and storing
// all rely on it matching what it was when the controls were created.
bool CSchedulePage::HasCellularGroup() { return !Options().IgnoreCellular(); }

// Without the cellular group the rates, automatic and hours tabs begin at their part for other
// connections, past the slots that were not created. The manual and scheduled tabs have no
// cellular part and start at a fixed slot.
int CSchedulePage::GetFirstControlOfTab(int tab) {
  const bool cellular = HasCellularGroup();
  switch (tab) {
    case 0: return cellular ? 0 : 11;
    case 1: return cellular ? 31 : 45;
    case 2: return 58;
    case 3: return 66;
    case 4: return cellular ? 70 : 75;
    default: return 0;
  }
}

// The last slot is inclusive, and each tab ends just before the next one's full range begins: 30
// before 31, 57 before 58. An unknown tab gives -1.
int CSchedulePage::GetLastControlOfTab(int tab) {
  constexpr int kLast[] = {30, 57, 65, 69, 79};
  return tab >= 0 && tab < 5 ? kLast[tab] : -1;
}

int CSchedulePage::GetTabTitleId(int tab) { return tab >= 0 && tab < 5 ? kTabTitles[tab] : 0; }

void CSchedulePage::CreateTabControls(HWND host) {
  const bool cellular = HasCellularGroup();
  CreateRatesTab(host, cellular);
  CreateAutomaticTab(host, cellular);
  CreateManualTab(host);
  CreateScheduledTab(host);
  CreateWindowTab(host, cellular);
  // Taken after all tabs have filled their lists, since Picked measures a choice against these
  // positions. Taken earlier, the selections made while filling would count as the person's own.
  for (int slot = 0; slot < 80; ++slot) m_Shown[slot] = GetComboSel(slot);
  // Comes last because it reads the ticks of the disabling and scheduled boxes, which the tabs
  // above have just set.
  UpdateEnabledStates();
}

// Places the lists empty, each with its label one slot lower, and leaves their items to a single
// pass at the end. Here as in the other tabs, y runs down the page by the height each row reports.
void CSchedulePage::CreateRatesTab(HWND host, bool cellular) {
  int y = ScaleY(4);
  if (cellular) {
    y += AddRowLabel(host, 0, kTextOverCellularConnections, y, 0, true);
    for (int i = 0; i < 5; ++i)
      y += AddComboRow(host, kRateLists[i].cellularList - 1, kRateLists[i].cellularList, kRateLabels[i], nullptr, 0, 0, y);
  }
  y += AddRowLabel(host, 11, kTextOverOtherConnections, y, 0, true);
  for (int i = 0; i < 5; ++i)
    y += AddComboRow(host, kRateLists[i].otherList - 1, kRateLists[i].otherList, kRateLabels[i], nullptr, 0, 0, y);
  y += AddRowLabel(host, 22, kTextStoredData, y, 0, true);
  y += AddComboRow(host, 23, kFailedWait, kTextWaitAfterFailure, nullptr, 0, 0, y);
  y += AddComboRow(host, 25, kExpireCurrent, kTextCurrentConditionsExpire, nullptr, 0, 0, y);
  y += AddComboRow(host, 27, kExpireImages, kTextMapsExpire, nullptr, 0, 0, y);
  (void)AddComboRow(host, 29, kExpireEarthquakes, kTextEarthquakesExpire, nullptr, 0, 0, y);
  // The lists must exist by now, as items are added to them by slot.
  FillRateLists(cellular);
}

// The boxes of both groups are created unticked and get their state from ReadCellularChecks and
// ReadOtherChecks, the same methods that restore them when a group's disabling box is clicked.
void CSchedulePage::CreateAutomaticTab(HWND host, bool cellular) {
  const int width = GetPageWidth() - ScaleX(25);
  int y = ScaleY(4);
  if (cellular) {
    constexpr int kTexts[] = {kTextScheduleCellularCurrent, kTextScheduleCellularForecast, kTextScheduleCellularHistory, kTextScheduleCellularMaps, kTextScheduleCellularEarthquakes, kTextScheduleCellularGps};
    y += AddRowLabel(host, 31, kTextScheduleCellular, y, 0, true);
    for (int kind = 0; kind < 6; ++kind) {
      // Sets the last two kinds, earthquakes and GPS position, a little apart from the four
      // weather kinds.
      if (kind == 4) y += ScaleY(8);
      y += AddCheckRow(host, kCellularKinds + kind, kTexts[kind], false, y);
    }
    y += ScaleY(4);
    y += AddCheckRow(host, 38, kTextScheduleCellularHomeOnly, false, y);
    y += ScaleY(4);
    y += AddCheckRow(host, kCellularDisabled, kTextScheduleCellularOff, false, y);
    y += ScaleY(4);
    y += AddCheckRow(host, 40, kTextScheduleCellularMayConnect, false, y);
    y += ScaleY(4);
    y += AddRowLabel(host, 41, kTextRequiredConnectUsing, y);
    y += AddCombo(host, kConnectionList, nullptr, 0, 0, width, y, false);
    y += ScaleY(4);
    y += AddRowLabel(host, 43, kTextOnlyConnectProvider, y);
    y += AddCombo(host, kProviderList, nullptr, 0, 0, width, y, false);
    y += ScaleY(20);
    ReadCellularChecks();
    FillConnectionList();
    FillProviderList();
  }
  constexpr int kTexts[] = {kTextScheduleOtherCurrent, kTextScheduleOtherForecast, kTextScheduleOtherHistory, kTextScheduleOtherMaps, kTextScheduleOtherEarthquakes, kTextScheduleOtherGps};
  y += AddRowLabel(host, 45, kTextScheduleOther, y, 0, true);
  for (int kind = 0; kind < 6; ++kind) {
    if (kind == 4) y += ScaleY(8);
    y += AddCheckRow(host, kOtherKinds + kind, kTexts[kind], false, y);
  }
  y += ScaleY(4);
  y += AddCheckRow(host, 52, kTextScheduleOtherHomeOnly, false, y);
  y += ScaleY(4);
  y += AddCheckRow(host, kOtherDisabled, kTextScheduleOtherOff, false, y);
  y += ScaleY(4);
  y += AddCheckRow(host, 54, kTextScheduleOtherMayConnect, false, y);
  ReadOtherChecks();
  y += ScaleY(12);
  y += AddCheckRow(host, kNetworkChange, kTextUpdateNetworkChanges, Options().UpdateOnNetworkChange(), y);
  y += AddCheckRow(host, kActiveSync, kTextUpdateAfterSynchronising, Options().UpdateAfterActiveSync(), y);
  (void)AddCheckRow(host, kPcNetwork, kTextAllowPcNetwork, IsPCNetworkAllowed(), y);
  // Set once here; UpdateEnabledStates leaves this box alone, so it depends on the connection
  // manager and not on either group's disabling box.
  EnableControl(kPcNetwork, Options().IsConnectionManagerEnabled());
}

// Manual updates have one set of kinds for both connection types, read and stored with the
// automatic and cellular flags both false.
void CSchedulePage::CreateManualTab(HWND host) {
  constexpr int kTexts[] = {kTextManualCurrent, kTextManualForecast, kTextManualHistory, kTextManualMaps, kTextManualEarthquakes, kTextManualGps};
  int y = ScaleY(4);
  y += AddRowLabel(host, 58, kTextScheduleManual, y, 0, true);
  y += AddRowLabel(host, 59, kTextManualExplained, y);
  for (int kind = 0; kind < 6; ++kind) {
    if (kind == 4) y += ScaleY(8);
    y += AddCheckRow(host, kManualKinds + kind, kTexts[kind], KindEnabled(kind, false, false), y);
  }
}

void CSchedulePage::CreateScheduledTab(HWND host) {
  int y = ScaleY(4);
  y += AddCheckRow(host, kScheduled, kTextScheduledMode, Options().IsScheduledMode(), y, 0, true);
  y += AddRowLabel(host, 67, kTextScheduledModeExplained, y);
  y += ScaleY(10);
  y += AddCheckRow(host, kForcePower, kTextKeepDevicePowered, IsForcePowerEnabled(Options()), y, 0, true);
  (void)AddRowLabel(host, kForcePowerText, kTextKeepPoweredExplained, y);
}

// The lists for the hours between which updates may run: slots 72 and 74 for cellular, 77 and 79
// for other connections, the start before the end.
void CSchedulePage::CreateWindowTab(HWND host, bool cellular) {
  int y = ScaleY(4);
  if (cellular) {
    y += AddRowLabel(host, 70, kTextCellularConnections, y, 0, true);
    y += AddComboRow(host, 71, 72, kTextScheduleFrom, nullptr, 0, 0, y);
    y += AddComboRow(host, 73, 74, kTextScheduleUntil, nullptr, 0, 0, y);
    y += ScaleY(20);
  }
  y += AddRowLabel(host, 75, kTextOtherConnections, y, 0, true);
  y += AddComboRow(host, 76, 77, kTextScheduleFrom, nullptr, 0, 0, y);
  (void)AddComboRow(host, 78, 79, kTextScheduleUntil, nullptr, 0, 0, y);
  FillTimeLists(cellular);
}

// ---- Lists ----

void CSchedulePage::FillRateLists(bool cellular) {
  // A list to fill together with its stored value in minutes, so that one pass over kRates can
  // serve lists with different limits.
  struct Target {
    int list;
    int stored;
  };
  std::vector<Target> targets;
  for (int i = 0; i < 5; ++i) {
    // The cellular lists are left out when their controls were not created.
    if (cellular) targets.push_back({kRateLists[i].cellularList, RateOf(i, true)});
    targets.push_back({kRateLists[i].otherList, RateOf(i, false)});
  }
  targets.push_back({kFailedWait, Options().GetFailedUpdateWaitTime()});
  targets.push_back({kExpireCurrent, Options().GetExpireCurrentConditions()});
  targets.push_back({kExpireImages, Options().GetExpireImages()});
  // This option is held in days while the table is in minutes: 7 days become 10080. StoreValues
  // divides by 1440 again.
  targets.push_back({kExpireEarthquakes, Options().GetExpireEarthquakes() * 1440});

  // Starts below zero so that a stored 0 falls into the first step, where the table value is 0.
  int previous = -1;
  for (const int v : kRates) {
    for (const Target& t : targets) {
      const bool historical = t.list == 8 || t.list == 19;
      bool add = false;
      // Each list takes its own part of the table: 5 to 60 for the wait after a failure, 0 or at
      // least 15 for conditions and maps, at least a day for earthquakes, and for the rates at
      // least 10, or 720 for history.
      if (t.list == kFailedWait) add = v >= 5 && v <= 60;
      else if (t.list == kExpireCurrent || t.list == kExpireImages) add = v == 0 || v >= 15;
      else if (t.list == kExpireEarthquakes) add = v >= 1440;
      else add = v >= (historical ? 720 : 10);
      // Zero passes the filter just for the two lists that show it as never.
      if (add) (void)AddComboItem(t.list, RateText(v, t.list == kExpireCurrent || t.list == kExpireImages).c_str(), nullptr);
      // A stored value between two table values selects the list's item at or below the upper
      // one: the item just added, or the nearest lower item the list has.
      if (previous < t.stored && t.stored <= v) {
        // The last item is the one wanted because items are added in ascending order. A stored 25
        // is met at 30 and selects 30. A stored 90 in the failure list is met at 120, which that
        // list lacks, so its last item, 60, is selected. A list still empty at this point gets no
        // selection.
        const int count = GetComboCount(t.list);
        if (count > 0) SetComboSel(t.list, count - 1);
      }
    }
    previous = v;
  }
}

// Reads a list text back into minutes, the reverse of RateText; the items are added without data
// of their own, so the text is the source. Text that is empty, has no usable number or carries no
// known unit counts as 60.
int CSchedulePage::MinutesOfText(const std::u16string& text) {
  if (text.empty()) return 60;
  // Checked before the number is scanned, since these words stand for zero without containing a
  // digit.
  if (text == Text(kTextNever) || text == Text(kTextDisable)) return 0;
  int number = 0;
  size_t used = 0;
  // A number of days that is still a number of minutes, followed by its unit's word.
  if (ScanLeadingWholeNumber(text.c_str(), 0, INT_MAX / 1440, &number, &used) !=
      WholeNumber::kInRange)
    return 60;
  // The number is limited to INT_MAX / 1440 above, so the largest factor used below, 1440 for
  // days, cannot overflow an int.
  const std::u16string minutes = Text(kTextMinutesWord), hours = Text(kTextHoursWord), days = Text(kTextDaysWord);
  // An empty unit word would be found in every text, so each word is tested for that before the
  // search. With the English words, 2 hours gives 120 and 24 hours gives 1440.
  if (!minutes.empty() && text.find(minutes) != std::u16string::npos) return number;
  if (!hours.empty() && text.find(hours) != std::u16string::npos) return number * 60;
  if (!days.empty() && text.find(days) != std::u16string::npos) return number * 1440;
  return 60;
}

// Callers ask Picked first, so the fallback of 60 is not stored for a list nobody touched.
int CSchedulePage::GetListMinutes(int list) { return MinutesOfText(GetComboSelText(list)); }

// Fills the two or four time lists in one pass, so that a time sits at the same position in each
// and GetListTime can work from the position alone.
void CSchedulePage::FillTimeLists(bool cellular) {
  struct Target {
    int list;
    SYSTEMTIME stored;
  };
  std::vector<Target> targets;
  if (cellular) {
    targets.push_back({72, Options().m_StartUpdateCellular});
    targets.push_back({74, Options().m_EndUpdateCellular});
  }
  targets.push_back({77, Options().m_StartUpdateOther});
  targets.push_back({79, Options().m_EndUpdateOther});
  for (int item = 0; item < kTimeItems; ++item) {
    int hour = 0, minute = 0;
    ItemTime(item, &hour, &minute);
    const std::u16string text = TimeText(hour, minute);
    for (const Target& t : targets) {
      const int added = AddComboItem(t.list, text.c_str(), nullptr);
      // A stored time need not lie on a quarter hour; an item of the same hour less than 10
      // minutes away is selected, and the later one wins when two qualify. 8:07 is 7 minutes from
      // 8:00 and 8 from 8:15, so 8:15 is shown, yet 8:07 stays stored unless another item is
      // picked.
      if (t.stored.wHour == hour && std::abs((int)t.stored.wMinute - minute) < 10) SetComboSel(t.list, added);
    }
  }
}

// Only hour and minute are filled in and the date fields stay zero, so the result is fit for
// comparing times of day, not whole dates.
SYSTEMTIME CSchedulePage::GetListTime(int list) const {
  SYSTEMTIME time{};
  int hour = 0, minute = 0;
  ItemTime(GetComboSel(list), &hour, &minute);
  time.wHour = (WORD)hour;
  time.wMinute = (WORD)minute;
  return time;
}

void CSchedulePage::FillConnectionList() {
  ClearCombo(kConnectionList);
  CConnectionState state;
  WCHAR names[kMaxConnections * 64] = {};
  // The count returned is cut to kMaxConnections, which bounds the walk through the buffer below.
  const int count = std::min(GetListOfAvailableCellularConnections(state, names, kMaxConnections * 64), kMaxConnections);
  const WCHAR* stored = Options().m_IfRequiredConnectUsingThisConnection;
  const WCHAR* name = names;
  // The names lie one behind the other, each closed by a zero. An empty name ends the walk even
  // when the count promised more.
  for (int i = 0; i < count && *name; ++i) {
    const int item = AddComboItem(kConnectionList, name, nullptr);
    // It is enough for the stored text to occur within a name; if several names contain it, the
    // last one ends up selected.
    if (stored && *stored && std::u16string(name).find(stored) != std::u16string::npos) SetComboSel(kConnectionList, item);
    name += std::char_traits<char16_t>::length(name) + 1;
  }
}

// Positions carry meaning here: 0 is any provider, 1 the current one and 2 a stored one that
// differs from it. StoreValues relies on the first, storing an empty name for position 0.
void CSchedulePage::FillProviderList() {
  ClearCombo(kProviderList);
  const std::u16string any = Text(kTextAnyProvider);
  if (!any.empty()) {
    (void)AddComboItem(kProviderList, any.c_str(), nullptr);
    SetComboSel(kProviderList, 0);
  }
  CConnectionState state;
  WCHAR current[65] = {};
  // When the provider cannot be read, the name is emptied so that no partial text is compared or
  // listed.
  if (!state.GetCurrentCellularProvider(current, 65)) current[0] = 0;
  const WCHAR* stored = Options().m_OnlyConnectUsingThisProvider;
  // The stored provider is the current one, so it is listed once and selected, and the third item
  // is not needed.
  if (stored && std::u16string(stored) == current) {
    (void)AddComboItem(kProviderList, current, nullptr);
    SetComboSel(kProviderList, 1);
    return;
  }
  (void)AddComboItem(kProviderList, current, nullptr);
  // A stored provider other than the current one keeps an item of its own; otherwise applying the
  // page elsewhere would replace it.
  if (stored && *stored) {
    (void)AddComboItem(kProviderList, stored, nullptr);
    SetComboSel(kProviderList, 2);
  }
}

// ---- Check boxes ----

void CSchedulePage::ReadCellularChecks() {
  // Reads the stored automatic settings over whatever ticks the boxes have, which is why
  // ReadChecksKeepingSwitch saves the disabling box first.
  for (int kind = 0; kind < 6; ++kind) SetCheck(kCellularKinds + kind, KindEnabled(kind, true, true));
  SetCheck(38, Options().IsHomeLocationOnlyFor(true, true));
  SetCheck(kCellularDisabled, Options().AreUpdatesDisabledFor(true, true));
  SetCheck(40, Options().IsConnectionTypeAllowed(true));
}

void CSchedulePage::ReadOtherChecks() {
  for (int kind = 0; kind < 6; ++kind) SetCheck(kOtherKinds + kind, KindEnabled(kind, true, false));
  SetCheck(52, Options().IsHomeLocationOnlyFor(true, false));
  SetCheck(kOtherDisabled, Options().AreUpdatesDisabledFor(true, false));
  SetCheck(54, Options().IsConnectionTypeAllowed(false));
}

// Brings a group's boxes back to their stored state while its disabling box keeps the tick just
// given.
void CSchedulePage::ReadChecksKeepingSwitch(bool cellular) {
  const int slot = cellular ? kCellularDisabled : kOtherDisabled;
  // Has to be read before the group is reread, because that overwrites this box too.
  const bool disabled = GetCheck(slot);
  if (cellular) ReadCellularChecks();
  else ReadOtherChecks();
  SetCheck(slot, disabled);
}

// Works from the ticks on the page, not the stored switches, so greying follows a click at once.
// The disabling boxes themselves, 39 and 53, are left out so that a group can be turned on again.
void CSchedulePage::UpdateEnabledStates() {
  const bool manager = Options().IsConnectionManagerEnabled();
  if (HasCellularGroup()) {
    const bool on = !GetCheck(kCellularDisabled);
    for (int slot = 32; slot <= 38; ++slot) EnableControl(slot, on);
    // Choosing or making a connection needs the connection manager as well as an active group,
    // while the provider list below needs only the group. The casts give the braced list a single
    // type.
    for (int slot : {40, 41, (int)kConnectionList}) EnableControl(slot, on && manager);
    for (int slot : {43, (int)kProviderList}) EnableControl(slot, on);
  }
  const bool other = !GetCheck(kOtherDisabled);
  for (int slot = 46; slot <= 52; ++slot) EnableControl(slot, other);
  EnableControl(54, other && manager);
  EnableControl(kForcePower, GetCheck(kScheduled));
  EnableControl(kForcePowerText, GetCheck(kScheduled));
}

// A true result marks the command as handled. Nothing is stored here; the three boxes with cases
// of their own only refresh the page.
bool CSchedulePage::OnCommand(HWND, UINT, WPARAM, LPARAM lParam) {
  const int slot = SlotOfCommand(lParam);
  switch (slot) {
    // The group's other boxes go back to the stored state (their unapplied ticks are dropped);
    // the switch itself is stored when the page closes, with everything else of it.
    case kCellularDisabled:
      if (!HasCellularGroup()) return true;
      ReadChecksKeepingSwitch(true);
      UpdateEnabledStates();
      return true;
    case kOtherDisabled:
      ReadChecksKeepingSwitch(false);
      UpdateEnabledStates();
      return true;
    case kScheduled:
      EnableControl(kForcePower, GetCheck(slot));
      EnableControl(kForcePowerText, GetCheck(slot));
      // Turning scheduled mode off also clears the power box; turning it on takes that box from
      // the stored options, not from an earlier tick on the page.
      SetCheck(kForcePower, GetCheck(slot) && IsForcePowerEnabled(Options()));
      return true;
    default:
      break;
  }
  // These plain check boxes need no action at the click, as StoreValues reads them later. The
  // drop-down lists are not among them, so their commands return false.
  const bool takenAtApply = (slot >= 32 && slot <= 38) || slot == 40 || (slot >= 46 && slot <= 52) ||
                            (slot >= 54 && slot <= 57) || (slot >= 60 && slot <= 65) || slot == kForcePower;
  return takenAtApply;
}

// ---- Apply ----

bool CSchedulePage::Picked(int list) const {
  const int selected = GetComboSel(list);
  // A choice is a position that exists and differs from the one recorded at creation. This
  // protects stored values that have no exact item: a rate of 25 shown as 30 stays 25 until
  // another item is chosen.
  return selected >= 0 && selected != m_Shown[list];
}

// Needs both a new position and a value that differs from the stored one before it writes, so
// other rates keep even values that are not in the table.
void CSchedulePage::ApplyRates(bool cellular) {
  for (int i = 0; i < 5; ++i) {
    const int list = cellular ? kRateLists[i].cellularList : kRateLists[i].otherList;
    if (!Picked(list)) continue;
    const int minutes = GetListMinutes(list);
    if (minutes != RateOf(i, cellular)) SetRate(i, minutes, cellular);
  }
}

void CSchedulePage::ApplyChecks(bool cellular) {
  const int first = cellular ? kCellularKinds : kOtherKinds;
  for (int kind = 0; kind < 6; ++kind) {
    const bool on = GetCheck(first + kind);
    if (on != KindEnabled(kind, true, cellular)) SetKind(kind, on, true, cellular);
  }
  // Offsets 6, 7 and 8 are the home only, disabled and connect boxes: slots 38, 39 and 40 for
  // cellular, 52, 53 and 54 for other connections.
  if (GetCheck(first + 6) != Options().IsHomeLocationOnlyFor(true, cellular))
    Options().SetHomeLocationOnly(GetCheck(first + 6), cellular);
  if (GetCheck(first + 7) != Options().AreUpdatesDisabledFor(true, cellular))
    Options().SetUpdatesDisabled(GetCheck(first + 7), cellular, false);
  if (GetCheck(first + 8) != Options().IsConnectionTypeAllowed(cellular))
    Options().SetConnectionTypeAllowed(GetCheck(first + 8), cellular);
}

void CSchedulePage::ApplyWindows(bool cellular) {
  const int startList = cellular ? 72 : 77;
  const int endList = cellular ? 74 : 79;
  const SYSTEMTIME& start = cellular ? Options().m_StartUpdateCellular : Options().m_StartUpdateOther;
  const SYSTEMTIME& end = cellular ? Options().m_EndUpdateCellular : Options().m_EndUpdateOther;
  // Compared by time of day because GetListTime leaves the date empty.
  if (Picked(startList) && !IsSameTimeOfDay(GetListTime(startList), start))
    Options().SetStartUpdate(GetListTime(startList), cellular);
  if (Picked(endList) && !IsSameTimeOfDay(GetListTime(endList), end))
    Options().SetEndUpdate(GetListTime(endList), cellular);
}

bool CSchedulePage::Apply() {
  // Must be worked out before storing: afterwards the option equals the box and the difference
  // that calls for the updater is gone.
  const bool networkChange = GetCheck(kNetworkChange) != Options().UpdateOnNetworkChange();
  // If the store reports false, the updater and the scheduled events are left as they are, and the
  // page still reports success.
  if (!StoreAsOneChange([this] { StoreValues(); })) return true;
  // What the stored values ask of the updater and the notification database follows them.
  if (networkChange)
    (void)StartUpdater(GetCheck(kNetworkChange) ? UpdaterSwitch::kCmNotificationInstall
                                                : UpdaterSwitch::kCmNotificationUninstall);
  // Reads the mode just stored, so switching it on plans the next events straight away. It does
  // not ask what changed: new rates or hours lead here as well.
  if (Options().IsScheduledMode()) (void)ConfigureNextScheduledUpdateEvents(Options());
  return true;
}

// Runs inside StoreAsOneChange. Each part compares with the options before it calls a setter, and
// cellular slots are read only when that group exists.
void CSchedulePage::StoreValues() {
  const bool cellular = HasCellularGroup();
  if (cellular) ApplyRates(true);
  ApplyRates(false);
  if (Picked(kFailedWait)) {
    const int minutes = GetListMinutes(kFailedWait);
    if (minutes != Options().GetFailedUpdateWaitTime()) Options().SetFailedUpdateWaitTime(minutes);
  }
  if (Picked(kExpireCurrent)) {
    const int minutes = GetListMinutes(kExpireCurrent);
    if (minutes != Options().GetExpireCurrentConditions()) Options().SetExpireCurrentConditions(minutes);
  }
  if (Picked(kExpireImages)) {
    const int minutes = GetListMinutes(kExpireImages);
    if (minutes != Options().GetExpireImages()) Options().SetExpireImages(minutes);
  }
  if (Picked(kExpireEarthquakes)) {
    // Back from minutes to the days the option holds. The list starts at 1440, shown as 24 hours,
    // so the result is at least 1.
    const int days = GetListMinutes(kExpireEarthquakes) / 1440;
    if (days != Options().GetExpireEarthquakes()) Options().SetExpireEarthquakes(days);
  }
  if (cellular) {
    ApplyChecks(true);
    // With no connection offered (none on this device) the stored one is kept.
    // Each stored only when the person chose another than the one held.
    const auto held = [](const WCHAR* text) { return std::u16string(text ? text : u""); };
    if (GetComboSel(kConnectionList) >= 0 &&
        GetComboSelText(kConnectionList) != held(Options().m_IfRequiredConnectUsingThisConnection))
      Options().SetIfRequiredConnectUsingThisConnection(GetComboSelText(kConnectionList));
    const int provider = GetComboSel(kProviderList);
    // Position 0 and no selection both give an empty name, which stands for any provider; the text
    // of that first item is not stored.
    const std::u16string chosen = provider > 0 ? GetComboSelText(kProviderList) : u"";
    if (chosen != held(Options().m_OnlyConnectUsingThisProvider))
      Options().SetOnlyConnectUsingThisProvider(chosen.c_str());
  }
  ApplyChecks(false);
  for (int kind = 0; kind < 6; ++kind) {
    const bool on = GetCheck(kManualKinds + kind);
    if (on != KindEnabled(kind, false, false)) SetKind(kind, on, false, false);
  }
  if (GetCheck(kNetworkChange) != Options().UpdateOnNetworkChange())
    Options().SetUpdateOnNetworkChange(GetCheck(kNetworkChange));
  if (GetCheck(kActiveSync) != Options().UpdateAfterActiveSync()) Options().SetUpdateAfterActiveSync(GetCheck(kActiveSync));
  if (GetCheck(kPcNetwork) != IsPCNetworkAllowed()) Options().SetPCNetworkAllowed(GetCheck(kPcNetwork));
  if (cellular) ApplyWindows(true);
  ApplyWindows(false);
  // The power box showed the combined state; it changed when it differs from that.
  const bool forcePowerShown = IsForcePowerEnabled(Options());
  // The combined power state was read above, before this setter runs, so the power box is compared
  // with the state from before the mode changed.
  if (GetCheck(kScheduled) != Options().IsScheduledMode()) Options().SetScheduledMode(GetCheck(kScheduled));
  if (GetCheck(kForcePower) != forcePowerShown) Options().SetForcePower(GetCheck(kForcePower));
}
