// Built-in functions of the template language, the add_day statement, UTF-8 folding, character
// sets and addresses.
#include <climits>
#include <cstring>

#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/Verify.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "fetch/template/SourceClock.h"
#include "fetch/template/TemplateEngine.h"
#include "fetch/template/TemplateLocation.h"
#include "fetch/template/TemplateTextHelpers.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// A map's number as a template writes it, read by the checked reader: one beyond an int reads as
// the nearer end, which names no map, where a cast of wcstol wrapped 4294967297 into map 1.
int NumberNamingAMap(LPCWSTR text) {
  long long n = -1;
  size_t used = 0;
  (void)ScanLeadingWholeNumber(text, INT_MIN, INT_MAX, &n, &used);
  return (int)n;
}

const WCHAR* const kWeekdays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                  u"Thursday", u"Friday", u"Saturday"};

// Notifications options: alerts for the home location, alerts for all locations.
const DWORD kAlertsHome = 0x10000;
const DWORD kAlertsAll = 0x20000;
// Stands in when the registry holds no Options value. It contains kAlertsHome but not kAlertsAll,
// so a location other than home then gets no alerts.
const DWORD kDefaultNotificationOptions = 0x1010e;

// Takes the full English name in any case; Mon gives -1. The index counts from Sunday = 0 as
// wDayOfWeek does, so the two can be subtracted.
int WeekdayIndex(const std::u16string& name) {
  for (int i = 0; i < 7; ++i) {
    if (_wcsicmp(name.c_str(), kWeekdays[i]) == 0) return i;
  }
  return -1;
}

// Adds the day to the days before its month in a common year, and one more after February in a
// leap year: 1 March 2024 is 59 + 1 + 1 = 61. A month outside 1 to 12 counts as January, which
// keeps the index within kBefore.
int DayOfYear(const SYSTEMTIME& t) {
  static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int month = t.wMonth >= 1 && t.wMonth <= 12 ? t.wMonth : 1;
  int day = kBefore[month - 1] + t.wDay;
  if (month > 2 && IsLeapYear(t.wYear)) ++day;
  return day;
}

using nvsources::UtcNow;
using nvsources::WeekdayOf;

LPCWSTR TrueFalse(bool value) { return value ? u"true" : u"false"; }

}  // namespace

// ---- Character sets and addresses ----------------------------------------------------------

CTemplateCharacterSet::CTemplateCharacterSet(const std::u16string& set)
    : m_RangeCount(0), m_Negated(false) {
  // The set ^a-z_ is negated and holds the range a to z and the single character _. A ^ further on
  // is an ordinary character.
  size_t i = 0;
  if (!set.empty() && set[0] == u'^') {
    m_Negated = true;
    i = 1;
  }
  while (i < set.size()) {
    WCHAR c = set[i];
    if (c == u'\\' && i + 1 < set.size()) {
      Add(set[i + 1], set[i + 1]);
      i += 2;
    } else if (i + 2 < set.size() && set[i + 1] == u'-') {
      Add(c, set[i + 2]);
      i += 3;
    } else {
      Add(c, c);
      i += 1;
    }
  }
}

// Keeps the first kRanges pairs as they come; the next one moves them all into a table of 1024
// words of 64 bits, one bit for each of the 65536 units. From then on m_Bits is not empty and
// further pairs go straight there. A reversed pair such as z-a adds nothing.
void CTemplateCharacterSet::Add(WCHAR from, WCHAR to) {
  if (from > to) return;
  if (m_Bits.empty() && m_RangeCount < kRanges) {
    m_From[m_RangeCount] = from;
    m_To[m_RangeCount] = to;
    ++m_RangeCount;
    return;
  }
  // A long set: one bit per UTF-16 unit.
  if (m_Bits.empty()) {
    m_Bits.assign(1024, 0);
    for (int r = 0; r < m_RangeCount; ++r) {
      // The counter must be wider than WCHAR: in a range ending at 0xFFFF a 16-bit one would wrap
      // to 0 and never finish. Unit 65 lands in word 65 >> 6 = 1, bit 65 & 63 = 1.
      for (unsigned c = m_From[r]; c <= m_To[r]; ++c) m_Bits[c >> 6] |= uint64_t(1) << (c & 63);
    }
  }
  for (unsigned c = from; c <= to; ++c) m_Bits[c >> 6] |= uint64_t(1) << (c & 63);
}

