// The short texts a location carries beside its weather: template alerts and user messages, the
// forecast alert with its expiry, and one current-conditions alert per station. Each lives in a
// value of its own in the location key and is read on every call; nothing is cached.
//
// Classed texts are stored as "%d|%s": the alert class bits (0x400000, 0x800000), a "|", the
// text. A reader's mask of -1 takes every class, 0 none, any other mask the classes it shares a
// bit with. A stored text without a leading number counts as both classes.
#include <cstring>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/RegReadKey.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/time/RegistryTimeStamp.h"
#include "nvtexts/TextNames.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

const WCHAR kAlertForecastMsg[] = u"AlertForecastMsg";
const WCHAR kAlertForecastMsgExpiry[] = u"AlertForecastMsgExpiryUTC";
const int kAlertMsgCount = 8;
const int kUserMsgCount = 16;
// The "|" after the class is looked for this far into the value.
const int kClassSeparatorSearch = 1000;

// prefix followed by number as "%02d" writes it (the names here always fit). Messages are read
// by the dozen on every load; the general formatter cost more than the reads themselves.
void NumberedName(WCHAR* name, int size, LPCWSTR prefix, int number) {
  WCHAR digits[16];
  int count = 0;
  unsigned magnitude = number < 0 ? 0u - (unsigned)number : (unsigned)number;
  do {
    digits[count++] = (WCHAR)(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (number < 0)
    digits[count++] = u'-';
  else if (count < 2)
    digits[count++] = u'0';
  int length = 0;
  for (; prefix[length] && length < size - 1; ++length) name[length] = prefix[length];
  while (count > 0 && length < size - 1) name[length++] = digits[--count];
  name[length] = 0;
}

void CurrentMsgName(WCHAR* name, int size, int station) {
  NumberedName(name, size, u"AlertCurrentMsg", station);
}

bool TakesClass(int mask, int alertClass) {
  if (mask == -1) return true;
  return (mask & alertClass & ALERT_CLASS_MASK) != 0;
}

// The text up to length characters, as one string.
SharedString TextOf(LPCWSTR text, int maxLength) {
  SharedString s;
  if (!text) return s;
  int length = 0;
  while (length < maxLength && text[length]) ++length;
  s.Append(text, length);
  return s;
}

bool Equals(const SharedString& a, LPCWSTR b) { return wcscmp(a.GetText(), b ? b : u"") == 0; }

// The text of a stored classed value, when the mask takes its class.
bool ClassedText(const std::u16string& stored, int mask, SharedString& out) {
  const LPCWSTR value = stored.c_str();
  int alertClass = 0;
  SharedString text;
  size_t used = 0;
  // The class, then "|" and the text.
  if (ScanLeadingWholeNumber(value, INT_MIN, INT_MAX, &alertClass, &used) !=
      WholeNumber::kInRange) {
    alertClass = ALERT_CLASS_MASK;
    text.Set(value);
  } else {
    for (int i = 0; i < kClassSeparatorSearch && value[i]; ++i) {
      if (value[i] == u'|') {
        text.Set(value + i + 1);
        break;
      }
    }
  }
  if (!TakesClass(mask, alertClass)) return false;
  out = text;
  return !out.IsEmpty();
}

// Stores a message; a failure is logged, as the message then reaches no reader.
bool StoredMessage(LPCWSTR key, LPCWSTR name, LPCWSTR text) {
  // Under a listed code's key only (the key's last part is the code).
  LPCWSTR code = wcsrchr(key, u'\\');
  if (WriteWhileListed(code ? code + 1 : key, name,
                       [&] { return RegWriteUserString(nullptr, key, name, text); }))
    return true;
  LogMessage(u"Message %s of %s not saved", name, key);
  return false;
}

// The forecast alert and its expiry go together; either one not stored is gone already.
void ClearAlertForecastMsg(LPCWSTR key) {
  (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, kAlertForecastMsg);
  (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, kAlertForecastMsgExpiry);
}

// Whether the forecast alert's expiry is still ahead; an expired or unreadable one is cleared.
bool AlertForecastMsgValid(LPCWSTR key, CRegReadKey& registry) {
  std::u16string text;
  if (!registry.ReadString(kAlertForecastMsgExpiry, &text)) return false;
  SYSTEMTIME expiry = {};
  const bool parsed = ParseDateTimeString(text.c_str(), &expiry);
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  if (parsed && DiffMinutes(&expiry, &now) > 0.0f) return true;
  ClearAlertForecastMsg(key);
  return false;
}

}  // namespace

// ---- Plain messages -------------------------------------------------------------------------

void CWeatherForecast::GetPlainMessage(SharedString& out, LPCWSTR prefix, int n, int count) {
  out.Release();
  CRegKeyReader reader(nullptr, GetRegistryKey());
  WCHAR name[32];
  auto read = [&](int number, SharedString& text) {
    NumberedName(name, 32, prefix, number);
    if (const std::optional<std::u16string> value = reader.ReadString(name))
      text.Set(value->c_str());
    else
      text.Release();
  };
  if (n >= 0 && n < count) {
    read(n, out);
    return;
  }
  SharedString text;
  for (int i = 0; i < count; ++i) {
    read(i, text);
    if (text.IsEmpty()) continue;
    if (!out.IsEmpty()) out.Append(u"\n", 1);
    out.AppendString(text);
  }
}

bool CWeatherForecast::SetPlainMessage(LPCWSTR prefix, int n, int count, LPCWSTR text) {
  // Only the numbered values the readers know are written.
  if (n < 0 || n >= count) return false;
  const LPCWSTR key = GetRegistryKey();
  WCHAR name[32];
  NumberedName(name, 32, prefix, n);
  if (!text || !text[0]) {
    // A message not stored is cleared already.
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, name);
    return false;
  }
  SharedString current;
  GetPlainMessage(current, prefix, n, count);
  const bool changed = !Equals(current, text);
  // A message that could not be stored changed nothing that others see.
  return StoredMessage(key, name, text) && changed;
}

