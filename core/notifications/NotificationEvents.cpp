// The program's copy of the stored notification events and the choice of the one to show. The
// registry is the medium the programs share; each program keeps its own copy and reloads it when
// "Nimbova Notify Alert Updated" arrives.
#include "core/notifications/NotificationEvents.h"

#include <atomic>
#include <climits>

#include "core/drawing/FontHolder.h"
#include "core/drawing/ScreenDpi.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/shell/notification.h"
#include "platform/text/wtext.h"

namespace {

// Gives the hook a function of exactly its pointer type; Sleep's own declaration can carry another
// calling convention.
void SleepPause(DWORD milliseconds) { Sleep(milliseconds); }

SYSTEMTIME UtcNow() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return now;
}

// Set once by a program (or a test) and called from the notifying thread.
std::atomic<NotificationPauseFunction>& PauseHook() {
  // Built on first use, so a hook set during another file's static initialisation still finds it
  // ready.
  static std::atomic<NotificationPauseFunction> hook{SleepPause};
  return hook;
}

}  // namespace

// Must not be given null: NotificationPause calls the stored pointer untested, so pauses are
// turned off with a function that does nothing.
void SetNotificationPause(NotificationPauseFunction pause) { PauseHook().store(pause); }

void NotificationPause(DWORD milliseconds) { PauseHook().load()(milliseconds); }

DWORD ReadNotificationOptions() {
  DWORD options = 0;
  // A stored 0 counts as a choice and comes back as 0, with every option off; only a failed read
  // gives the default, which is not written back here.
  if (RegReadDword(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options", &options)) return options;
  return NV_NOTIFY_OPTIONS_DEFAULT;
}

int GetNextNotificationId() {
  DWORD next = 0;
  // The range test comes before the cast: 0x80000000, for example, would turn into a negative id.
  if (!RegReadDword(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"NextID", &next) || next == 0 ||
      next > (DWORD)INT_MAX)
    return 1;
  return (int)next;
}

CNotificationEvents::CNotificationEvents() : m_NextId(GetNextNotificationId()), m_ShellNotificationsAdded(0) {}

void CNotificationEvents::Clear() {
  // Pointers got earlier from FindEventById, GetAt or GetNextEvent dangle after this, and so after
  // each Load.
  for (auto& slot : m_Events) slot.reset();
}

void CNotificationEvents::Load() {
  Clear();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  int filled = 0;
  // index counts registry values and filled counts slots, so a skipped name leaves no gap in the
  // array.
  for (DWORD index = 0; filled < NV_MAX_NOTIFICATION_EVENTS; ++index) {
    WCHAR name[260];
    // Set again on each turn, because RegEnumValueW replaces the buffer size with the length of
    // the name it read.
    DWORD length = 260;
    if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    name[259] = 0;
    // Only a name an event was saved under: one beyond an id's range would wrap onto another
    // event's id.
    LONG id = 0;
    if (!ParseLong(name, &id) || id <= 0) continue;
    auto event = std::make_unique<CNotificationEvent>();
    if (!event->Load(id)) break;
    m_Events[filled++] = std::move(event);
  }
  // Enumeration has to be over before ExpireEvents deletes values under this key, since a deletion
  // would shift the indexes.
  RegCloseKey(key);
  ExpireEvents();
}

int CNotificationEvents::TakeNextId() {
  // After the largest id the numbering starts again at 1, passing the ids still held by events:
  // one id given twice would make the newer event overwrite the older one's value.
  const auto after = [](int id) { return id == INT_MAX ? 1 : id + 1; };
  // Read afresh from the registry, so a number saved by another program counts. With NextID 5 and
  // events 5 and 6 held, the result is 7 and m_NextId becomes 8. Twenty steps are enough, as the
  // slots hold at most twenty ids.
  int id = GetNextNotificationId();
  for (int tried = 0; tried < NV_MAX_NOTIFICATION_EVENTS && FindEventById(id); ++tried)
    id = after(id);
  m_NextId = after(id);
  return id;
}

void CNotificationEvents::ExpireEvents() {
  const SYSTEMTIME now = UtcNow();
  bool deleted = false;
  for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i) {
    CNotificationEvent* event = m_Events[i].get();
    if (!event || event->m_ExpiryTime.wYear == 0) continue;
    // Negative once the expiry lies behind now; an event expiring at this very moment stays.
    if (DiffHours(&event->m_ExpiryTime, &now) >= 0) continue;
    LogMessage(u"ExpireEvents - deleting %d", i);
    if (DeleteEventByIndex(i)) deleted = true;
  }
  // Sent once after the loop, so several expired events cost the other programs one reload.
  if (deleted) BroadcastNotifyAlertsUpdated();
}

CNotificationEvent* CNotificationEvents::FindEventById(int id) const {
  for (const auto& slot : m_Events)
    if (slot && slot->m_Id == id) return slot.get();
  return nullptr;
}

bool CNotificationEvents::DeleteEventById(int id) {
  for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i)
    if (m_Events[i] && m_Events[i]->m_Id == id) return DeleteEventByIndex(i);
  return false;
}

