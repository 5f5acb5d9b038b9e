// Adding, updating and showing the updater's notification events. Events are added from the
// worker and from the per-location download threads, so the updater's store is used under one
// lock here; the other programs only read the registry.
#include "fetch/notify/ShellNotifications.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/time/Calendar.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/notify/DownloadFailures.h"
#include "fetch/notify/NotificationOptions.h"
#include "fetch/template/TemplateLocation.h"
#include "nvtexts/TextNames.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/shell/notification.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"

namespace {

// Recursive because the calls nest: AddEvent holds it while UpdateEventByType and then
// UpdateExistingEvent take it again on the same thread, which would deadlock on a plain mutex.
std::recursive_mutex g_storeLock;
// These three flags let each kind of notice through once per run. They are atomic since download
// threads may race for them, and they stay set until ResetFailureNotification clears them.
std::atomic<bool> g_failureNotified{false};
std::atomic<bool> g_proxyNotified{false};
std::atomic<bool> g_lowStorageNotified{false};

// The bubbles of one run stop here: a flood of them would bury the device's screen.
const int kMostBubblesPerRun = 11;
// The program's own icon resource.
const int kNotificationIcon = 100;

bool ShellBubblesOn() { return (GetNotificationOptions() & NV_NOTIFY_SHELL) != 0; }

SYSTEMTIME UtcNow() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return now;
}

// Seconds and milliseconds are left out, so 14:05:10 and 14:05:50 on one day count as the same
// time.
bool SameMinute(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
         a.wMinute == b.wMinute;
}

void LogEventLine(LPCWSTR prefix, const SYSTEMTIME& e, const SYSTEMTIME& x, LPCWSTR title,
                  LPCWSTR text) {
  LogMessage(
      u"%s - Event Time %04d/%02d/%02d %02d:%02d - Expire Time %04d/%02d/%02d %02d:%02d - %s - %s",
      prefix, e.wYear, e.wMonth, e.wDay, e.wHour, e.wMinute, x.wYear, x.wMonth, x.wDay, x.wHour,
      x.wMinute, title, text);
}

void LogBubbleDetails(const SharedString& html, const SharedString& title,
                      const CNotificationEvent* event) {
  LogMessage(u"Summary - \"%s\"", html.GetText());
  LogMessage(u"Title   - \"%s\"", title.GetText());
  LogMessage(u"ID      - %d", event->m_Id);
  LogMessage(u"lParam  - %d", event->m_lParam);
}

// Called after the store has been changed and saved, so that programs reading the registry on this
// broadcast find the new state.
void TellOtherPrograms() {
  RegisterWindowMessages();
  BroadcastNotifyAlertsUpdated();
  Sleep(0);
}

// Decides whether a stored event is the one a new report is about, in which case it is updated
// instead of a second one being added. The kind must agree first; what else must agree depends on
// the kind.
bool MatchesByType(const CNotificationEvent& stored, int kind, const SYSTEMTIME& eventTime,
                   int key) {
  if (stored.m_Kind != kind) return false;
  switch (kind) {
    case -1:
    case NV_EVENT_KIND_EARTHQUAKE:
      return SameMinute(stored.m_EventTime, eventTime);
    // The time is ignored here: a later notice with the same key replaces the earlier one, however
    // old that is.
    case NV_EVENT_KIND_FAILURE:
    case NV_EVENT_KIND_ALERT:
      return stored.m_Key == key;
    // One key can have several forecast alerts side by side, as long as they start in different
    // minutes.
    case NV_EVENT_KIND_TAF_ALERT:
      return stored.m_Key == key && SameMinute(stored.m_EventTime, eventTime);
    // For the remaining kinds there is one event per kind, so a new overrun notice overwrites the
    // last one.
    default:
      return true;
  }
}

// Stores a new event in the first free slot; null (and nothing stored) when there is no room or
// the registry refused it.
CNotificationEvent* StoreNewEvent(CNotificationEvents* store,
                                  std::unique_ptr<CNotificationEvent> event) {
  // Expired events go first, as their slots may be the room the new one needs.
  store->ExpireEvents();
  const int slot = store->Insert(event);
  if (slot < 0) {
    LogMessage(u"AddEvent - not adding event - no room");
    return nullptr;
  }
  CNotificationEvent* stored = store->GetAt(slot);
  if (!stored->Save()) {
    LogMessage(u"AddEvent - not adding event - could not be stored");
    // The slot is emptied again so that the store in memory does not hold an event the registry
    // lacks.
    store->DeleteEventByIndex(slot);
    return nullptr;
  }
  return stored;
}

}  // namespace

