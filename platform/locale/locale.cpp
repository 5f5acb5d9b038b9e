/*
 * Answers locale queries, writes dates and times and compares strings for a locale id, with ICU as
 * the source of names, patterns and sort rules. An id is first resolved to a row of a fixed table,
 * and the row's ICU name then yields data that is built on first use and kept in mutex-guarded
 * caches. ICU patterns are rewritten as pictures when that data is built, so a locale's own
 * formats and a caller's picture run through the same tokenizer and formatters. The public
 * functions check their arguments before they build or use such data, and report failure as 0 with
 * the last error set.
 */
#include "platform/locale/locale.h"

#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/device_clock.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace {

// ---- Locale ids -----------------------------------------------------------------------------

struct LocaleRow {
  // A bare language id with no sort bits. FindRow compares it with the low word of the id it is
  // given, and the caches use it as their key.
  LCID lcid;
  const char* icu;
  const char16_t* abbrev;  // the handheld's three-letter language code
};

// Order counts where a language has no row with the default sublanguage, since FindRow then falls
// back on the language's first row.
const LocaleRow kLocales[] = {
    {0x0409, "en_US", u"ENU"}, {0x0809, "en_GB", u"ENG"}, {0x0C09, "en_AU", u"ENA"},
    {0x1009, "en_CA", u"ENC"}, {0x1409, "en_NZ", u"ENZ"}, {0x1809, "en_IE", u"ENI"},
    {0x1C09, "en_ZA", u"ENS"}, {0x0407, "de_DE", u"DEU"}, {0x0807, "de_CH", u"DES"},
    {0x0C07, "de_AT", u"DEA"}, {0x040C, "fr_FR", u"FRA"}, {0x080C, "fr_BE", u"FRB"},
    {0x0C0C, "fr_CA", u"FRC"}, {0x100C, "fr_CH", u"FRS"}, {0x0410, "it_IT", u"ITA"},
    {0x0C0A, "es_ES", u"ESN"}, {0x0413, "nl_NL", u"NLD"}, {0x0813, "nl_BE", u"NLB"},
    {0x0406, "da_DK", u"DAN"}, {0x041D, "sv_SE", u"SVE"}, {0x0414, "nb_NO", u"NOR"},
    {0x040B, "fi_FI", u"FIN"}, {0x0416, "pt_BR", u"PTB"}, {0x0816, "pt_PT", u"PTG"},
    {0x0415, "pl_PL", u"PLK"}, {0x0405, "cs_CZ", u"CSY"}, {0x040E, "hu_HU", u"HUN"},
    {0x0419, "ru_RU", u"RUS"}, {0x0408, "el_GR", u"ELL"}, {0x041F, "tr_TR", u"TRK"},
    {0x0411, "ja_JP", u"JPN"}, {0x0412, "ko_KR", u"KOR"}, {0x0804, "zh_CN", u"CHS"},
    {0x0404, "zh_TW", u"CHT"},
};

constexpr LCID kDefaultLcid = 0x0409;

// The sort bits are dropped before the search, so 0x10407 finds the row of 0x0407. Returns null
// when neither the exact id nor the language-only rule gives a row.
const LocaleRow* FindRow(LCID lcid) {
  WORD lang = LANGIDFROMLCID(lcid);
  for (const LocaleRow& r : kLocales) {
    if (r.lcid == lang) return &r;
  }
  // An id that names only a language stands for that language's main locale.
  if (SUBLANGID(lang) == SUBLANG_NEUTRAL && PRIMARYLANGID(lang) != LANG_NEUTRAL) {
    // 0x0009 finds 0x0409, whose sublanguage is the default one. 0x000A has no such row, so the
    // first Spanish one, 0x0C0A, is returned.
    const LocaleRow* first = nullptr;
    for (const LocaleRow& r : kLocales) {
      if (PRIMARYLANGID(r.lcid) != PRIMARYLANGID(lang)) continue;
      if (SUBLANGID(r.lcid) == SUBLANG_DEFAULT) return &r;
      if (!first) first = &r;
    }
    return first;
  }
  return nullptr;
}

bool ReadPlatformDword(const char16_t* name, DWORD* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0, value = 0, size = sizeof value;
  LONG rc = RegQueryValueExW(key, name, nullptr, &type, (LPBYTE)&value, &size);
  RegCloseKey(key);
  // A value of another type or size is refused, and *out is written only after these checks pass.
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return false;
  *out = value;
  return true;
}

