// The station threads of a location: one thread per weather station for the aviation
// reports, on tables that outlive an abort.
#include "fetch/locations/WeatherFeed.h"

#include <algorithm>
#include <memory>

#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/time/ElapsedTicks.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/device/ClockSync.h"
#include "fetch/download/DownloadHandler.h"
#include "fetch/download/VersionCheck.h"
#include "fetch/locations/MetarDownload.h"
#include "fetch/locations/StationChoice.h"
#include "fetch/locations/WeatherFeedPacing.h"
#include "fetch/notify/ShellNotifications.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

// The station tables of one StartAllMETARThreads. The feed holds them until
// AbortDownloadAllMETARs; each station thread holds them until it ends, so that a thread that
// outlives its abort still finds what it writes into.
struct CMetarTables {
  CMetarTables(int n, const Deadline& runDeadline) : count(n), deadline(runDeadline) {}
  // The int arrays come uninitialised from new, so the loop gives every entry its start value.
  // Result 0 has a meaning of its own: the station has not finished, or was never started.
  void Allocate() {
    threads.reset(new std::atomic<HANDLE>[count]);
    threadIds.reset(new std::atomic<DWORD>[count]);
    stationIndex.reset(new int[count]);
    results.reset(new int[count]);
    statuses.reset(new int[count]);
    handlers.reset(new CDownloadHandler[count]);
    for (int i = 0; i < count; ++i) {
      threads[i].store(nullptr);
      threadIds[i].store(0);
      stationIndex[i] = 0;
      results[i] = 0;
      statuses[i] = 0;
    }
  }
  // The results and statuses are plain ints written by station threads while the waiting thread
  // reads them, so each access goes through atomic_ref.
  int Result(int i) const { return std::atomic_ref<int>(results[i]).load(); }
  void SetResult(int i, int value) { std::atomic_ref<int>(results[i]).store(value); }
  int Status(int i) const { return std::atomic_ref<int>(statuses[i]).load(); }
  void SetStatus(int i, int value) { std::atomic_ref<int>(statuses[i]).store(value); }

  int count;
  // The station run's deadline, fixed when its threads were started from its time limit: no
  // station's page outlives the run.
  Deadline deadline;
  // An entry is non-null from the moment the handle is stored until the thread itself or an abort
  // takes it out. DownloadAllMETARS reads a non-null entry as a station still at work.
  std::unique_ptr<std::atomic<HANDLE>[]> threads;
  std::unique_ptr<std::atomic<DWORD>[]> threadIds;
  std::unique_ptr<int[]> stationIndex;
  std::unique_ptr<int[]> results;
  // Each station's status of its own last download.
  std::unique_ptr<int[]> statuses;
  std::unique_ptr<CDownloadHandler[]> handlers;
  // Number of occupied thread slots, compared with the maximum before each start. It is changed by
  // interlocked calls only, and read through atomic_ref.
  LONG running = 0;
};

namespace {

// What a station thread is started with.
struct CMetarStart {
  CWeatherFeed* feed;
  std::shared_ptr<CMetarTables> tables;
};

}  // namespace

// ---- Station threads ------------------------------------------------------------------------