// Created on first use and not deleted, so no destructor takes it away from a thread still running
// at exit. It does no locking itself: code in this file takes g_storeLock around its use of the
// events.
CNotificationEvents& GetUpdaterNotificationEvents() {
  static auto* store = new CNotificationEvents;
  return *store;
}

// Turns plain text into the HTML page a bubble shows. A null text gives an empty paragraph.
SharedString BuildNotificationHtml(LPCWSTR text) {
  SharedString html(u"<html><body><p>");
  for (LPCWSTR p = text ? text : u""; *p; ++p) {
    // The line breaks the earthquake texts carry stay line breaks; any other mark-up from the
    // web is shown as text.
    if (wcsncmp(p, u"<br/>", 5) == 0) {
      html.Append(u"<br/>");
      // Four of the five characters of the tag are skipped here; the loop's own step takes the
      // fifth.
      p += 4;
      continue;
    }
    switch (*p) {
      case u'\n':
        html.Append(u"<br/>");
        break;
      case u'&':
        html.Append(u"&amp;");
        break;
      case u'<':
        html.Append(u"&lt;");
        break;
      case u'>':
        html.Append(u"&gt;");
        break;
      case u'"':
        html.Append(u"&quot;");
        break;
      default:
        html.Append(p, 1);
        break;
    }
  }
  html.Append(u"</p></body></html>");
  return html;
}

// Keeps the id counter across runs, so that a later run does not give a new event the id of one
// still stored. A failed write is logged and the run goes on.
void SaveNextId(const CNotificationEvents* store) {
  if (!RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"NextID",
                              (DWORD)store->m_NextId))
    LogMessage(u"SaveNextId - NextID not saved");
}

// Shows a bubble for an event and returns true only when the shell accepted it. A false result
// leaves the event itself in the store, so callers may ignore it.
bool CreateNewShellNotifyEvent(CNotificationEvents* store, const CNotificationEvent* event) {
  if (!store || !event || !ShellBubblesOn()) return false;
  LogMessage(u"CreateNewShellNotifyEvent");
  NotificationPause(100);
  // The count goes up before the test and is not taken back if the shell refuses the bubble, so it
  // counts attempts. With bubbles off the function has already returned and nothing is counted.
  if (++store->m_ShellNotificationsAdded > kMostBubblesPerRun) {
    LogMessage(
        u"CreateNewShellNotifyEvent - have already added more than %d events - not adding any more",
        10);
    return false;
  }
  SaveNextId(store);
  const SharedString title = store->GetEventTitle(event);
  const SharedString html = BuildNotificationHtml(event->m_Text.GetText());
  SHNOTIFICATIONDATA data = {};
  data.cbStruct = sizeof data;
  // The event's id together with the class id below names the bubble; updating and removing it
  // later depend on the same pair.
  data.dwID = (DWORD)event->m_Id;
  data.npPriority = SHNP_INFORM;
  data.csDuration = 60;
  data.hicon = (HICON)(ULONG_PTR)kNotificationIcon;
  data.grfFlags = 0;
  data.clsid = NV_NOTIFICATION_CLASS;
  data.hwndSink = nullptr;
  // The shell data only points into html and title, so both must live until SHNotificationAdd has
  // returned.
  data.pszHTML = html.GetText();
  data.pszTitle = title.GetText();
  data.lParam = event->m_lParam;
  LogMessage(u"CreateNewShellNotifyEvent - calling SHNotificationAdd");
  LogBubbleDetails(html, title, event);
  NotificationPause(100);
  const LRESULT result = SHNotificationAdd(&data);
  LogMessage(u"CreateNewShellNotifyEvent - called SHNotificationAdd");
  NotificationPause(100);
  if (result != ERROR_SUCCESS) return false;
  LogMessage(u"CreateNewShellNotifyEvent - completed");
  NotificationPause(100);
  return true;
}