bool IsPermittedTemplateURL(LPCWSTR url) {
  if (!url) return false;
  LPCWSTR scheme = wcsstr(url, u"://");
  if (!scheme) return true;
  // The length is compared as well as the letters, so a longer scheme that merely begins with http
  // does not match.
  size_t n = static_cast<size_t>(scheme - url);
  return (n == 4 && _wcsnicmp(url, u"http", 4) == 0) ||
         (n == 5 && _wcsnicmp(url, u"https", 5) == 0) || (n == 3 && _wcsnicmp(url, u"ftp", 3) == 0);
}

bool GetTemplateURLPath(LPCWSTR url, std::u16string* path) {
  if (!url || wcslen(url) < 12) return false;
  LPCWSTR rest = url;
  LPCWSTR scheme = wcsstr(url, u"://");
  if (scheme) rest = scheme + 3;
  LPCWSTR slash = wcschr(rest, u'/');
  LPCWSTR at = wcschr(rest, u'@');
  // An @ before the first slash ends a user part, and the host begins behind it; a later @ belongs
  // to the path.
  if (at && (!slash || at < slash)) rest = at + 1;
  if (*rest == 0 || rest == slash) return false;
  // The path keeps everything from the first slash on, a query included: host-name/a/b?c gives
  // /a/b?c. A host with no slash gives a single slash.
  path->assign(slash ? slash : u"/");
  return true;
}

// ---- UTF-8 folding --------------------------------------------------------------------------

int DecodeUTF8InPlace(WCHAR* text, int length) {
  if (!text) return 0;
  int n = length < 0 ? static_cast<int>(wcslen(text)) : length;
  int out = 0;
  int i = 0;
  // out never overtakes i, because a sequence of two to four units shrinks to one or two; that is
  // what allows folding within the same buffer.
  while (i < n) {
    WCHAR u = text[i];
    int extra = 0;
    unsigned code = 0;
    if (u >= 128) {
      unsigned low = u & 0xFF;
      if ((low & 0xE0) == 0xC0) {
        extra = 1;
        code = low & 0x1F;
      } else if ((low & 0xF0) == 0xE0) {
        extra = 2;
        code = low & 0x0F;
      } else if ((low & 0xF8) == 0xF0) {
        extra = 3;
        code = low & 0x07;
      }
    }
    bool folded = false;
    // Every unit of the sequence must be there and well formed.
    if (extra > 0 && i + extra < n) {
      bool wellFormed = true;
      for (int k = 1; k <= extra; ++k) {
        WCHAR c = text[i + k];
        if (c == 0 || (c & 0xC0) != 0x80) {
          wellFormed = false;
          break;
        }
        // For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives 0xE9.
        code = (code << 6) | (c & 0x3F);
      }
      if (wellFormed) {
        if (code <= 0xFFFF) {
          text[out++] = static_cast<WCHAR>(code);
          folded = true;
        } else if (code <= 0x10FFFF) {
          // Above the Basic Multilingual Plane: a surrogate pair in place of the four units.
          unsigned v = code - 0x10000;
          // For U+1F600 v is 0xF600, which gives 0xD83D and 0xDE00.
          text[out++] = static_cast<WCHAR>(0xD800 + (v >> 10));
          text[out++] = static_cast<WCHAR>(0xDC00 + (v & 0x3FF));
          folded = true;
        }
      }
    }
    if (folded) {
      i += extra + 1;
    } else {
      // Only this one unit is copied, so the units behind a broken lead are looked at afresh and a
      // good sequence among them still folds.
      text[out++] = u;
      ++i;
    }
  }
  // When a given length did not shrink, nothing is written behind it, since the buffer may end
  // there; such a caller must add the terminator itself.
  if (out < n || length < 0) text[out] = 0;
  return out;
}

