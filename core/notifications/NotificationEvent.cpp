// The registry text of a notification event, written in the kind-carrying form and read in that
// form or the older one without the kind, so that events stored by older builds still load.
#include "core/notifications/NotificationEvent.h"

#include <climits>
#include <cstring>
#include <string>

#include "core/registry/Registry.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

void ValueName(int id, WCHAR* name, int size) { _snwprintf(name, (size_t)size, u"%d", id); }

void SetTime(SYSTEMTIME* t, const int* f) {
  memset(t, 0, sizeof *t);
  t->wYear = (WORD)f[0];
  t->wMonth = (WORD)f[1];
  t->wDay = (WORD)f[2];
  t->wHour = (WORD)f[3];
  t->wMinute = (WORD)f[4];
  t->wSecond = (WORD)f[5];
}

// The position just after the n-th colon, or null when the value has fewer.
LPCWSTR AfterColon(LPCWSTR value, int n) {
  LPCWSTR p = value;
  for (int i = 0; i < n; ++i) {
    p = wcschr(p, u':');
    if (!p) return nullptr;
    ++p;
  }
  return p;
}

// The colon-led numbers after the two times (kind, lParam, key and two more), up to count of
// them, read by the checked reader: how many were read, or -1 when one is beyond an int, which
// "%d" would wrap into another kind or key (the text was damaged, not written by a program).
int ReadEventNumbers(LPCWSTR text, int* numbers, int count) {
  int read = 0;
  for (; read < count && *text == u':'; ++read) {
    long long value = 0;
    size_t used = 0;
    const WholeNumber number = ScanLeadingWholeNumber(text + 1, INT_MIN, INT_MAX, &value, &used);
    if (number == WholeNumber::kNone) break;
    if (number != WholeNumber::kInRange) return -1;
    numbers[read] = (int)value;
    text += 1 + used;
  }
  return read;
}

}  // namespace

CNotificationEvent::CNotificationEvent() { Clear(); }

void CNotificationEvent::Clear() {
  memset(&m_EventTime, 0, sizeof m_EventTime);
  memset(&m_ExpiryTime, 0, sizeof m_ExpiryTime);
  m_lParam = 0;
  m_Key = -1;
  m_Number3 = -1;
  m_Number4 = -1;
  m_Kind = -1;
  m_Title.Clear();
  m_Text.Clear();
  m_Id = 0;
}

void CNotificationEvent::FormatText(CShortString* out) const {
  WCHAR buffer[NV_EVENT_TEXT_MAX + 1];
  const SYSTEMTIME& e = m_EventTime;
  const SYSTEMTIME& x = m_ExpiryTime;
  // The first "|" ends the title when the event is read back: one inside the title would move
  // the rest of it into the text.
  const std::u16string title = BarsAsSlashes(m_Title.GetText());
  const std::u16string text = BarsAsSlashes(m_Text.GetText());
  _snwprintf(buffer, NV_EVENT_TEXT_MAX + 1, u"%04d%02d%02d%02d%02d%02d:%04d%02d%02d%02d%02d%02d:%d:%d:%d:%d:%d:%s|%s",
             e.wYear, e.wMonth, e.wDay, e.wHour, e.wMinute, e.wSecond, x.wYear, x.wMonth, x.wDay, x.wHour, x.wMinute,
             x.wSecond, m_Kind, m_lParam, m_Key, m_Number3, m_Number4, title.c_str(), text.c_str());
  buffer[NV_EVENT_TEXT_MAX] = 0;
  out->Set(buffer);
}

bool CNotificationEvent::ParseText(LPCWSTR value) {
  if (!value) return false;
  int f[12] = {};
  size_t end = 0;
  if (ScanWholeNumbers(value, u"%4%2%2%2%2%2:%4%2%2%2%2%2", 0, 9999,
                       {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11]},
                       &end) != 12)
    return false;
  int n[5] = {};
  const int read = ReadEventNumbers(value + end, n, 5);
  if (read != 4 && read != 5) return false;
  // The older form has four numbers, without the kind in front.
  const int* numbers = read == 5 ? n + 1 : n;
  m_Kind = read == 5 ? n[0] : -1;
  m_lParam = numbers[0];
  m_Key = numbers[1];
  m_Number3 = numbers[2];
  m_Number4 = numbers[3];
  const int colons = read + 2;
  SetTime(&m_EventTime, f);
  SetTime(&m_ExpiryTime, f + 6);
  // The form tells how many colons come before the title, so a colon inside the title stays in
  // the title.
  LPCWSTR rest = AfterColon(value, colons);
  if (!rest) rest = value + wcslen(value);
  LPCWSTR bar = wcschr(rest, u'|');
  if (bar) {
    m_Title.Assign(rest, (int)(bar - rest));
    m_Text.Set(bar + 1);
  } else {
    m_Title.Clear();
    m_Text.Set(rest);
  }
  return !m_Text.IsEmpty();
}

bool CNotificationEvent::Load(int id) {
  Clear();
  m_Id = id;
  WCHAR name[32];
  ValueName(id, name, 32);
  std::u16string value;
  if (!RegReadString(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, name, &value)) return false;
  return ParseText(value.c_str());
}

bool CNotificationEvent::Save() const {
  if (m_Id == 0) return false;
  if (m_Text.IsEmpty()) {
    DeleteValue();
    return true;
  }
  WCHAR name[32];
  ValueName(m_Id, name, 32);
  CShortString text;
  FormatText(&text);
  return RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, name, text.GetText());
}

bool CNotificationEvent::DeleteValue() const {
  if (m_Id == 0) return false;
  WCHAR name[32];
  ValueName(m_Id, name, 32);
  return RegDeleteValueByName(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, name);
}