// Rewrites the event in a slot, brings its bubble into line and saves it. An empty title or text
// means the event is to go: it is deleted and the result is false, the same as for an empty slot.
// With showAgain a bubble that is gone is shown anew; without it the event changes silently.
bool UpdateExistingEvent(CNotificationEvents* store, int slot, const SYSTEMTIME* eventTime,
                         const SYSTEMTIME* expiryTime, LPCWSTR title, LPCWSTR text,
                         bool showAgain) {
  std::lock_guard<std::recursive_mutex> lock(g_storeLock);
  CNotificationEvent* event = store ? store->GetAt(slot) : nullptr;
  if (!event) return false;
  if (!title || !*title || !text || !*text) {
    // The id is copied first because the event must not be touched once its slot has been deleted.
    const DWORD id = (DWORD)event->m_Id;
    store->DeleteEventByIndex(slot);
    // The store takes the bubble only while bubbles are on; one shown before goes all the same.
    const CLSID clsid = NV_NOTIFICATION_CLASS;
    (void)SHNotificationRemove(&clsid, id);
    return false;
  }
  // A missing time is stored as all zeros; for the expiry, AddEvent reads a zero year as no expiry
  // at all.
  const SYSTEMTIME zero = {};
  const SYSTEMTIME newEvent = eventTime ? *eventTime : zero;
  const SYSTEMTIME newExpiry = expiryTime ? *expiryTime : zero;
  LogEventLine(u"UpdateExistingEvent - Was", event->m_EventTime, event->m_ExpiryTime,
               event->m_Title.GetText(), event->m_Text.GetText());
  LogEventLine(u"UpdateExistingEvent - Now", newEvent, newExpiry, title, text);
  event->m_EventTime = newEvent;
  event->m_ExpiryTime = newExpiry;
  event->m_Title.Set(title);
  event->m_Text.Set(text);
  LogMessage(u"UpdateExistingEvent - calling SHNotificationGetData");
  const CLSID clsid = NV_NOTIFICATION_CLASS;
  SHNOTIFICATIONDATA current = {};
  current.cbStruct = sizeof current;
  // This call serves two ends: its failure tells that no bubble stands, and its success fills in
  // the current data, on which the update below builds.
  if (SHNotificationGetData(&clsid, (DWORD)event->m_Id, &current) != ERROR_SUCCESS) {
    // CreateNewShellNotifyEvent shows nothing while bubbles are off.
    if (showAgain) CreateNewShellNotifyEvent(store, event);
  } else {
    // The bubble stands, shown while bubbles were on or not: it tells what the event tells now.
    const SharedString newTitle = store->GetEventTitle(event);
    const SharedString html = BuildNotificationHtml(event->m_Text.GetText());
    LogMessage(u"UpdateExistingEvent - calling SHNotificationUpdate");
    LogBubbleDetails(html, newTitle, event);
    current.pszTitle = newTitle.GetText();
    current.pszHTML = html.GetText();
    // The mask limits the change to title and HTML, so the priority, duration and icon of the
    // standing bubble stay as they were.
    SHNotificationUpdate(SHNUM_TITLE | SHNUM_HTML, &current);
    LogMessage(u"UpdateExistingEvent - called SHNotificationUpdate");
  }
  // Saved last, after the bubble, so the result tells whether the registry took the change and not
  // whether the bubble did.
  return event->Save();
}

// Updates the first stored event that matches and stops there. False means that nothing matched or
// that UpdateExistingEvent returned false. The store must not be null; AddEvent checks that before
// calling.
bool UpdateEventByType(CNotificationEvents* store, int kind, LPCWSTR title, LPCWSTR text,
                       const SYSTEMTIME& eventTime, const SYSTEMTIME& expiryTime, int key,
                       bool showAgain) {
  std::lock_guard<std::recursive_mutex> lock(g_storeLock);
  for (int slot = 0; slot < NV_MAX_NOTIFICATION_EVENTS; ++slot) {
    const CNotificationEvent* stored = store->GetAt(slot);
    if (stored && MatchesByType(*stored, kind, eventTime, key))
      return UpdateExistingEvent(store, slot, &eventTime, &expiryTime, title, text, showAgain);
  }
  return false;
}