// ---- Built-in functions ---------------------------------------------------------------------

int CTemplateEngine::CountAutoAddedMap(int n, CTemplateMapInfo* found) {
  if (!m_Location || n < 0) return -1;
  int counted = 0;
  int maps = m_Location->GetMapCount();
  for (int i = 0; i < maps; ++i) {
    CTemplateMapInfo info;
    if (!m_Location->GetMapInfo(i, &info)) continue;
    if (!info.autoAdded || info.url.GetLength() <= 10) continue;
    if (counted == n) {
      if (found) *found = info;
      return i;
    }
    ++counted;
  }
  return -1;
}

bool CTemplateEngine::IsImageURLEnabled(const std::u16string& argument) {
  if (BaseOptions().m_Options & 1) {
    LogMessage(u"IsImageURLEnabled - global automatic image disabled");
    return false;
  }
  if (m_Location && (m_Location->GetOptions() & TEMPLATE_LOCATION_IMAGES_ADDED)) {
    LogMessage(u"IsImageURLEnabled - automatic images have already been added");
    return false;
  }
  int n = -1;
  bool enabled = false;
  // An argument that does not begin with a digit leaves the answer no. For a number the answer is
  // yes unless it finds an auto-added map whose own enabled flag is off.
  if (!argument.empty() && iswdigit(argument[0])) {
    n = NumberNamingAMap(argument.c_str());
    if (!m_Location || m_Location->GetMapCount() == 0) {
      enabled = true;
    } else {
      CTemplateMapInfo info;
      enabled = CountAutoAddedMap(n, &info) >= 0 ? info.enabled : true;
    }
  }
  LPCWSTR code = m_Location ? m_Location->GetLocationCode() : nullptr;
  if (enabled) {
    m_ImageOffered = true;
    if (code) {
      LogMessage(u"IsImageURLEnabled %d for %s enabled", n, code);
    } else {
      LogMessage(u"IsImageURLEnabled %d enabled", n);
    }
  } else if (code) {
    LogMessage(u"IsImageURLEnabled %d for %s disabled", n, code);
  } else {
    LogMessage(u"IsImageURLEnable %d disabled", n);
  }
  Trace(u"IsImageURLEnabled - %s", TrueFalse(enabled));
  return enabled;
}

bool CTemplateEngine::OnlyIfImageURLNotConfigured(const std::u16string& argument) {
  std::u16string first = argument.substr(0, 63);
  bool enabled = IsImageURLEnabled(first);
  // Here finding the map is enough to turn the yes into a no, even if that map is enabled.
  // m_ImageOffered stays as IsImageURLEnabled set it.
  if (enabled && !first.empty() && iswdigit(first[0]) && m_Location) {
    int n = NumberNamingAMap(first.c_str());
    if (CountAutoAddedMap(n, nullptr) >= 0) {
      LogMessage(u"OnlyDoThisIfImageURLNotAlreadyConfigured %d for %s already configured", n,
                 m_Location->GetLocationCode());
      return false;
    }
  }
  return enabled;
}

