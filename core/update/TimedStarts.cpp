// The slot search and the notification-database records of the scheduled updates. Every search
// is bounded (500 steps a slot, 40 slots a configuration), also for a rate of 0.
#include "core/update/TimedStarts.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/base/FileHelpers.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/time/Calendar.h"
#include "platform/kernel/kernel.h"
#include "platform/notify/notify.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

const LPCWSTR kUpdateKey = u"Software\\Quelmor\\Nimbova\\Update";
const LPCWSTR kStubFolder = u"\\windows";
const LPCWSTR kStubName = u"nvcmstub.exe";
const int kMostSlots = 40;
const int kMostSteps = 500;
const size_t kRecordBuffer = 8192;
// A slot closer than this (9 minutes) would come before the stub could be of use.
const double kShortestLead = 0.15;

void AddMinutes(SYSTEMTIME* t, int minutes) { AddToSystemTime(t, 0, 0, 0, 0, minutes, 0); }

// Whether the slot's time of day lies in the daily window from start to end (today's dates).
bool InsideWindow(const SYSTEMTIME& slot, const SYSTEMTIME& start, const SYSTEMTIME& end) {
  // A window within one day, start included and end not. Whole days are taken off both distances:
  // for 08:00 to 20:00, tomorrow's 09:00 gives a = 25 and b = 13, then 1 and -11, so it lies
  // inside.
  if (DiffHours(&end, &start) > 0) {
    double a = DiffHours(&slot, &start);
    double b = DiffHours(&slot, &end);
    while (a >= 24) {
      a -= 24;
      b -= 24;
    }
    return a >= 0 && b < 0;
  }
  // A window over midnight: inside means not after the end, or not before the start. For 22:00 to
  // 06:00, today's 12:00 gives a = 6 and b = -10, outside; 23:00 gives 17 and 1, inside. Equal
  // start and end let every time through.
  double a = DiffHours(&slot, &end);
  double b = DiffHours(&slot, &start);
  while (a >= 24) {
    a -= 24;
    b -= 24;
  }
  return a <= 0 || b >= 0;
}

SYSTEMTIME LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now;
}

}  // namespace

bool IsForcePowerEnabled(const CNVUpdateOptions& options) {
  return options.IsScheduledMode() && (options.m_UpdateType & NV_UPDATE_FORCE_POWER) != 0;
}

int GetSmallestUpdateRateFor(const CNVUpdateOptions& options, bool cellular) {
  unsigned smallest = (unsigned)options.GetUpdateRateFor(cellular);
  for (int rate :
       {options.GetForecastUpdateRateFor(cellular), options.GetImageUpdateRateFor(cellular),
        options.GetEarthquakesUpdateRateFor(cellular)}) {
    // Compared unsigned, a negative rate counts as huge (-1 becomes 4294967295) and loses to a
    // normal one, while 0 wins.
    if ((unsigned)rate < smallest) smallest = (unsigned)rate;
  }
  return (int)smallest;
}