bool CWeatherFeed::StartAllMETARThreads(int maximum, unsigned limitMs,
                                        const Deadline& runDeadline) {
  // Ends an earlier run first. That call sets MetarStop, so the flag can be cleared only after it,
  // or the new threads would stop at once.
  AbortDownloadAllMETARs();
  if (maximum < 1) maximum = 1;
  MetarStop.Clear();
  CElapsedTicks start(TickStepBack::RestartCount);
  if (!Owner || IsDownloadAborted()) return false;

  int n = 0;
  {
    CAutoLock lock = Owner->Lock();
    n = Owner->GetStationCount();
  }
  // The time spent ending the earlier run is taken off the limit. With a limit of 30000 ms and 800
  // ms gone, 29200 ms remain; with more gone than the limit, the min makes the rest 0 where the
  // unsigned subtraction would otherwise wrap to a huge value.
  std::shared_ptr<CMetarTables> tables(
      new CMetarTables(n, runDeadline.Within(limitMs - std::min<DWORD>(limitMs, start.Elapsed()))));
  tables->Allocate();
  {
    // The tables are published before the first thread starts, because DownloadMETARThread gives
    // up when m_Metar is not the set it was started with.
    std::lock_guard<std::mutex> lock(m_MetarLock);
    m_Metar = tables;
  }

  // The index advances only after a start was tried, so a full set of slots retries the same
  // station. With a maximum of 2 and 5 stations, 0 and 1 start at once and station 2 is polled for
  // until one of them frees its slot. An abort or the deadline ends the loop with the remaining
  // stations at result 0.
  for (int i = 0; i < n && !IsDownloadAborted() && !tables->deadline.Passed();) {
    if (std::atomic_ref<LONG>(tables->running).load() >= maximum) {
      Sleep(kStationSlotPoll);
      continue;
    }
    // Counted before the thread exists, so that its own decrement at the end cannot come first.
    InterlockedIncrement(&tables->running);
    tables->stationIndex[i] = i;
    tables->SetResult(i, 0);
    // The thread owns this object and deletes it; only when CreateThread fails is it deleted here.
    // Its shared pointer keeps the tables alive from before the thread's first instruction.
    CMetarStart* begin = new CMetarStart{this, tables};
    HANDLE thread = nullptr;
    DWORD id = 0;
    // Announced before creation, since a quick thread could otherwise report its end before its
    // start. A failed creation is balanced by ThreadEnded below.
    ThreadStarted(nullptr);
    thread = CreateThread(nullptr, kStationThreadStack, METARThreadEntry, begin,
                          STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
    if (!thread) {
      delete begin;
      ThreadEnded(nullptr);
    }
    if (!thread) {
      // The station keeps result 0: the run counts as not complete.
      InterlockedDecrement(&tables->running);
    } else {
      // The handle before the id: a thread that has found its id also finds its handle.
      tables->threads[i].store(thread);
      tables->threadIds[i].store(id);
    }
    ++i;
  }
  // True does not mean that every station was started. Those that were not keep result 0, which
  // DownloadAllMETARS counts as a failure.
  return true;
}

DWORD CWeatherFeed::METARThreadEntry(LPVOID parameter) {
  CMetarStart* begin = static_cast<CMetarStart*>(parameter);
  CWeatherFeed* feed = begin->feed;
  DWORD code = feed->DownloadMETARThread(begin->tables);
  // Gives up the start object's reference to the tables before the feed is told that the thread
  // has ended.
  delete begin;
  feed->ThreadEnded(nullptr);
  return code;
}

DWORD CWeatherFeed::DownloadMETARThread(const std::shared_ptr<CMetarTables>& tables) {
  Sleep(1000);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  bool current;
  {
    std::lock_guard<std::mutex> lock(m_MetarLock);
    current = m_Metar == tables;
  }
  if (!current) {
    LogMessage(u"CWeatherFeed::DownloadMETARThread for %s stopping early", GetLocationCode());
    return static_cast<DWORD>(-1);
  }
  DWORD self = GetCurrentThreadId();
  int entry = -1;
  // The thread can be running before CreateThread's caller has stored its id, so it polls the
  // table until its own id appears. The position found is its station's index in all the tables.
  while (entry < 0 && !MetarStop.IsSet() && !IsDownloadAborted()) {
    Sleep(kOwnHandlePoll);
    for (int i = 0; i < tables->count; ++i) {
      if (tables->threadIds[i].load() == self) {
        entry = i;
        break;
      }
    }
  }
  if (entry < 0) {
    LogMessage(u"CWeatherFeed::DownloadMETARThread for %s stopping early #2", GetLocationCode());
    return static_cast<DWORD>(-2);
  }

  // Stands in when the location has no station at this index, so that the download always receives
  // a record.
  CStationRecord empty;
  CStationRecord* station = nullptr;
  if (Owner) {
    CAutoLock lock = Owner->Lock();
    station = Owner->GetStation(tables->stationIndex[entry]);
  }
  int result = tables->Result(entry);
  int status = 0;
  bool ok = DownloadMETARForStation(this, &tables->handlers[entry], station ? station : &empty,
                                    &result, &MetarStop, entry, tables->deadline, &status);
  // The status is stored before the result, and the handle is removed last. The waiting thread
  // takes a station as finished only with a null handle and a non-zero result, and by then both
  // values are in place.
  tables->SetStatus(entry, status);
  tables->SetResult(entry, ok ? result : static_cast<int>(E_FAIL));

  // The thread and AbortDownloadAllMETARs both take the handle by exchange, so just one of them
  // closes it and gives the slot back.
  HANDLE thread = tables->threads[entry].exchange(nullptr);
  if (thread) {
    CloseHandle(thread);
    InterlockedDecrement(&tables->running);
  }
  return 0;
}

bool CWeatherFeed::AbortDownloadAllMETARs() {
  MetarStop.Set();
  std::shared_ptr<CMetarTables> tables;
  {
    std::lock_guard<std::mutex> lock(m_MetarLock);
    tables = m_Metar;
  }
  if (tables) {
    // The station downloads watch MetarStop, which ends a transfer in progress.
    auto running = [&] {
      int count = 0;
      for (int i = 0; i < tables->count; ++i)
        if (tables->threads[i].load()) ++count;
      return count;
    };
    // Waits up to 800 ms in two steps of 400 ms, and not at all when no handle is left. Threads
    // that end within that time close their own handles.
    if (running() > 0) {
      Sleep(kStationAbortGrace);
      if (running() > 0) Sleep(kStationAbortGrace);
    }
    for (int i = 0; i < tables->count; ++i) {
      HANDLE thread = tables->threads[i].exchange(nullptr);
      if (thread) {
        TerminateThread(thread, static_cast<DWORD>(-1));
        CloseHandle(thread);
        InterlockedDecrement(&tables->running);
      }
    }
    LogMessage(u"AbortDownloadAllMETARs for %s done", GetLocationCode());
  }
  FreeMETARThreadData();
  return true;
}

void CWeatherFeed::FreeMETARThreadData() {
  // Threads still finishing keep their own reference; the tables go with the last of them.
  std::lock_guard<std::mutex> lock(m_MetarLock);
  m_Metar.reset();
}

int CWeatherFeed::GetMetarStationCount() {
  std::lock_guard<std::mutex> lock(m_MetarLock);
  return m_Metar ? m_Metar->count : 0;
}

LONG CWeatherFeed::GetMetarRunning() {
  std::lock_guard<std::mutex> lock(m_MetarLock);
  return m_Metar ? std::atomic_ref<LONG>(m_Metar->running).load() : 0;
}

// 0 for an index out of range or without tables, the same value as for an unfinished station.
int CWeatherFeed::GetMetarResult(int index) {
  std::lock_guard<std::mutex> lock(m_MetarLock);
  return m_Metar && index >= 0 && index < m_Metar->count ? m_Metar->Result(index) : 0;
}

bool CWeatherFeed::MetarThreadExists(int index) {
  std::lock_guard<std::mutex> lock(m_MetarLock);
  return m_Metar && index >= 0 && index < m_Metar->count && m_Metar->threads[index].load();
}

void CWeatherFeed::PostCurrentConditionsAlerts() { ::PostCurrentConditionsAlerts(this); }

// Builds the reason stored for the location's status. Result 0 means the station never finished, a
// status of 0 or less that no HTTP answer came, and a positive status is shown: code ABCD with
// status 404 gives "no station report (ABCD: HTTP 404)".
std::u16string CWeatherFeed::StationFailureText(const SharedString& code, int result, int status) {
  WCHAR why[160];
  LPCWSTR station = code.GetText() && *code.GetText() ? code.GetText() : u"a station";
  if (result == 0) {
    swprintf(why, 160, u"no station report (%s: no answer in time)", station);
  } else if (status <= 0) {
    swprintf(why, 160, u"no station report (%s: no answer)", station);
  } else {
    swprintf(why, 160, u"no station report (%s: HTTP %d)", station, status);
  }
  return why;
}

// Starts the station threads, waits for them, then judges their results. The return value is true
// only if every station succeeded, while *any tells whether at least one did. Results of 200,
// E_FAIL and 200 therefore return false with *any true.
bool CWeatherFeed::DownloadAllMETARS(int maximum, unsigned limitMs, bool* any,
                                     const Deadline& runDeadline) {
  LogMessage(u"DownloadAllMETARS for %s", GetLocationCode());
  CElapsedTicks start(TickStepBack::RestartCount);
  // The stations are waited for by the earlier of their time limit and the run's end.
  const Deadline waitUntil = runDeadline.Within(limitMs);
  StartAllMETARThreads(maximum, limitMs, runDeadline);
  std::shared_ptr<CMetarTables> tables;
  {
    std::lock_guard<std::mutex> lock(m_MetarLock);
    tables = m_Metar;
  }

  bool complete = false;
  DWORD elapsed = start.Elapsed();
  while (!waitUntil.Passed() && !IsDownloadAborted()) {
    // Assumed complete until one station proves otherwise. A null handle alone is not enough,
    // because a station not yet started has one too; its result of 0 keeps the wait going.
    complete = true;
    if (tables) {
      for (int i = 0; i < tables->count; ++i) {
        if (tables->threads[i].load() || tables->Result(i) == 0) {
          complete = false;
          break;
        }
      }
    }
    if (complete) break;
    Sleep(kStationWaitPoll);
    elapsed = start.Elapsed();
  }
  // Without tables (they could not be made) nothing was obtained.
  if (!tables) complete = false;

  LogMessage(u"DownloadAllMETARS - processing results");
  bool stored = false;
  bool failureSeen = false;
  SharedString firstFailed;
  int firstResult = 0;
  int firstStatus = 0;
  if (tables) {
    for (int i = 0; i < tables->count; ++i) {
      int result = tables->Result(i);
      if (result == kResultSuccess) {
        stored = true;
        continue;
      }
      // Up to here the flag meant that all stations had finished; from here on it means that all
      // succeeded.
      complete = false;
      // Only the first failure is logged and named in the status, though the loop goes on to look
      // for stored reports.
      if (failureSeen) continue;
      failureSeen = true;
      SharedString code;
      if (Owner) {
        CAutoLock lock = Owner->Lock();
        CStationRecord* station = Owner->GetStation(i);
        code.Set(station ? station->m_Code : u"");
      }
      // The cast turns negative codes into large numbers, so 404 is logged in decimal and E_FAIL
      // in hexadecimal as 0x80004005.
      if (static_cast<unsigned>(result) <= 1000) {
        LogMessage(u"DownloadAllMETARS for %s - %s failed with %d", GetLocationCode(),
                   code.GetText() ? code.GetText() : u"", result);
      } else {
        LogMessage(u"DownloadAllMETARS for %s - %s failed with 0x%X", GetLocationCode(),
                   code.GetText() ? code.GetText() : u"", static_cast<unsigned>(result));
      }
      firstFailed = code;
      firstResult = result;
      firstStatus = tables->Status(i);
    }
  }
  if (any) *any = stored;

  LONG seconds = static_cast<LONG>(elapsed / 1000);
  if (waitUntil.Passed()) {
    if (complete) {
      LogMessage(u"DownloadAllMETARS for %s timed out after %ld seconds - but it did complete",
                 GetLocationCode(), seconds);
    } else {
      LogMessage(u"DownloadAllMETARS for %s timed out after %ld seconds - and did not complete",
                 GetLocationCode(), seconds);
    }
  } else if (!complete) {
    LogMessage(u"DownloadAllMETARS for %s did not complete in %ld seconds", GetLocationCode(),
               seconds);
  }

  // Only stored reports date the current conditions; a run that stored none tells why instead
  // (a stopped one has nothing to tell), and what was stored before keeps its time stamp.
  if (stored) {
    if (Owner) Owner->SaveCurrentConditionsTimeStamp(false);
  } else if (!IsDownloadAborted()) {
    // DownloadCurrentWeather withdraws this failure again if the template thread stored the
    // conditions.
    SaveDownloadFailure(TEMPLATE_KIND_CURRENT,
                        StationFailureText(firstFailed, firstResult, firstStatus).c_str());
  }
  // Ends stations still at work after a time-out and drops the feed's hold on the tables, whose
  // results have all been read by now.
  AbortDownloadAllMETARs();
  PostCurrentConditionsAlerts();
  LogMessage(u"DownloadAllMETARS for %s done", GetLocationCode());
  return complete;
}