void CWeatherForecast::GetAlertMsg(SharedString& out, int n) {
  GetPlainMessage(out, u"AlertMsg", n, kAlertMsgCount);
}

void CWeatherForecast::GetUserMsg(SharedString& out, int n) {
  GetPlainMessage(out, u"UserMsg", n, kUserMsgCount);
}

bool CWeatherForecast::SetAlertMsg(int n, LPCWSTR text) {
  return SetPlainMessage(u"AlertMsg", n, kAlertMsgCount, text);
}

bool CWeatherForecast::SetUserMsg(int n, LPCWSTR text) {
  return SetPlainMessage(u"UserMsg", n, kUserMsgCount, text);
}

// ---- Classed texts --------------------------------------------------------------------------

bool CWeatherForecast::IsAlertForecastMsgValid() {
  const LPCWSTR key = GetRegistryKey();
  CRegReadKey registry(HKEY_CURRENT_USER, key);
  return AlertForecastMsgValid(key, registry);
}

void CWeatherForecast::GetAlertForecastMsg(SharedString& out, bool localise, int mask) {
  out.Release();
  if (mask == 0) return;
  // The expiry and the text are values of the same key: opened once for both.
  const LPCWSTR key = GetRegistryKey();
  CRegReadKey registry(HKEY_CURRENT_USER, key);
  if (!AlertForecastMsgValid(key, registry)) return;
  std::u16string stored;
  SharedString text;
  if (!registry.ReadString(kAlertForecastMsg, &stored) || !ClassedText(stored, mask, text)) return;
  if (localise)
    LocaliseAlertText(out, text.GetText());
  else
    out = text;
}

bool CWeatherForecast::SetAlertForecastMsg(LPCWSTR text, const SYSTEMTIME& expiryUtc,
                                           int alertClass) {
  const LPCWSTR key = GetRegistryKey();
  if (!text || !text[0]) {
    ClearAlertForecastMsg(key);
    return false;
  }
  SharedString current;
  GetAlertForecastMsg(current, false, alertClass);
  const bool changed = !Equals(current, text);
  SharedString value;
  value.Format(u"%d|", alertClass & ALERT_CLASS_MASK);
  value.Append(text);
  // Without its expiry the message reads as expired: both must be stored.
  if (!StoredMessage(key, kAlertForecastMsg, value.GetText())) return false;
  if (!RegWriteUserTimeStamp(nullptr, key, kAlertForecastMsgExpiry, expiryUtc)) {
    LogMessage(u"SetAlertForecastMsg - ERROR - expiry of %s not saved", key);
    return false;
  }
  return changed;
}