LCID DeviceLcid() {
  // The registry lookup must not disturb the last error that the caller may still want to read, so
  // it is put back afterwards.
  DWORD saved = GetLastError();
  DWORD id = 0;
  bool ok = ReadPlatformDword(u"LocaleId", &id);
  SetLastError(saved);
  // A missing value and an id without a row both end in the default, so the id returned here is
  // one that FindRow can resolve.
  if (!ok || !FindRow(id)) return kDefaultLcid;
  return LANGIDFROMLCID(id);
}

// LOCALE_USER_DEFAULT and friends stand for the device's locale.
const LocaleRow* ResolveLocale(LCID lcid) {
  // These ids match no row themselves, so they have to be replaced before the lookup.
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_NEUTRAL) {
    lcid = DeviceLcid();
  }
  return FindRow(lcid);
}

// ---- ICU helpers ----------------------------------------------------------------------------

std::u16string FromIcu(const icu::UnicodeString& s) {
  return std::u16string(s.getBuffer(), (size_t)s.length());
}

// The handheld's pictures use plain spaces where ICU's data has no-break spaces.
std::u16string PlainSpaces(std::u16string s) {
  for (char16_t& c : s) {
    if (c == 0x00A0 || c == 0x202F) c = u' ';
  }
  return s;
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

void AppendLiteral(std::u16string& out, const std::u16string& text) {
  // Letters are quoted so that they are never taken for picture fields; a quote is doubled.
  std::u16string pending;
  // Letters gather in pending so that a whole run shares one pair of quotes: the text " de " comes
  // out as " 'de' ".
  auto flush = [&] {
    if (pending.empty()) return;
    out += u'\'';
    out += pending;
    out += u'\'';
    pending.clear();
  };
  for (char16_t c : text) {
    if (IsAsciiLetter(c)) {
      pending += c;
    } else {
      flush();
      if (c == u'\'') {
        out += u"''";
      } else {
        out += c;
      }
    }
  }
  flush();
}

// Turns an ICU date/time pattern into the handheld's picture. Fields the handheld has no
// picture for (zones, fractions of seconds) are left out.
std::u16string PictureFromIcuPattern(const std::u16string& pat) {
  std::u16string out;
  // Literal text waits here until a field with a picture follows. The pattern "EEEE, d 'de' MMMM
  // 'de' y" thus becomes "dddd, d 'de' MMMM 'de' yyyy".
  std::u16string literal;
  size_t i = 0;
  while (i < pat.size()) {
    char16_t c = pat[i];
    if (c == u'\'') {
      // Two quotes in a row stand for one apostrophe, both here and inside quoted text; a single
      // quote opens or closes a quoted run.
      if (i + 1 < pat.size() && pat[i + 1] == u'\'') {
        literal += u'\'';
        i += 2;
        continue;
      }
      ++i;
      while (i < pat.size()) {
        if (pat[i] == u'\'') {
          if (i + 1 < pat.size() && pat[i + 1] == u'\'') {
            literal += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal += pat[i++];
      }
      continue;
    }
    if (!IsAsciiLetter(c)) {
      literal += c;
      ++i;
      continue;
    }
    size_t n = 1;
    while (i + n < pat.size() && pat[i + n] == c) ++n;
    i += n;
    std::u16string field;
    switch (c) {
      case u'G': field = u"gg"; break;
      // ICU's single y means the full year, so just the two-letter form becomes yy.
      case u'y': case u'Y': case u'u': field = n == 2 ? u"yy" : u"yyyy"; break;
      // Five letters ask ICU for the narrow month name. The picture's longest form is MMMM, so the
      // run is capped at four.
      case u'M': case u'L': field = std::u16string(n > 4 ? 4 : n, u'M'); break;
      case u'd': field = n >= 2 ? u"dd" : u"d"; break;
      case u'E': field = n >= 4 ? u"dddd" : u"ddd"; break;
      // One or two letters mean a weekday number, which has no picture, so field stays empty and
      // is dropped below.
      case u'c': case u'e': if (n >= 3) field = n >= 4 ? u"dddd" : u"ddd"; break;
      case u'h': case u'K': field = n >= 2 ? u"hh" : u"h"; break;
      case u'H': case u'k': field = n >= 2 ? u"HH" : u"H"; break;
      case u'm': field = n >= 2 ? u"mm" : u"m"; break;
      case u's': field = n >= 2 ? u"ss" : u"s"; break;
      case u'a': case u'b': case u'B': field = u"tt"; break;
      default: break;
    }
    // The waiting text is not cleared for a dropped field, so what stood on both sides of it is
    // joined.
    if (field.empty()) continue;
    AppendLiteral(out, literal);
    literal.clear();
    out += field;
  }
  // Text after the last field is kept unless it is only blanks (left by a dropped zone field).
  bool blank = true;
  for (char16_t ch : literal) {
    if (ch != u' ') blank = false;
  }
  // For "HH:mm:ss zzzz" just the blank before the zone is left over, and the picture ends at "ss".
  if (!blank) AppendLiteral(out, literal);
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return PlainSpaces(out);
}

// What the date and time formats need: names and pictures, built on the locale's first date or
// time use.
struct LocaleData {
  std::u16string dayFull[7];   // 0 = Sunday
  std::u16string dayAbbr[7];
  std::u16string monthFull[12];      // as written next to a day number
  std::u16string monthAbbr[12];
  std::u16string monthFullAlone[12];  // the name on its own
  std::u16string monthAbbrAlone[12];
  std::u16string am, pm;
  std::u16string era;
  std::u16string shortDate, longDate, timeFormat;
};

// The rest GetLocaleInfoW tells, kept apart because its sources (ICU's number symbols and its
// tables of language and region names) are large and a program that only writes dates and times,
// as every program's start-up log line does, never needs them.
struct LocaleWords {
  std::u16string decimal, thousand;
  std::u16string nativeLanguage, englishLanguage, englishName, englishCountry;
};

std::u16string PatternOf(icu::DateFormat* df) {
  icu::UnicodeString pat;
  // A format of another class leaves the pattern empty, which gives an empty picture.
  if (auto* sdf = dynamic_cast<icu::SimpleDateFormat*>(df)) sdf->toPattern(pat);
  return FromIcu(pat);
}

std::shared_ptr<const LocaleData> MakeLocaleData(const LocaleRow& row) {
  auto d = std::make_shared<LocaleData>();
  const icu::Locale loc(row.icu);
  UErrorCode st = U_ZERO_ERROR;
  icu::DateFormatSymbols sym(loc, st);
  if (U_FAILURE(st)) return nullptr;
  int32_t n = 0;
  // ICU returns pointers into sym's own storage, so each string is copied into d while sym is
  // alive.
  const icu::UnicodeString* v =
      sym.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  // ICU's weekday array has an unused entry 0 and Sunday at 1, hence the shift by one. The test
  // against n leaves a name empty rather than reading past the array.
  for (int i = 0; i < 7 && i + 1 < n; ++i) d->dayFull[i] = PlainSpaces(FromIcu(v[i + 1]));
  v = sym.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
  for (int i = 0; i < 7 && i + 1 < n; ++i) d->dayAbbr[i] = PlainSpaces(FromIcu(v[i + 1]));
  v = sym.getMonths(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  for (int i = 0; i < 12 && i < n; ++i) d->monthFull[i] = PlainSpaces(FromIcu(v[i]));
  v = sym.getMonths(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
  for (int i = 0; i < 12 && i < n; ++i) d->monthAbbr[i] = PlainSpaces(FromIcu(v[i]));
  // Some languages inflect a month beside a day number: Polish has "stycznia" in a date but
  // "styczeń" on its own. Both forms are kept for FormatDate to choose from.
  v = sym.getMonths(n, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
  for (int i = 0; i < 12 && i < n; ++i) d->monthFullAlone[i] = PlainSpaces(FromIcu(v[i]));
  v = sym.getMonths(n, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
  for (int i = 0; i < 12 && i < n; ++i) d->monthAbbrAlone[i] = PlainSpaces(FromIcu(v[i]));
  v = sym.getAmPmStrings(n);
  if (n >= 2) {
    d->am = PlainSpaces(FromIcu(v[0]));
    d->pm = PlainSpaces(FromIcu(v[1]));
  }
  v = sym.getEras(n);
  // Entry 0 is the era before year 1 and entry 1 the current one. ValidDate admits no year before
  // 1601, so one era is enough.
  if (n >= 2) d->era = PlainSpaces(FromIcu(v[1]));

  // The full style is used for the long date because it includes the weekday, and the medium style
  // for the time because the short one has no seconds.
  std::unique_ptr<icu::DateFormat> sd(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, loc));
  std::unique_ptr<icu::DateFormat> ld(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, loc));
  std::unique_ptr<icu::DateFormat> tf(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, loc));
  if (!sd || !ld || !tf) return nullptr;
  d->shortDate = PictureFromIcuPattern(PatternOf(sd.get()));
  d->longDate = PictureFromIcuPattern(PatternOf(ld.get()));
  d->timeFormat = PictureFromIcuPattern(PatternOf(tf.get()));
  return d;
}

std::shared_ptr<const LocaleWords> MakeLocaleWords(const LocaleRow& row) {
  auto w = std::make_shared<LocaleWords>();
  const icu::Locale loc(row.icu);
  UErrorCode st = U_ZERO_ERROR;
  icu::DecimalFormatSymbols dfs(loc, st);
  // If the symbols can't be loaded, both separators stay empty and the names are still filled in,
  // so this function has no null result.
  if (U_SUCCESS(st)) {
    w->decimal = PlainSpaces(FromIcu(dfs.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol)));
    w->thousand = PlainSpaces(FromIcu(dfs.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol)));
  }
  // The display calls return s itself, so FromIcu has to copy the text before the next call reuses
  // the string.
  icu::UnicodeString s;
  w->nativeLanguage = FromIcu(loc.getDisplayLanguage(loc, s));
  s.remove();
  w->englishLanguage = FromIcu(loc.getDisplayLanguage(icu::Locale::getEnglish(), s));
  s.remove();
  w->englishName = FromIcu(loc.getDisplayName(icu::Locale::getEnglish(), s));
  s.remove();
  w->englishCountry = FromIcu(loc.getDisplayCountry(icu::Locale::getEnglish(), s));
  return w;
}

std::shared_ptr<const LocaleData> GetLocaleData(const LocaleRow& row) {
  static std::mutex lock;
  static std::map<LCID, std::shared_ptr<const LocaleData>> cache;
  // The lock is held during the build, so threads that ask for the same locale at once build it
  // once. A failed build is not stored and is tried again at the next call.
  std::lock_guard<std::mutex> g(lock);
  auto it = cache.find(row.lcid);
  if (it != cache.end()) return it->second;
  auto d = MakeLocaleData(row);
  if (d) cache[row.lcid] = d;
  return d;
}

std::shared_ptr<const LocaleWords> GetLocaleWords(const LocaleRow& row) {
  static std::mutex lock;
  static std::map<LCID, std::shared_ptr<const LocaleWords>> cache;
  std::lock_guard<std::mutex> g(lock);
  auto& words = cache[row.lcid];
  if (!words) words = MakeLocaleWords(row);
  return words;
}

// ---- Output ---------------------------------------------------------------------------------

int PutResult(const std::u16string& text, LPWSTR out, int cch) {
  // The count includes the terminator. "ENU" needs 4: a cch of 0 returns 4 without touching out, 3
  // fails with ERROR_INSUFFICIENT_BUFFER, and 4 or more copies the text and returns 4.
  int needed = (int)text.size() + 1;
  if (cch == 0) return needed;
  if (cch < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(out, text.size());
  out[text.size()] = 0;
  return needed;
}

bool BadBuffer(LPWSTR out, int cch) {
  // A null buffer is accepted with a count of 0, which is how a caller asks for the size.
  if (cch < 0 || (cch > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  return false;
}

// ---- Pictures -------------------------------------------------------------------------------

struct Token {
  bool field = false;
  char16_t letter = 0;
  int count = 0;
  std::u16string text;  // a literal's text
};

// Splits a picture into fields (runs of one of the given letters) and literal text.
std::vector<Token> Tokenize(const std::u16string& pic, const char16_t* letters) {
  // Neighbouring literal characters are merged, so two literal tokens never stand side by side;
  // FirstSeparator relies on that. With the letters "hHmst", "h:mm tt" gives h, ":", mm, " " and
  // tt.
  std::vector<Token> out;
  auto literal = [&](char16_t c) {
    if (out.empty() || out.back().field) out.push_back(Token());
    out.back().text += c;
  };
  size_t i = 0;
  while (i < pic.size()) {
    char16_t c = pic[i];
    if (c == u'\'') {
      ++i;
      if (i < pic.size() && pic[i] == u'\'') {  // '' is a quote
        literal(u'\'');
        ++i;
        continue;
      }
      // Inside quotes no letter is a field. A quote that is not closed makes the rest of the
      // picture literal.
      while (i < pic.size()) {
        if (pic[i] == u'\'') {
          if (i + 1 < pic.size() && pic[i + 1] == u'\'') {
            literal(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal(pic[i++]);
      }
      continue;
    }
    bool isField = false;
    // A letter outside the given set becomes literal text, so each caller decides which letters
    // count as fields.
    for (const char16_t* l = letters; *l; ++l) {
      if (*l == c) isField = true;
    }
    if (!isField) {
      literal(c);
      ++i;
      continue;
    }
    Token t;
    t.field = true;
    t.letter = c;
    while (i < pic.size() && pic[i] == c) {
      ++t.count;
      ++i;
    }
    out.push_back(t);
  }
  return out;
}

// The width is a minimum: Number(5, 2) is "05", while Number(12, 1) is "12".
std::u16string Number(int value, int width) {
  std::string s = std::to_string(value);
  while ((int)s.size() < width) s.insert(s.begin(), '0');
  return std::u16string(s.begin(), s.end());
}

// 0 = Sunday.
int DayOfWeek(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year. For 2000-01-01, y is 1999 and the sum 1999 + 499 - 19 + 4 + 0 + 1 = 2484, which
  // leaves 6, a Saturday.
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

bool ValidDate(const SYSTEMTIME& t) {
  // The month is tested before DaysInMonth is called with it. FormatDate depends on this range
  // when it indexes the month names with wMonth - 1.
  return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= nvk::DaysInMonth(t.wYear, t.wMonth);
}
// The date fields are not looked at, since FormatTime doesn't use them.
bool ValidTime(const SYSTEMTIME& t) {
  return t.wHour <= 23 && t.wMinute <= 59 && t.wSecond <= 59 && t.wMilliseconds <= 999;
}

std::u16string FormatDate(const LocaleData& d, const std::u16string& pic, const SYSTEMTIME& t) {
  std::vector<Token> toks = Tokenize(pic, u"dMyg");
  // Settled over the whole picture before output starts, because the day may come after the month.
  // "d MMMM" then takes the inflected name and "MMMM yyyy" the standalone one; ddd and dddd are
  // weekday names and don't count.
  bool hasDayNumber = false;
  for (const Token& k : toks) {
    if (k.field && k.letter == u'd' && k.count <= 2) hasDayNumber = true;
  }
  // Computed from the date, so a wrong or unset wDayOfWeek in the caller's record has no effect.
  int dow = DayOfWeek(t.wYear, t.wMonth, t.wDay);
  std::u16string out;
  for (const Token& k : toks) {
    if (!k.field) {
      out += k.text;
      continue;
    }
    switch (k.letter) {
      case u'd':
        if (k.count == 1) out += Number(t.wDay, 1);
        else if (k.count == 2) out += Number(t.wDay, 2);
        else if (k.count == 3) out += d.dayAbbr[dow];
        else out += d.dayFull[dow];
        break;
      case u'M':
        if (k.count == 1) out += Number(t.wMonth, 1);
        else if (k.count == 2) out += Number(t.wMonth, 2);
        else if (k.count == 3) out += (hasDayNumber ? d.monthAbbr : d.monthAbbrAlone)[t.wMonth - 1];
        else out += (hasDayNumber ? d.monthFull : d.monthFullAlone)[t.wMonth - 1];
        break;
      case u'y':
        // For 2005, y gives "5", yy gives "05" and three or more letters give "2005".
        if (k.count == 1) out += Number(t.wYear % 100, 1);
        else if (k.count == 2) out += Number(t.wYear % 100, 2);
        else out += Number(t.wYear, 1);
        break;
      case u'g':
        out += d.era;
        break;
    }
  }
  return out;
}

std::u16string FormatTime(const LocaleData& d, const std::u16string& pic, DWORD flags,
                          const SYSTEMTIME& t) {
  std::vector<Token> toks = Tokenize(pic, u"hHmst");
  auto removed = [&](const Token& k) {
    if (!k.field) return false;
    if (k.letter == u'm') return (flags & TIME_NOMINUTESORSECONDS) != 0;
    if (k.letter == u's') return (flags & (TIME_NOMINUTESORSECONDS | TIME_NOSECONDS)) != 0;
    if (k.letter == u't') return (flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)) != 0;
    return false;
  };
  // A removed field takes the separator before it along (after it, when it leads).
  std::vector<bool> keep(toks.size(), true);
  // Index of the last field that stays, or -1 before there is one.
  int lastKept = -1;
  bool dropFollowing = false;
  for (size_t i = 0; i < toks.size(); ++i) {
    if (!toks[i].field) {
      if (dropFollowing) keep[i] = false;
      continue;
    }
    if (removed(toks[i])) {
      keep[i] = false;
      if (lastKept >= 0) {
        // Clears all between the last kept field and this one. In "h:mm:ss tt" without seconds,
        // the ":" before ss goes and the blank after it stays, which gives "h:mm tt".
        for (size_t j = (size_t)lastKept + 1; j < i; ++j) keep[j] = false;
      } else {
        // No kept field comes before, so the text after goes instead: "tt h:mm" without its marker
        // becomes "h:mm".
        dropFollowing = true;
      }
    } else {
      lastKept = (int)i;
      dropFollowing = false;
    }
  }
  // Turns h fields into 24-hour ones; the marker was already removed above by the same flag.
  bool force24 = (flags & TIME_FORCE24HOURFORMAT) != 0;
  std::u16string out;
  for (size_t i = 0; i < toks.size(); ++i) {
    if (!keep[i]) continue;
    const Token& k = toks[i];
    if (!k.field) {
      out += k.text;
      continue;
    }
    int width = k.count >= 2 ? 2 : 1;
    switch (k.letter) {
      case u'h':
        if (force24) {
          out += Number(t.wHour, width);
        } else {
          // Hours 0 and 12 both show as 12, and 13 shows as 1.
          int h = t.wHour % 12;
          out += Number(h == 0 ? 12 : h, width);
        }
        break;
      case u'H': out += Number(t.wHour, width); break;
      case u'm': out += Number(t.wMinute, width); break;
      case u's': out += Number(t.wSecond, width); break;
      case u't': {
        const std::u16string& mark = t.wHour < 12 ? d.am : d.pm;
        // A single t shows just the first character of the marker. substr(0, 1) also works when
        // the locale has none.
        out += k.count == 1 ? mark.substr(0, 1) : mark;
        break;
      }
    }
  }
  return out;
}

// Order of day, month and year in the short date: 0 month-day-year, 1 day-month-year,
// 2 year-month-day.
int DateOrder(const std::u16string& pic) {
  // The first field decides alone: "M/d/yy" gives 0, "dd.MM.yyyy" gives 1 and "yyyy/MM/dd" gives
  // 2. A picture without fields gives 0.
  for (const Token& k : Tokenize(pic, u"dMy")) {
    if (!k.field) continue;
    if (k.letter == u'M') return 0;
    if (k.letter == u'd') return 1;
    return 2;
  }
  return 0;
}

std::u16string FirstSeparator(const std::u16string& pic, const char16_t* letters) {
  std::vector<Token> toks = Tokenize(pic, letters);
  // Both neighbours must be fields, so the loop leaves out the first and last token and text at
  // either end is passed over. "M/d/yy" gives "/"; a picture with no text between fields gives an
  // empty string.
  for (size_t i = 1; i + 1 < toks.size(); ++i) {
    if (!toks[i].field && toks[i - 1].field && toks[i + 1].field) return toks[i].text;
  }
  return u"";
}

// The locale's data and the moment a date or time format shows (the local time when none is
// given); null, with ERROR_INVALID_PARAMETER set, for an unknown locale or a moment `valid`
// refuses.
std::shared_ptr<const LocaleData> FormatInputs(LCID lcid, const SYSTEMTIME* given,
                                               bool (*valid)(const SYSTEMTIME&), SYSTEMTIME* t) {
  const LocaleRow* row = ResolveLocale(lcid);
  auto d = row ? GetLocaleData(*row) : nullptr;
  if (d) {
    if (given) {
      *t = *given;
    } else {
      GetLocalTime(t);
    }
    // The caller passes the check for the half it shows, so a date call accepts a record with odd
    // time fields and a time call one with an odd date.
    if (valid(*t)) return d;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// The answers of GetLocaleInfoW that come from the locale's row or its words rather than its date
// data; false for any other type.
bool RowOrWordInfo(const LocaleRow& row, LCTYPE type, std::u16string* r) {
  if (type == LOCALE_ILANGUAGE) {
    static const char hex[] = "0123456789abcdef";
    // Takes four bits at a time from the top, so leading zeros stay: 0x0409 gives "0409".
    for (int shift = 12; shift >= 0; shift -= 4) *r += (char16_t)hex[(row.lcid >> shift) & 0xF];
    return true;
  }
  if (type == LOCALE_SABBREVLANGNAME) {
    *r = row.abbrev;
    return true;
  }
  // Types that need no words leave here, before GetLocaleWords would load ICU's large name tables
  // for them.
  switch (type) {
    case LOCALE_SLANGUAGE: case LOCALE_SENGLANGUAGE: case LOCALE_SNATIVELANGNAME:
    case LOCALE_SCOUNTRY: case LOCALE_SENGCOUNTRY: case LOCALE_SDECIMAL: case LOCALE_STHOUSAND:
      break;
    default:
      return false;
  }
  auto w = GetLocaleWords(row);
  switch (type) {
    case LOCALE_SLANGUAGE: *r = w->englishName; break;
    case LOCALE_SENGLANGUAGE: *r = w->englishLanguage; break;
    case LOCALE_SNATIVELANGNAME: *r = w->nativeLanguage; break;
    case LOCALE_SDECIMAL: *r = w->decimal; break;
    case LOCALE_STHOUSAND: *r = w->thousand; break;
    default: *r = w->englishCountry; break;  // LOCALE_SCOUNTRY, LOCALE_SENGCOUNTRY
  }
  return true;
}

}  // namespace

LCID GetUserDefaultLCID() { return DeviceLcid(); }
LCID GetSystemDefaultLCID() { return DeviceLcid(); }

int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  if (BadBuffer(lpLCData, cchData)) return 0;
  const LocaleRow* row = ResolveLocale(Locale);
  if (!row) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // These two modifier bits don't affect the answer and would keep the type from matching any
  // constant below.
  LCTYPE type = LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP);
  std::u16string r;
  // Comes before GetLocaleData so that these answers neither build the date data nor depend on its
  // success.
  if (RowOrWordInfo(*row, type, &r)) return PutResult(r, lpLCData, cchData);
  auto d = GetLocaleData(*row);
  if (!d) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (type >= LOCALE_SDAYNAME1 && type <= LOCALE_SDAYNAME7) {
    // The constants start at Monday and the array at Sunday: LOCALE_SDAYNAME1 gives index 1, and
    // LOCALE_SDAYNAME7 gives (6 + 1) % 7 = 0.
    r = d->dayFull[(type - LOCALE_SDAYNAME1 + 1) % 7];
  } else if (type >= LOCALE_SABBREVDAYNAME1 && type <= LOCALE_SABBREVDAYNAME7) {
    r = d->dayAbbr[(type - LOCALE_SABBREVDAYNAME1 + 1) % 7];
  } else if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12) {
    // A month name asked for by itself has no day number beside it, so the standalone form is
    // returned.
    r = d->monthFullAlone[type - LOCALE_SMONTHNAME1];
  } else if (type >= LOCALE_SABBREVMONTHNAME1 && type <= LOCALE_SABBREVMONTHNAME12) {
    r = d->monthAbbrAlone[type - LOCALE_SABBREVMONTHNAME1];
  } else {
    switch (type) {
      case LOCALE_SDATE: r = FirstSeparator(d->shortDate, u"dMyg"); break;
      // The marker letter is left out of the set, so in "tt h:mm" it counts as leading text and
      // ":" is found.
      case LOCALE_STIME: r = FirstSeparator(d->timeFormat, u"hHms"); break;
      case LOCALE_SSHORTDATE: r = d->shortDate; break;
      case LOCALE_SLONGDATE: r = d->longDate; break;
      case LOCALE_STIMEFORMAT: r = d->timeFormat; break;
      case LOCALE_IDATE: r = Number(DateOrder(d->shortDate), 1); break;
      case LOCALE_ITIME:
        r = d->timeFormat.find(u'H') != std::u16string::npos ? u"1" : u"0";
        break;
      case LOCALE_S1159: r = d->am; break;
      case LOCALE_S2359: r = d->pm; break;
      default:
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
  }
  return PutResult(r, lpLCData, cchData);
}

int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat,
                   LPWSTR lpDateStr, int cchDate) {
  if (BadBuffer(lpDateStr, cchDate)) return 0;
  DWORD kind = dwFlags & (DATE_SHORTDATE | DATE_LONGDATE);
  // Refuses unknown flags, both styles at once, and a style together with a picture, since the
  // picture already settles the form.
  if ((dwFlags & ~(DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP)) ||
      kind == (DATE_SHORTDATE | DATE_LONGDATE) || (lpFormat && kind)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  SYSTEMTIME t;
  auto d = FormatInputs(Locale, lpDate, ValidDate, &t);
  if (!d) return 0;
  // With neither a picture nor a style flag, the short date is used.
  std::u16string pic = lpFormat ? std::u16string(lpFormat)
                                : (kind == DATE_LONGDATE ? d->longDate : d->shortDate);
  return PutResult(FormatDate(*d, pic, t), lpDateStr, cchDate);
}

int GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat,
                   LPWSTR lpTimeStr, int cchTime) {
  if (BadBuffer(lpTimeStr, cchTime)) return 0;
  // Unlike the date styles, these flags may come with a caller's picture, and FormatTime then
  // removes fields from it in the same way.
  const DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER |
                      TIME_FORCE24HOURFORMAT | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
  if (dwFlags & ~known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  SYSTEMTIME t;
  auto d = FormatInputs(Locale, lpTime, ValidTime, &t);
  if (!d) return 0;
  std::u16string pic = lpFormat ? std::u16string(lpFormat) : d->timeFormat;
  return PutResult(FormatTime(*d, pic, dwFlags, t), lpTimeStr, cchTime);
}

int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1,
                   LPCWSTR lpString2, int cchCount2) {
  const DWORD known = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                      NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | SORT_STRINGSORT;
  if (dwCmpFlags & ~known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // A count of -1 means that the string ends at its terminator; 0 is a valid length for an empty
  // string.
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LocaleRow* row = ResolveLocale(Locale);
  if (!row) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Just these three flags change a collator's settings, so they alone join the locale in the
  // cache key. Calls that differ in the other accepted flags share one collator.
  DWORD used = dwCmpFlags & (NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS);
  static std::mutex lock;
  static std::map<std::pair<LCID, DWORD>, std::unique_ptr<icu::Collator>> cache;
  // Held until the function returns, so the comparison too runs with one thread at a time on the
  // shared collators.
  std::lock_guard<std::mutex> g(lock);
  // Adds an empty slot for a new key. If creation fails the slot stays null, and the next call
  // with that key tries again.
  auto& coll = cache[{row->lcid, used}];
  if (!coll) {
    UErrorCode st = U_ZERO_ERROR;
    coll.reset(icu::Collator::createInstance(icu::Locale(row->icu), st));
    if (U_FAILURE(st) || !coll) {
      coll.reset();
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Primary strength compares base letters, so "e" equals "é". It would also drop case, which
    // the separate case level brings back when case still matters.
    if (used & NORM_IGNORENONSPACE) {
      coll->setStrength(icu::Collator::PRIMARY);
      // Case still counts unless it is ignored too.
      if (!(used & NORM_IGNORECASE)) coll->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, st);
    } else if (used & NORM_IGNORECASE) {
      // Secondary strength keeps accents and drops case: "a" equals "A" but not "á".
      coll->setStrength(icu::Collator::SECONDARY);
    }
    // Shifted handling makes blanks and punctuation count for nothing, so "black-bird" equals
    // "blackbird".
    if (used & NORM_IGNORESYMBOLS) coll->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, st);
  }
  int32_t n1 = cchCount1 < 0 ? (int32_t)std::char_traits<char16_t>::length(lpString1) : cchCount1;
  int32_t n2 = cchCount2 < 0 ? (int32_t)std::char_traits<char16_t>::length(lpString2) : cchCount2;
  UErrorCode st = U_ZERO_ERROR;
  UCollationResult r = coll->compare(lpString1, n1, lpString2, n2, st);
  if (U_FAILURE(st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The three results are 1, 2 and 3, which leaves 0 free to mean failure.
  return r == UCOL_LESS ? CSTR_LESS_THAN : r == UCOL_EQUAL ? CSTR_EQUAL : CSTR_GREATER_THAN;
}