bool CTemplateEngine::IsAlertsEnabled() {
  DWORD options = kDefaultNotificationOptions;
  DWORD stored = 0;
  if (RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications", u"Options", &stored)) {
    options = stored;
  }
  if (!(options & (kAlertsHome | kAlertsAll))) {
    LogMessage(u"IsAlertsEnabled - global alerts disabled");
    return false;
  }
  bool enabled;
  // The home check applies only when the home bit stands alone. Without a location both this check
  // and the location's own options are passed over, so either bit is enough for a yes.
  if ((options & (kAlertsHome | kAlertsAll)) == kAlertsHome && m_Location &&
      !m_Location->IsHomeLocation()) {
    LogMessage(u"IsAlertsEnabled - alerts only enabled for [Home] location - disabled");
    enabled = false;
  } else {
    enabled =
        !m_Location || (m_Location->GetOptions() & (TEMPLATE_LOCATION_ALERTS_ALL_STATIONS |
                                                    TEMPLATE_LOCATION_ALERTS_ACTIVE_STATION)) != 0;
  }
  LPCWSTR code = m_Location ? m_Location->GetLocationCode() : nullptr;
  if (enabled) {
    if (code) {
      LogMessage(u"IsAlertsEnabled for %s enabled", code);
    } else {
      LogMessage(u"IsAlertsEnabled enabled");
    }
  } else if (code) {
    LogMessage(u"IsAlertsEnabled for %s disabled", code);
  } else {
    LogMessage(u"IsAlertsEnabled disabled");
  }
  Trace(u"IsAlertsEnabled - %s", TrueFalse(enabled));
  return enabled;
}

// The argument is evaluated before the kind is looked at, so is_alerts_enabled needs one too,
// though it makes no use of it. A yes is pushed as a dot and a no as an empty text; returning
// false means that the evaluation failed, not that the answer is no.
bool CTemplateEngine::EvaluateBuiltIn(CTemplateValue* node) {
  if (!TakeStep(TemplateStep::kFunctionCall)) return false;
  std::u16string argument;
  CTemplateNode* first = node->First();
  if (!first || !EvaluateArgument(first, argument)) return false;

  switch (node->m_Kind) {
    case TNODE_GET_DAY: {
      // Days counted on from today's day of the year, with no wrap at the year's end.
      SYSTEMTIME now = UtcNow();
      WCHAR text[32];
      // The argument's length is the number of days to add: two characters on 31 December of a
      // common year give 365 + 2 = 367.
      swprintf(text, 32, u"%d", DayOfYear(now) + static_cast<int>(argument.size()));
      Trace(u"get_day - %s", text);
      Push(text);
      return true;
    }
    case TNODE_IS_TODAY: {
      SYSTEMTIME now = UtcNow();
      bool today;
      // A leading digit makes the argument a day of the month, and a number outside 1 to 31
      // matches no day. Anything else is compared with today's full weekday name.
      if (!argument.empty() && iswdigit(argument[0])) {
        int day = 0;
        size_t used = 0;
        today = ScanLeadingWholeNumber(argument.c_str(), 1, 31, &day, &used) ==
                    WholeNumber::kInRange &&
                day == now.wDay;
      } else {
        today = _wcsicmp(argument.c_str(), kWeekdays[now.wDayOfWeek]) == 0;
      }
      Trace(u"is_today - %s", TrueFalse(today));
      Push(today ? u"." : u"");
      return true;
    }
    case TNODE_IS_IMAGE_URL_ENABLED:
      Push(IsImageURLEnabled(argument) ? u"." : u"");
      return true;
    case TNODE_ONLY_IF_IMAGE_URL_NOT_CONFIGURED:
      Push(OnlyIfImageURLNotConfigured(argument) ? u"." : u"");
      return true;
    case TNODE_IS_ALERTS_ENABLED:
      Push(IsAlertsEnabled() ? u"." : u"");
      return true;
    case TNODE_GET_FILE_NAME: {
      std::u16string path;
      if (!GetTemplateURLPath(argument.c_str(), &path)) {
        Trace(u"get_file_name - %.50s", argument.c_str());
        return false;
      }
      Push(path);
      return true;
    }
    default:
      return false;
  }
}