void CWeatherForecast::GetAlertCurrentMsg(SharedString& out, int station, SYSTEMTIME* time,
                                          int mask) {
  out.Release();
  if (mask == 0) return;
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  CAutoLock lock(&m_Lock);
  // Every station's alert is a value of the location key: opened once for all of them.
  CRegReadKey key(HKEY_CURRENT_USER, GetRegistryKey());

  auto stationAlert = [&](int index, SharedString& text, SYSTEMTIME* stamp) {
    text.Release();
    const CWeatherRecord* record = m_StationRecords[index];
    if (!record) return;
    // A station's alert is shown only while its report is recent.
    const int level =
        GetDataAgeLevel(now, record->Time, (unsigned)NVUpdateOptions().GetUpdateRate(),
                        (unsigned)NVUpdateOptions().GetExpireCurrentConditions(), 300);
    if (level < AGE_LEVEL_FRESH || level > AGE_LEVEL_DUE) return;
    WCHAR name[32];
    CurrentMsgName(name, 32, index);
    std::u16string stored;
    if (key.ReadString(name, &stored) && ClassedText(stored, mask, text) && stamp) *stamp = record->Time;
  };

  if (IsValidStationIndex(station)) {
    stationAlert(station, out, time);
    return;
  }

  const int state = GetCurrentConditionsUpdateState(now, false);
  if (state < AGE_LEVEL_FRESH || state > AGE_LEVEL_DUE) return;
  SharedString message;
  for (int j = 0; j < m_StationCount; ++j) {
    SYSTEMTIME stationTime = {};
    stationAlert(j, message, &stationTime);
    if (message.IsEmpty()) continue;
    WCHAR date[1024] = {};
    FormatRelativeDateUtc(&stationTime, date, 1024, 5);
    const CStationRecord& info = m_Stations[j];
    if (!out.IsEmpty()) out.Append(u"\n", 1);
    out.Append(date);
    out.Append(u":", 1);
    out.Append(info.m_Name.IsEmpty() ? info.m_Code : info.m_Name.GetText());
    out.Append(u": ", 2);
    out.AppendString(message);
    if (time) {
      SYSTEMTIME& latest = *time;
      if (latest.wYear < 2007 || DiffMinutes(&stationTime, &latest) > 0.0f) latest = stationTime;
    }
  }
}

bool CWeatherForecast::SetAlertCurrentMsg(int station, LPCWSTR text, int alertClass) {
  const LPCWSTR key = GetRegistryKey();
  WCHAR name[32];
  CurrentMsgName(name, 32, station);
  if (!text || !text[0]) {
    // A message not stored is cleared already.
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, name);
    return false;
  }
  bool changed = true;
  if (IsValidStationIndex(station)) {
    SharedString current;
    GetAlertCurrentMsg(current, station, nullptr, alertClass);
    changed = !Equals(current, text);
  }
  SharedString value;
  value.Format(u"%d|", alertClass & ALERT_CLASS_MASK);
  value.Append(text);
  return StoredMessage(key, name, value.GetText()) && changed;
}

// ---- Localising -----------------------------------------------------------------------------

void CWeatherForecast::LocaliseAlertText(SharedString& out, LPCWSTR text) {
  out.Release();
  if (!text) return;

  // Words and date texts in the order yesterday, today, tomorrow.
  SharedString words[3];
  words[0] = TextOf(LoadLanguageString(kTextYesterday, u"Yesterday").GetText(), 63);
  words[1] = TextOf(LoadLanguageString(kTextToday, u"Today").GetText(), 63);
  words[2] = TextOf(LoadLanguageString(kTextTomorrow, u"Tomorrow").GetText(), 63);
  SharedString dates[3];
  SYSTEMTIME today;
  ::GetLocalTime(&today);
  for (int i = 0; i < 3; ++i) {
    SYSTEMTIME day = today;
    AddToSystemTime(&day, 0, 0, i - 1, 0, 0, 0);
    WCHAR buffer[64] = {};
    FormatRelativeDate(&day, buffer, 64, 6);
    dates[i] = TextOf(buffer, 63);
  }

  // Today's date is looked for first, then yesterday's, then tomorrow's. The same day written
  // twice in a row gives its word once.
  // The result grows in one buffer: a page's alert may run to hundreds of thousands of
  // characters, and appending each to the shared text would copy it whole every time.
  static const int kOrder[3] = {1, 0, 2};
  int previous = -1;
  std::u16string localised;
  localised.reserve(wcslen(text));
  for (LPCWSTR p = text; *p;) {
    bool replaced = false;
    for (int which : kOrder) {
      const int length = dates[which].GetLength();
      if (length == 0 || wcsncmp(p, dates[which].GetText(), (size_t)length) != 0) continue;
      if (previous != which && words[which].GetLength() > 0)
        localised.append(words[which].GetText(), (size_t)words[which].GetLength());
      previous = which;
      p += length;
      replaced = true;
      break;
    }
    if (replaced) continue;
    localised.push_back(*p);
    ++p;
  }
  if (!localised.empty()) out.Set(localised.c_str());
}