// Moves the times of a matching event and keeps its words. For kinds matched by time, the event
// time passed in must fall in the stored minute, so in effect only the expiry can move. No bubble
// is brought back.
bool UpdateEventTimesByType(CNotificationEvents* store, int kind, const SYSTEMTIME& eventTime,
                            const SYSTEMTIME& expiryTime, int key) {
  if (!store) return false;
  std::lock_guard<std::recursive_mutex> lock(g_storeLock);
  for (int slot = 0; slot < NV_MAX_NOTIFICATION_EVENTS; ++slot) {
    const CNotificationEvent* stored = store->GetAt(slot);
    if (!stored || !MatchesByType(*stored, kind, eventTime, key)) continue;
    // Copies: the update writes the event's own title and text.
    const SharedString title(stored->m_Title.GetText());
    const SharedString text(stored->m_Text.GetText());
    return UpdateExistingEvent(store, slot, &eventTime, &expiryTime, title.GetText(),
                               text.GetText(), false);
  }
  return false;
}

// The common way in for new events: it drops what has expired, updates a matching event if there
// is one, and otherwise stores a new event, shows its bubble and sounds the beep if the options
// ask for it. True means an event was updated or stored, whether or not a bubble appeared.
bool AddEvent(CNotificationEvents* store, LPCWSTR title, LPCWSTR text, int kind,
              const SYSTEMTIME& eventTime, const SYSTEMTIME& expiryTime, int lParam, int key,
              int number3, int number4) {
  if (!store || !text || !*text) return false;
  std::lock_guard<std::recursive_mutex> lock(g_storeLock);
  const SYSTEMTIME now = UtcNow();
  // A year of zero marks an event without expiry, so it must be tested before the times are
  // compared.
  if (expiryTime.wYear != 0 && DiffHours(&expiryTime, &now) < 0) {
    const SYSTEMTIME& e = eventTime;
    const SYSTEMTIME& x = expiryTime;
    LogMessage(
        u"AddEvent - Event Time %04d/%02d/%02d %02d:%02d - Expire Time %04d/%02d/%02d %02d:%02d - "
        u"%s - expired already",
        e.wYear, e.wMonth, e.wDay, e.wHour, e.wMinute, x.wYear, x.wMonth, x.wDay, x.wHour,
        x.wMinute, title ? title : u"");
    return false;
  }
  // An updated event keeps its id, lParam and numbers, since only times, title and text are
  // rewritten. It also makes no sound.
  if (!UpdateEventByType(store, kind, title, text, eventTime, expiryTime, key, true)) {
    auto event = std::make_unique<CNotificationEvent>();
    event->m_EventTime = eventTime;
    event->m_ExpiryTime = expiryTime;
    event->m_Kind = kind;
    event->m_lParam = lParam;
    event->m_Key = key;
    event->m_Number3 = number3;
    event->m_Number4 = number4;
    event->m_Id = store->TakeNextId();
    // Written as soon as the id is taken: the id stays used up even if storing the event fails
    // below.
    SaveNextId(store);
    event->m_Title.Set(title ? title : u"");
    event->m_Text.Set(text);
    // Stored first: an event that cannot be kept must not leave a bubble nobody can dismiss.
    CNotificationEvent* stored = StoreNewEvent(store, std::move(event));
    if (!stored) return false;
    CreateNewShellNotifyEvent(store, stored);
    if (GetNotificationOptions() & NV_NOTIFY_SOUND) MessageBeep(MB_ICONEXCLAMATION);
    LogEventLine(u"AddEvent", stored->m_EventTime, stored->m_ExpiryTime, stored->m_Title.GetText(),
                 stored->m_Text.GetText());
  }
  // Reached after an update as well as after an addition, as both change what the other programs
  // show.
  TellOtherPrograms();
  return true;
}

// Adds an event that starts now and does not expire. The key is -1, so this suits kinds that are
// told apart without a key.
void ShowNotification(CNotificationEvents* store, LPCWSTR title, LPCWSTR text, int kind) {
  const SYSTEMTIME now = UtcNow();
  const SYSTEMTIME never = {};
  AddEvent(store, title, text, kind, now, never, 0, -1, -1, -1);
}