bool CTemplateEngine::EvaluateGetDayOfMonth(CTemplateListNode* node) {
  if (!TakeStep(TemplateStep::kFunctionCall)) return false;
  CTemplateNode* a = node->First();
  CTemplateNode* b = a ? a->m_Next : nullptr;
  std::u16string day, flag;
  // EvaluateArgument works on a cleared stack, so each argument goes into a string of its own
  // before the next is evaluated.
  if (!b || !EvaluateArgument(a, day) || !EvaluateArgument(b, flag)) return false;
  int target;
  if (!day.empty() && iswdigit(day[0])) {
    // Checked, not wrapped: 4294967297 is no Monday.
    long long n = -1;
    size_t used = 0;
    target = ScanLeadingWholeNumber(day.c_str(), 0, 6, &n, &used) == WholeNumber::kInRange
                 ? (int)n
                 : -1;
  } else {
    target = WeekdayIndex(day);
  }
  // An unknown weekday is answered with an empty text and the script goes on.
  if (target < 0) {
    Push(u"", 0);
    return true;
  }
  SYSTEMTIME date = UtcNow();
  // Adding 7 keeps the remainder from going negative. On a Thursday (4), Monday (1) gives (1 - 4 +
  // 7) % 7 = 4: with the flag that is the coming Monday, without it 4 - 7 = -3, the one just past.
  int ahead = (target - date.wDayOfWeek + 7) % 7;
  // Without the flag the day lies from four days back to two days ahead.
  if (flag.empty() && ahead > 2) ahead -= 7;
  AddToSystemTime(&date, 0, 0, ahead, 0, 0, 0);
  WCHAR text[32];
  swprintf(text, 32, u"%d", static_cast<int>(date.wDay));
  Trace(u"get_dayofmonth for %s - %s", kWeekdays[target], text);
  Push(text);
  return true;
}

// ---- add_day --------------------------------------------------------------------------------