HRESULT RemoveScheduledRuns(LPCWSTR name, bool listOnly) {
  if (!name || !*name) return E_INVALIDARG;
  std::unique_ptr<BYTE[]> buffer(new BYTE[kRecordBuffer]());
  DWORD count = 0;
  // The first call only asks for the number of handles; the second fills the array, and got bounds
  // the loop.
  CeGetUserNotificationHandles(nullptr, 0, &count);
  std::vector<HANDLE> handles(count ? count : 1);
  DWORD got = 0;
  if (count && !CeGetUserNotificationHandles(handles.data(), count, &got)) return E_FAIL;
  const size_t nameLength = wcslen(name);
  for (DWORD i = 0; i < got; ++i) {
    DWORD needed = 0;
    memset(buffer.get(), 0, kRecordBuffer);
    // A record that cannot be read, such as one larger than the buffer, is skipped and stays
    // registered.
    if (!CeGetUserNotification(handles[i], kRecordBuffer, &needed, buffer.get())) continue;
    const auto* info = (const CE_NOTIFICATION_INFO_HEADER*)buffer.get();
    const CE_NOTIFICATION_TRIGGER* trigger = info->pcent;
    if (!trigger || !trigger->lpszApplication) continue;
    LPCWSTR application = trigger->lpszApplication;
    // The name may stand anywhere in the path, so a short one would also match other programs'
    // starts.
    if (wcslen(application) < nameLength || !wcsstr(application, name)) continue;
    if (listOnly) {
      const SYSTEMTIME& t = trigger->stStartTime;
      LogMessage(u"Scheduler - found %s - will run at %04d/%02d/%02d %02d:%02d:00", application,
                 t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    } else {
      CeClearUserNotification(handles[i]);
    }
  }
  return 0;
}

HRESULT ScheduleRunApp(LPCWSTR folder, LPCWSTR name, LPCWSTR arguments, const SYSTEMTIME* localTime,
                       bool removeOld) {
  if (!folder || !name || !localTime) return E_INVALIDARG;
  if (removeOld) RemoveScheduledRuns(name, false);
  std::u16string path = std::u16string(folder) + u"\\" + name;
  if (!FileExists(path.c_str())) {
    LogMessage(u"ScheduleRunApp: application filename %s cannot be found - unable to schedule",
               path.c_str());
    return E_INVALIDARG;
  }
  // Quoted only after the existence test, which needs the bare path.
  if (wcschr(folder, u' ') || wcschr(name, u' ')) path = u"\"" + path + u"\"";
  std::u16string args = arguments ? arguments : u"";
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = sizeof trigger;
  trigger.dwType = CNT_TIME;
  trigger.dwEvent = 0;
  // The trigger only points at path and args, so both must live until the call below returns.
  trigger.lpszApplication = path.data();
  trigger.lpszArguments = args.data();
  trigger.stStartTime = *localTime;
  return CeSetUserNotificationEx(nullptr, &trigger, nullptr) ? 0 : E_FAIL;
}

bool ScheduleStubStart(const CNVUpdateOptions& options, const SYSTEMTIME& localTime) {
  // Nothing is registered when the device may not be woken, yet the slot still counts as found for
  // FindNextUpdateSlot.
  if (!IsForcePowerEnabled(options)) return true;
  // Old starts are kept here: removing them would wipe the slots registered by earlier passes of
  // ConfigureNextScheduledUpdateEvents.
  if (FAILED(ScheduleRunApp(kStubFolder, kStubName, nullptr, &localTime, false))) {
    LogMessage(u"Failed to configuration next scheduled update");
    return false;
  }
  return true;
}

void SaveNextScheduledUpdateTime(const SYSTEMTIME& t) {
  WCHAR text[64];
  _snwprintf(text, 64, u"%04d/%02d/%02d %02d:%02d:00", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute);
  if (!RegWriteUserString(nullptr, kUpdateKey, u"NextScheduledUpdateTime", text))
    LogMessage(u"SaveNextScheduledUpdateTime - not saved");
  LogMessage(u"Next scheduled update at %04d/%02d/%02d %02d:%02d", t.wYear, t.wMonth, t.wDay,
             t.wHour, t.wMinute);
}

// The slot is both starting point and result, so repeated calls walk from one slot to the next.
// With a rate of 60, a window from 08:00 to 20:00 and now 10:20, a search from yesterday's 08:00
// takes 27 steps to today's 11:00; the next call gives 12:00.
bool FindNextUpdateSlot(const CNVUpdateOptions& options, SYSTEMTIME* slot, bool cellular) {
  if (!options.IsScheduledMode() || !slot) return false;
  const SYSTEMTIME start = *slot;
  const int interval = GetSmallestUpdateRateFor(options, cellular);
  const SYSTEMTIME windowStart = options.GetWindowStartFor(cellular);
  const SYSTEMTIME windowEnd = options.GetWindowEndFor(cellular);
  const SYSTEMTIME now = LocalNow();
  for (int step = 0; step < kMostSteps; ++step) {
    // The slot must be later than start, so at least one step is made and a repeated call does not
    // find the same slot again.
    if (DiffHours(slot, &now) > 0 && DiffHours(slot, &start) > 0 &&
        InsideWindow(*slot, windowStart, windowEnd))
      break;
    AddMinutes(slot, interval);
  }
  const double d = DiffHours(slot, &now);
  // The steps ran out before now, as with a rate of 1: 500 minutes from yesterday's 08:00 reach
  // only 16:20. The slot restarts one interval from now; d still holds the old distance, so this
  // call returns false and the next one searches on from there.
  if (d <= 0) {
    *slot = now;
    AddMinutes(slot, interval);
  }
  if (slot->wYear > 2006 && d >= kShortestLead) return ScheduleStubStart(options, *slot);
  return false;
}

bool ConfigureNextScheduledUpdateEvents(const CNVUpdateOptions& options) {
  if (!options.IsScheduledMode()) return true;
  // Cleared first, as the passes below only add; configuring twice would otherwise double the
  // starts.
  RemoveScheduledRuns(kStubName, false);
  const bool cellular = !options.IgnoreCellular() && !options.AreUpdatesDisabledFor(true, true);
  LogMessage(cellular ? u"Configuring scheduled update events assuming cellular connection"
                      : u"Configuring scheduled update events assuming non-cellular connection");
  // Counting from the window's start keeps the slots on the same grid whatever the time is now.
  // Going back a day puts the starting point behind now even when today's window has yet to open.
  SYSTEMTIME slot = options.GetWindowStartFor(cellular);
  AddToSystemTime(&slot, 0, 0, -1, 0, 0, 0);
  SYSTEMTIME limit = LocalNow();
  AddToSystemTime(&limit, 0, 0, 1, 0, 0, 0);
  for (int pass = 0; pass < kMostSlots && DiffHours(&limit, &slot) >= 0; ++pass) {
    const bool registered = FindNextUpdateSlot(options, &slot, cellular);
    // Early passes may fail, as when the search restarts from now, so a failure ends the loop only
    // from pass 21 on. A rate of 0 stops here.
    if (!registered && pass > 20) {
      LogMessage(u"ConfigureNextScheduledUpdateEvents - no more");
      break;
    }
    // Only the first pass saves its slot; later passes would overwrite it with later times.
    if (pass == 0) SaveNextScheduledUpdateTime(slot);
  }
  return true;
}