// All notices share the failure kind and differ by key: a proxy notice and a storage notice stand
// side by side, while a second proxy notice replaces the first.
void ShowNotice(CNotificationEvents* store, LPCWSTR title, LPCWSTR text, NotificationNoticeKey notice) {
  const SYSTEMTIME now = UtcNow();
  const SYSTEMTIME never = {};
  AddEvent(store, title, text, NV_EVENT_KIND_FAILURE, now, never, 0, notice, -1, -1);
}

// Needs no flag of its own, because a repeated overrun finds the stored event by its kind and
// updates it.
void NotifyUpdateOverrun(CNotificationEvents* store) {
  WCHAR title[64];
  WCHAR text[256];
  if (!LoadLocalizedString(kTextProductName, title, 64) || !LoadLocalizedString(kTextUpdatesRunTooLong, text, 256)) return;
  ShowNotification(store, title, text, NV_EVENT_KIND_OVERRUN);
}

void NotifyProxyAuthentication(CNotificationEvents* store) {
  // Exchange sets the flag and returns its old value in one step, so of several threads arriving
  // together exactly one goes on.
  if (g_proxyNotified.exchange(true)) return;
  WCHAR title[64];
  WCHAR text[256];
  if (!LoadLocalizedString(kTextProductName, title, 64) || !LoadLocalizedString(kTextProxyAsksLogin, text, 256)) return;
  ShowNotice(store, title, text, kNoticeProxyLogin);
}

void ShowLowStorageWarning(CNotificationEvents* store) {
  // The flag is set before the texts are loaded, so a failed load also uses up this run's warning.
  if (g_lowStorageNotified.exchange(true)) return;
  WCHAR title[64];
  WCHAR text[256];
  if (!LoadLocalizedString(kTextProductName, title, 64) || !LoadLocalizedString(kTextCacheNearlyFull, text, 256)) return;
  ShowNotice(store, title, text, kNoticeStorageFull);
}

namespace {
// The failures of this run, for its one notification.
CDownloadFailures& RunFailures() {
  // The list has its own lock, so threads can note failures without waiting for g_storeLock.
  static CDownloadFailures failures;
  return failures;
}
}  // namespace

void NotifyFailure(LPCWSTR detail) {
  // A download the person stopped (or that a shutdown or a newer run ended) did not fail: what
  // failed before the stop is told at once, and what the stop cut short is no failure of it.
  if (IsDownloadAborted()) return;
  // Nothing is shown yet; the name waits in the list for NotifyGatheredFailures and can still be
  // withdrawn until then.
  if (detail && detail[0]) RunFailures().Note(detail);
}

namespace {

// Takes the failure out of the stored failure notifications, whichever run told them: one that
// named nothing else goes with its bubble; one that named more is told again without it.
void WithdrawToldFailure(const std::u16string& detail) {
  WCHAR heading[256];
  WCHAR more[64];
  // The stored texts are recognised by these localized words, so without them there is nothing to
  // search for.
  if (!LoadLocalizedString(kTextDownloadFailed, heading, 256) ||
      !LoadLocalizedString(kTextMoreFailedDownloads, more, 64))
    return;
  std::lock_guard<std::recursive_mutex> lock(g_storeLock);
  CNotificationEvents& store = GetUpdaterNotificationEvents();
  // As stored now: an earlier run told the failure, and the console may have dismissed it since.
  store.Load();
  bool changed = false;
  for (int slot = 0; slot < NV_MAX_NOTIFICATION_EVENTS; ++slot) {
    const CNotificationEvent* event = store.GetAt(slot);
    if (!event || event->m_Kind != NV_EVENT_KIND_FAILURE) continue;
    std::optional<CDownloadFailures::Told> told =
        CDownloadFailures::Read(heading, event->m_Text.GetText(), more);
    // Notices of another sort share this kind; Read returns nothing for a text that does not have
    // the layout of a failure list, and they are passed over.
    if (!told) continue;
    auto& named = told->named;
    // The name must match in full. A failure that is only part of the "more" count cannot be
    // found, and its notification stays as it is.
    if (std::find(named.begin(), named.end(), detail) == named.end()) continue;
    named.erase(std::remove(named.begin(), named.end(), detail), named.end());
    // From A, B, C and "and 3 more", withdrawing B leaves a heading with (5), A, C and the same
    // last line. The text is empty only when no name and no count remain.
    const std::u16string text = CDownloadFailures::Retell(heading, *told, more);
    changed = true;
    if (text.empty()) {
      const DWORD id = (DWORD)event->m_Id;
      store.DeleteEventByIndex(slot);
      // Also a bubble shown while bubbles were on, which the store leaves when they are off now.
      const CLSID clsid = NV_NOTIFICATION_CLASS;
      (void)SHNotificationRemove(&clsid, id);
      continue;
    }
    // The times are passed back unchanged, so the notification keeps its place in time and only
    // its text differs. The title is copied because the update overwrites the event's own string.
    const SYSTEMTIME eventTime = event->m_EventTime, expiryTime = event->m_ExpiryTime;
    const SharedString title(event->m_Title.GetText());
    (void)UpdateExistingEvent(&store, slot, &eventTime, &expiryTime, title.GetText(), text.c_str(),
                              false);
  }
  // One broadcast after the loop covers every slot that changed.
  if (changed) TellOtherPrograms();
}

}  // namespace