void CTemplateEngine::ExecuteAddDay(CTemplateNode* node) {
  // Set before the callback is tested, so the statement counts as run even when nobody takes the
  // record.
  m_AddDayRan = true;
  if (!m_OnAddDay) return;
  CAddDayRecord& r = m_Record;
  // One record serves every add_day, and the readers below only ever set flags to 1. Without the
  // clearing, a value missing this time would be handed over from the day before.
  r.Clear();

  // The names were looked up when the script was linked, in the order they are read here.
  const std::vector<CTemplateStringVariable*>* known = m_Program->GetAddDayVariables(node);
  size_t next = 0;
  // Each read names its variable for the reader; the table's order is what counts.
  auto find = [&](LPCWSTR /*name*/) -> const std::u16string* {
    if (!known || next >= known->size()) return nullptr;
    // A null entry still moves next on, which keeps the later reads in step with the table.
    CTemplateStringVariable* v = (*known)[next++];
    return v ? &ValueOf(v) : nullptr;
  };
  auto readLong = [&](LPCWSTR name, INT32* flag, INT32* value) {
    const std::u16string* v = find(name);
    LONG n = 0;
    // Text that does not parse leaves flag and field as Clear left them, so it looks the same as a
    // variable the script never declared.
    if (v && ParseLong(v->c_str(), &n)) {
      *flag = 1;
      *value = n;
    }
  };
  auto readDouble = [&](LPCWSTR name, INT32* flag, double* value) {
    const std::u16string* v = find(name);
    double d = 0.0;
    if (v && ParseDouble(v->c_str(), &d)) {
      *flag = 1;
      *value = d;
    }
  };
  auto readText = [&](LPCWSTR name, INT32* flag, WCHAR* field) {
    const std::u16string* v = find(name);
    // An empty text still sets the flag here, unlike the image addresses further down.
    if (v) {
      *flag = 1;
      CAddDayRecord::CopyText(field, v->c_str());
    }
  };
  auto folded = [](const std::u16string* v, CShortString& out) {
    WCHAR buffer[TEMPLATE_TEXT_MAX + 1];
    // Up to the first terminator, as the text was always read.
    int n = static_cast<int>(wcsnlen(v->c_str(), TEMPLATE_TEXT_MAX));
    for (int i = 0; i < n; ++i) buffer[i] = (*v)[static_cast<size_t>(i)];
    buffer[n] = 0;
    n = DecodeUTF8InPlace(buffer, n);
    buffer[n] = 0;
    out.Assign(buffer, n);
  };

  // These reads must follow the table's order: one added, dropped or moved here without the same
  // change there gives the later fields their neighbours' values.
  readLong(u"dayOfWeek", &r.bDayOfWeek, &r.dayOfWeek);
  readLong(u"month", &r.bMonth, &r.month);
  readLong(u"dayOfMonth", &r.bDayOfMonth, &r.dayOfMonth);
  readLong(u"hour", &r.bHour, &r.hour);
  readLong(u"minute", &r.bMinute, &r.minute);
  readLong(u"skyTextID", &r.bSkyTextID, &r.skyTextID);
  readLong(u"sky", &r.bSky, &r.sky);
  const std::u16string* local = find(u"useLocalTime");
  // Any non-empty text means yes, even "0".
  r.useLocalTime = local && !local->empty() ? 1 : 0;

  readDouble(u"tmpr", &r.bTmpr, &r.tmpr);
  readDouble(u"tmprHi", &r.bTmprHi, &r.tmprHi);
  readDouble(u"tmprLo", &r.bTmprLo, &r.tmprLo);
  readDouble(u"humidity", &r.bHumidity, &r.humidity);
  readDouble(u"dewPoint", &r.bDewPoint, &r.dewPoint);
  readDouble(u"precipitation", &r.bPrecipitation, &r.precipitation);
  readDouble(u"rainfall", &r.bRainfall, &r.rainfall);
  readDouble(u"rainfallDays", &r.bRainfallDays, &r.rainfallDays);
  readDouble(u"sunshineHours", &r.bSunshineHours, &r.sunshineHours);
  readDouble(u"uvIndex", &r.bUvIndex, &r.uvIndex);
  readDouble(u"visibility", &r.bVisibility, &r.visibility);
  readDouble(u"pressure", &r.bPressure, &r.pressure);
  readDouble(u"windSpeed", &r.bWindSpeed, &r.windSpeed);
  readDouble(u"windGustSpeed", &r.bWindGustSpeed, &r.windGustSpeed);

  readText(u"tmprUnits", &r.bTmprUnits, r.tmprUnits);
  readText(u"rainfallUnits", &r.bRainfallUnits, r.rainfallUnits);
  readText(u"visibilityUnits", &r.bVisibilityUnits, r.visibilityUnits);
  readText(u"pressureUnits", &r.bPressureUnits, r.pressureUnits);
  readText(u"windSpeedUnits", &r.bWindSpeedUnits, r.windSpeedUnits);
  readText(u"windDirection", &r.bWindDirection, r.windDirection);

  for (int i = 0; i < ADD_DAY_USER_TEXTS; ++i) {
    // The index is evaluated before find moves next on, so it names the variable about to be read.
    if (const std::u16string* v = find(kAddDayVariableNames[next])) {
      r.bUserText[i] = 1;
      folded(v, r.userText[i]);
    }
  }
  for (int i = 0; i < ADD_DAY_ALERT_TEXTS; ++i) {
    if (const std::u16string* v = find(kAddDayVariableNames[next])) {
      r.bAlertText[i] = 1;
      folded(v, r.alertText[i]);
    }
  }
  for (int i = 0; i < ADD_DAY_IMAGE_URLS; ++i) {
    const std::u16string* v = find(kAddDayVariableNames[next]);
    // An empty address is no image: it sets neither the flag nor m_ImageOffered.
    if (v && !v->empty()) {
      r.bImageURL[i] = 1;
      folded(v, r.imageURL[i]);
      m_ImageOffered = true;
    }
  }
  if (const std::u16string* v = find(u"forecastUserText")) {
    r.bForecastUserText = 1;
    CShortString text;
    folded(v, text);
    CAddDayRecord::CopyText(r.forecastUserText, text.GetText());
  }

  // Every variable of the table was read, in its order.
  NV_VERIFY(next == ADD_DAY_VARIABLE_COUNT);
  Trace(u"add_day");
  // The callback receives the engine's own record, which the next add_day clears, so it must copy
  // whatever it keeps.
  m_OnAddDay(&m_Record, m_Context);
}