bool CNotificationEvents::DeleteEventByIndex(int index) {
  if (index < 0 || index >= NV_MAX_NOTIFICATION_EVENTS || !m_Events[index]) return false;
  // The slot is empty from here on, while this local keeps the event alive for the log, the shell
  // and the registry until the return. Callers must not use their own pointers to it afterwards.
  std::unique_ptr<CNotificationEvent> event = std::move(m_Events[index]);
  const SYSTEMTIME& e = event->m_EventTime;
  const SYSTEMTIME& x = event->m_ExpiryTime;
  LogMessage(u"DeleteEventByIndex - Event Time %04d/%02d/%02d %02d:%02d - Expire Time %04d/%02d/%02d %02d:%02d - %s - %s",
             e.wYear, e.wMonth, e.wDay, e.wHour, e.wMinute, x.wYear, x.wMonth, x.wDay, x.wHour, x.wMinute,
             event->m_Title.GetText(), event->m_Text.GetText());
  NotificationPause(100);
  if (ReadNotificationOptions() & NV_NOTIFY_SHELL) {
    const CLSID clsid = NV_NOTIFICATION_CLASS;
    SHNotificationRemove(&clsid, (DWORD)event->m_Id);
    LogMessage(u"DeleteEventByIndex - called SHNotificationRemove");
    NotificationPause(100);
  }
  event->DeleteValue();
  return true;
}

// Chooses in two passes and deletes expired events on the way, so a call can change the store.
// With expiries 2 and 5 hours ahead, the second event wins.
CNotificationEvent* CNotificationEvents::GetNextEvent() {
  const SYSTEMTIME now = UtcNow();
  int best = -1;
  float bestHours = 0;
  for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i) {
    CNotificationEvent* event = m_Events[i].get();
    if (!event || event->m_ExpiryTime.wYear == 0) continue;
    const float d = DiffHours(&event->m_ExpiryTime, &now);
    if (d < 0) {
      DeleteEventByIndex(i);
      continue;
    }
    if (best < 0 || d > bestHours) {
      best = i;
      bestHours = d;
    }
  }
  if (best >= 0) return m_Events[best].get();
  // Reached only when no event with an expiry is left, so this pass chooses among those that never
  // expire. The smallest positive age wins: 1 hour old beats 3, and a time still to come is passed
  // over.
  for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i) {
    CNotificationEvent* event = m_Events[i].get();
    if (!event || event->m_EventTime.wYear == 0) continue;
    const float e = DiffHours(&now, &event->m_EventTime);
    if (e <= 0) continue;
    if (best < 0 || e < bestHours) {
      best = i;
      bestHours = e;
    }
  }
  return best >= 0 ? m_Events[best].get() : nullptr;
}

SharedString CNotificationEvents::GetEventTitle(const CNotificationEvent* event) const {
  SharedString title;
  if (!event) return title;
  // The year test also catches a cleared event time (year 0), which would give a meaningless date.
  if (event->m_EventTime.wYear < 2008 || event->m_Kind == NV_EVENT_KIND_ALERT ||
      event->m_Kind == NV_EVENT_KIND_TAF_ALERT) {
    title.Set(event->m_Title.GetText());
    return title;
  }
  WCHAR date[1024];
  date[0] = 0;
  FormatRelativeDateUtc(&event->m_EventTime, date, 1024, 9);
  title.Format(u"%s: %s", date, event->m_Title.GetText());
  return title;
}

std::unique_ptr<TMyHdc> CNotificationEvents::DrawEvent(HDC dc, int left, int /*top*/, int right, int /*bottom*/,
                                                       int id) const {
  const CNotificationEvent* event = FindEventById(id);
  if (!event) return nullptr;
  const int width = right - left - ScaleX(20) - ScaleX(10);
  SharedString note;
  note.Format(u"%s\n%s", GetEventTitle(event).GetText(), event->m_Text.GetText());
  // Measured narrower than it is drawn, so the drawn text needs no more lines than were counted.
  // Unscaled, a rectangle 240 wide gives a note of 210, measured at 194 and drawn at 203.
  RECT measured = {0, 0, width - ScaleX(16), 9999};
  {
    CFontHolder font(dc, -8, 400, u"", 0, false, false);
    DrawTextW(dc, note, -1, &measured, DT_CALCRECT | DT_WORDBREAK);
  }
  const int height = measured.bottom - measured.top + ScaleY(8);
  if (width <= 0 || height <= 0) return nullptr;
  auto drawn = std::make_unique<TMyHdc>(dc, width, height, false, 0);
  if (!drawn->GetDC()) return nullptr;
  HDC target = drawn->GetDC();
  const COLORREF oldColour = SetTextColor(target, RGB(0, 0, 0));
  const int oldMode = SetBkMode(target, TRANSPARENT);
  // Red covers the whole bitmap first; the paper filled over it, 2 units in from each side, leaves
  // the frame.
  drawn->Fill(RGB(255, 0, 0));
  RECT inside = {ScaleX(2), ScaleY(2), width - ScaleX(2), height - ScaleY(2)};
  HBRUSH paper = CreateSolidBrush(RGB(252, 246, 221));
  FillRect(target, &inside, paper);
  DeleteObject(paper);
  {
    CFontHolder font(target, -8, 400, u"", 0, false, false);
    RECT text = {inside.left + ScaleX(2), inside.top + ScaleY(1), inside.right - ScaleX(1), inside.bottom - ScaleY(1)};
    DrawTextW(target, note, -1, &text, DT_WORDBREAK);
  }
  SetBkMode(target, oldMode);
  SetTextColor(target, oldColour);
  return drawn;
}

CNotificationEvent* CNotificationEvents::GetAt(int index) const {
  if (index < 0 || index >= NV_MAX_NOTIFICATION_EVENTS) return nullptr;
  return m_Events[index].get();
}

// Taken by reference so that a full store leaves the event with the caller. Freed slots are
// reused, so slot order says nothing about age, and nothing is saved to the registry here.
int CNotificationEvents::Insert(std::unique_ptr<CNotificationEvent>& event) {
  for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i) {
    if (!m_Events[i]) {
      m_Events[i] = std::move(event);
      return i;
    }
  }
  return -1;
}