// Both places are needed: the run's list, so that the failure is not told at the end, and the
// stored events, where an earlier notification may already have told it.
void WithdrawFailure(LPCWSTR detail) {
  if (!detail) return;
  RunFailures().Withdraw(detail);
  WithdrawToldFailure(detail);
}

void NotifyGatheredFailures() {
  // The list is emptied before the checks below, so failures that are not shown now do not turn up
  // in a later notification.
  const std::vector<std::u16string> failures = RunFailures().Take();
  if (failures.empty()) return;
  // The person asked not to hear of failed downloads.
  if (!(GetNotificationOptions() & NV_NOTIFY_FAILED_DOWNLOADS)) return;
  // Tested after the returns above, so a call with no failures, or with the option off, does not
  // use up the run's one notification.
  if (g_failureNotified.exchange(true)) return;
  WCHAR title[64];
  WCHAR heading[256];
  WCHAR more[64];
  if (!LoadLocalizedString(kTextProductName, title, 64) || !LoadLocalizedString(kTextDownloadFailed, heading, 256) ||
      !LoadLocalizedString(kTextMoreFailedDownloads, more, 64))
    return;
  const std::u16string text = CDownloadFailures::Compose(heading, failures, more);
  // The fixed key makes this replace the failure notification of an earlier run, if one is still
  // stored, instead of standing beside it.
  ShowNotice(&GetUpdaterNotificationEvents(), title, text.c_str(), kNoticeFailedDownloads);
}

// Makes the process ready for another run. Without it the flags would hold back the next run's
// notices, old failures would be told with new ones, and the bubble count would go on from where
// it stood.
void ResetFailureNotification() {
  g_failureNotified.store(false);
  (void)RunFailures().Take();
  g_proxyNotified.store(false);
  g_lowStorageNotified.store(false);
  // The bubble counter is a plain member that AddEvent raises under this lock, so it is reset
  // under the same one.
  std::lock_guard<std::recursive_mutex> lock(g_storeLock);
  GetUpdaterNotificationEvents().m_ShellNotificationsAdded = 0;
}

// Feeds a notification from a template into the updater's store by way of AddEvent, so the same
// matching applies: a repeated alert with the same kind and key updates the stored one.
void AddNotificationEvent(const CTemplateNotification& n) {
  AddEvent(&GetUpdaterNotificationEvents(), n.title, n.text, n.kind, n.eventTime, n.expiryTime,
           n.lParam, n.key, n.number3, n.number4);
}

void LoadStoredNotificationEvents() {
  std::lock_guard<std::recursive_mutex> lock(g_storeLock);
  GetUpdaterNotificationEvents().Load();
}

// Taking the lock makes this wait for a thread that is still adding or updating an event.
void ClearNotificationEventsAtExit() {
  std::lock_guard<std::recursive_mutex> lock(g_storeLock);
  GetUpdaterNotificationEvents().Clear();
}
