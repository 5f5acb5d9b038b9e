// The four token tables of aviation reports and the lookups over them. The row order is part of
// the meaning: the first row whose token begins the text wins, so longer codes stand before the
// shorter codes they start with (RASN before RA, TSRA before TS).
#include "core/metar/MetarTokenTables.h"

#include <algorithm>
#include <climits>

#include "core/signalling/Verify.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"

namespace {

// A row whose four cases share one text and icon (the obscurations).
constexpr MetarTokenRow Same(const WCHAR* token, int text, int icon) {
  return {token, {text, text, text, text}, {icon, icon, icon, icon}, 0, 0, 0};
}

constexpr MetarTokenRow Weather(const WCHAR* token, int plainText, int plainIcon, int lightText,
                                int lightIcon, int heavyText, int heavyIcon, int windyText,
                                int windyIcon, BYTE thunder, int severity) {
  return {token,
          {plainText, lightText, heavyText, windyText},
          {plainIcon, lightIcon, heavyIcon, windyIcon},
          thunder,
          severity,
          0};
}

constexpr MetarTokenRow Cloud(const WCHAR* token, int text, int icon, int windyText, int windyIcon,
                              int heightRule) {
  return {token, {text, text, text, windyText}, {icon, icon, icon, windyIcon}, 0, 0, heightRule};
}

constexpr MetarTokenRow Change(const WCHAR* token, int kind, int changeClass) {
  return {token, {kind, 0, 0, 0}, {0, 0, 0, 0}, 0, changeClass, 0};
}

constexpr MetarTokenRow kEnd = {nullptr, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 0};

}  // namespace

const MetarTokenRow MetarObscurationTable[] = {
    Same(u"FG", 33003, 20),
    Same(u"BR", 32992, 21),
    Same(u"DU", 32993, 19),
    Same(u"SA", 32993, 19),
    Same(u"VA", 32993, 22),
    Same(u"HZ", 32994, 21),
    Same(u"FU", 32994, 22),
    Same(u"PY", 32992, 20),
    Same(u"MIFG", 32992, 20),
    Same(u"PRFG", 32992, 20),
    Same(u"VCFG", 32992, 20),
    Same(u"BCFG", 32992, 20),
    Same(u"BLDU", 32993, 19),
    Same(u"BLSA", 32993, 19),
    Same(u"DRSA", 32993, 19),
    Same(u"BLSN", 32090, 43),
    kEnd,
};

const MetarTokenRow MetarPhenomenonTable[] = {
    Weather(u"RASN", 32031, 5, 32031, 5, 32031, 5, 32094, 43, 0, 10),
    Weather(u"RA", 32018, 12, 32013, 11, 32137, 12, 32047, 1, 0, 10),
    Weather(u"SN", 32109, 16, 32098, 16, 32109, 16, 32090, 43, 0, 10),
    Weather(u"IC", 32171, 8, 32171, 8, 32171, 8, 32071, 43, 0, 5),
    Weather(u"GR", 32018, 10, 32013, 10, 32137, 10, 32047, 43, 0, 10),
    Weather(u"DZ", 32194, 9, 32991, 9, 32194, 9, 32040, 1, 0, 4),
    Weather(u"SG", 32045, 13, 32025, 13, 32045, 13, 32034, 43, 0, 5),
    Weather(u"PE", 32171, 10, 32171, 10, 32171, 10, 32071, 43, 0, 10),
    Weather(u"GS", 32163, 8, 32163, 8, 32163, 8, 32094, 43, 0, 5),
    Weather(u"TSGR", 32053, 3, 32028, 3, 33101, 3, 32142, 3, 1, 20),
    Weather(u"TSGS", 32053, 3, 32028, 3, 33101, 3, 32142, 3, 1, 16),
    Weather(u"TSPL", 32053, 3, 32028, 3, 33101, 3, 32142, 3, 1, 22),
    Weather(u"TSRA", 32053, 3, 32028, 3, 33101, 3, 32142, 3, 1, 18),
    Weather(u"TSSA", 32053, 3, 32028, 3, 33101, 3, 32142, 3, 1, 12),
    Weather(u"TSSN", 32053, 3, 32028, 3, 33101, 3, 32142, 3, 1, 14),
    Weather(u"RETS", 33002, 12, 33002, 12, 33002, 12, 32047, 3, 0, 5),
    Weather(u"TS", 32053, 3, 32028, 3, 33101, 3, 32142, 3, 1, 20),
    Weather(u"FC", 33102, 3, 33102, 3, 33103, 3, 32189, 3, 1, 30),
    Weather(u"FZDZ", 32163, 8, 32163, 8, 32163, 8, 32094, 43, 0, 5),
    Weather(u"FZRA", 32018, 10, 32013, 10, 32137, 10, 32094, 43, 0, 10),
    Weather(u"SHRA", 32014, 12, 32021, 11, 32137, 12, 32041, 1, 0, 10),
    kEnd,
};

const MetarTokenRow MetarCloudTable[] = {
    Cloud(u"CAVOK", 32011, 32, 32046, 23, 5000),
    Cloud(u"CLEAR", 32011, 32, 32046, 23, 3048),
    Cloud(u"NCD", 32011, 32, 32046, 23, 3048),
    Cloud(u"NSC", 32011, 32, 32046, 23, 3048),
    Cloud(u"CLR", 32011, 32, 32046, 23, 3048),
    Cloud(u"SKC", 32011, 32, 32046, 23, 3048),
    Cloud(u"FEW", 32023, 34, 32046, 23, 1),
    Cloud(u"SCT", 32004, 30, 32037, 23, 1),
    Cloud(u"BKN", 32003, 28, 32035, 23, 1),
    Cloud(u"OVC", 32001, 26, 32033, 23, 1),
    kEnd,
};

const MetarTokenRow MetarChangeGroupTable[] = {
    Change(u"TEMPO", 1, METAR_CHANGE_CLASS_PERIOD),
    Change(u"BECMG", 2, METAR_CHANGE_CLASS_PERIOD),
    Change(u"NSW", 3, METAR_CHANGE_CLASS_NONE),
    Change(u"RMK", 4, METAR_CHANGE_CLASS_NONE),
    Change(u"FM", 5, METAR_CHANGE_CLASS_TIME),
    Change(u"TL", 6, METAR_CHANGE_CLASS_TIME),
    Change(u"AT", 7, METAR_CHANGE_CLASS_TIME),
    Change(u"PROB", 8, METAR_CHANGE_CLASS_PROBABILITY),
    kEnd,
};

namespace {

bool IsGroupEnd(WCHAR c) { return c == 0 || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

void CopyToken(LPCWSTR token, WCHAR* buffer, int size) {
  if (!buffer || size <= 0) return;
  int i = 0;
  for (; token[i] && i < size - 1; ++i) buffer[i] = token[i];
  buffer[i] = 0;
}

const MetarTokenRow* FindRow(const MetarTokenRow* table, LPCWSTR text) {
  for (const MetarTokenRow* row = table; row->token; ++row) {
    if (StartsWith(text, row->token)) return row;
  }
  return nullptr;
}

// The sign of a group chooses the column; the lookup itself starts after it. At is the place
// of the code letters, which may lie inside the group after its descriptor letters.
bool LookupSigned(const MetarTokenRow* table, LPCWSTR at, int column, bool windy, WCHAR* token,
                  int tokenSize, int* icon, int* textId, BYTE* thunder, int* severity) {
  const MetarTokenRow* row = FindRow(table, at);
  if (!row) return false;
  CopyToken(row->token, token, tokenSize);
  int use = windy ? METAR_COLUMN_WINDY : column;
  if (icon) *icon = row->icon[use];
  if (textId) *textId = row->textId[use];
  if (thunder) *thunder = row->thunder;
  if (severity) {
    *severity = row->severity + (column == METAR_COLUMN_HEAVY   ? 1
                                 : column == METAR_COLUMN_LIGHT ? -1
                                                                : 0);
  }
  return true;
}

int SignColumn(LPCWSTR* text) {
  if (**text == u'+') {
    ++*text;
    return METAR_COLUMN_HEAVY;
  }
  if (**text == u'-') {
    ++*text;
    return METAR_COLUMN_LIGHT;
  }
  return METAR_COLUMN_PLAIN;
}

// A change word ends a report part. The two-letter words FM, TL and AT count only as a group of
// their own (alone or with their time digits), so that they are not found inside other groups.
bool IsChangeGroupAt(LPCWSTR text) {
  const MetarTokenRow* row = LookupChangeGroup(text);
  if (!row) return false;
  if (row->severity != METAR_CHANGE_CLASS_TIME) return true;
  for (LPCWSTR p = text + 2; !IsGroupEnd(*p); ++p) {
    if (!iswdigit(*p)) return false;
  }
  return true;
}

// The two-letter codes a present-weather group is made of (descriptors, phenomena and the
// vicinity prefix).
const WCHAR* const kWeatherCodes[] = {u"MI", u"PR", u"BC", u"DR", u"BL", u"SH", u"TS", u"FZ",
                                      u"DZ", u"RA", u"SN", u"SG", u"IC", u"PL", u"GR", u"GS",
                                      u"UP", u"BR", u"FG", u"FU", u"VA", u"DU", u"SA", u"HZ",
                                      u"PY", u"PO", u"SQ", u"FC", u"SS", u"DS", u"VC"};

bool IsWeatherCode(LPCWSTR pair) {
  for (const WCHAR* code : kWeatherCodes) {
    if (pair[0] == code[0] && pair[1] == code[1]) return true;
  }
  return false;
}

// A present-weather group is made of two-letter weather codes only, after its sign; other
// groups of letters (NOSIG, SNOCLO, AUTO) hold codes only by chance.
bool IsWeatherGroup(LPCWSTR text) {
  int n = 0;
  for (; !IsGroupEnd(text[n]); n += 2) {
    if (IsGroupEnd(text[n + 1]) || !IsWeatherCode(text + n)) return false;
  }
  return n >= 2;
}

// Steps to the start of the next group; the position ends at the text's end.
int NextGroupStart(LPCWSTR text, int position, int length) {
  while (position < length && !IsGroupEnd(text[position])) ++position;
  while (position < length && IsGroupEnd(text[position])) ++position;
  return position;
}

int FirstGroupStart(LPCWSTR text, int position, int length) {
  if (position > 0 && position < length && !IsGroupEnd(text[position - 1])) {
    return NextGroupStart(text, position, length);
  }
  while (position < length && IsGroupEnd(text[position])) ++position;
  return position;
}

// The weather of one group: its sign, then the code at the group's start, the code after a
// vicinity prefix, and the codes after descriptor letters, two letters at a time.
bool LookupWeatherGroup(LPCWSTR group, bool windy, WCHAR* token, int tokenSize, int* icon,
                        int* textId, BYTE* thunder, int* severity) {
  LPCWSTR at = group;
  int column = SignColumn(&at);
  if (StartsWith(at, u"RE")) return false;  // recent weather, not present weather
  if (!IsWeatherGroup(at)) return false;
  for (LPCWSTR p = at; !IsGroupEnd(*p) && !IsGroupEnd(p[1]); p += 2) {
    if (LookupSigned(MetarObscurationTable, p, column, false, token, tokenSize, icon, textId,
                     thunder, severity) ||
        LookupSigned(MetarPhenomenonTable, p, column, windy, token, tokenSize, icon, textId,
                     thunder, severity))
      return true;
  }
  return false;
}

}  // namespace

bool LookupObscurationGroup(LPCWSTR text, bool /*windy*/, WCHAR* token, int tokenSize, int* icon,
                            int* textId, BYTE* thunder, int* severity) {
  if (!text) return false;
  int column = SignColumn(&text);
  return LookupSigned(MetarObscurationTable, text, column, false, token, tokenSize, icon, textId,
                      thunder, severity);
}

bool LookupWeatherPhenomenon(LPCWSTR text, bool windy, WCHAR* token, int tokenSize, int* icon,
                             int* textId, BYTE* thunder, int* severity) {
  if (!text) return false;
  int column = SignColumn(&text);
  return LookupSigned(MetarPhenomenonTable, text, column, windy, token, tokenSize, icon, textId,
                      thunder, severity);
}

bool LookupCloudCover(LPCWSTR text, bool windy, WCHAR* token, int tokenSize, int* icon, int* textId,
                      int* height, int* row) {
  if (row) *row = -1;
  if (!text) return false;
  int index = 0;
  for (const MetarTokenRow* r = MetarCloudTable; r->token; ++r, ++index) {
    if (!StartsWith(text, r->token)) continue;
    int h = r->heightRule;
    if (r->heightRule == 1) {
      LONG number = 0;
      if (!ParseLong(text + wcslen(r->token), &number)) continue;
      // Hundreds of feet; a damaged group's number must not overflow the height.
      h = static_cast<int>(std::clamp(number * 100LL, static_cast<long long>(INT_MIN),
                                      static_cast<long long>(INT_MAX)));
    }
    CopyToken(r->token, token, tokenSize);
    int use = windy ? METAR_COLUMN_WINDY : METAR_COLUMN_PLAIN;
    if (icon) *icon = r->icon[use];
    if (textId) *textId = r->textId[use];
    if (height) *height = h;
    if (row) *row = index;
    return true;
  }
  return false;
}

const MetarTokenRow* LookupChangeGroup(LPCWSTR text) {
  return text ? FindRow(MetarChangeGroupTable, text) : nullptr;
}

bool ScanCloudGroups(LPCWSTR text, int* position, bool windy, int* height, WCHAR* token,
                     int tokenSize, int* icon, int* textId, bool pickMostCover) {
  if (!text || !position) return false;
  const int length = static_cast<int>(wcslen(text));
  bool held = false;
  int heldRow = -1;
  for (int p = FirstGroupStart(text, *position, length); p < length;
       p = NextGroupStart(text, p, length)) {
    if (IsChangeGroupAt(text + p)) break;
    WCHAR found[16];
    int foundIcon = 0, foundText = 0, foundHeight = 0, row = -1;
    if (!LookupCloudCover(text + p, windy, found, 16, &foundIcon, &foundText, &foundHeight, &row))
      continue;
    if (held && row <= heldRow) continue;
    held = true;
    heldRow = row;
    CopyToken(found, token, tokenSize);
    if (icon) *icon = foundIcon;
    if (textId) *textId = foundText;
    if (height) *height = foundHeight;
    *position = NextGroupStart(text, p, length);
    if (!pickMostCover) return true;
  }
  return held;
}

bool ScanWeatherGroups(LPCWSTR text, int* position, bool windy, WCHAR* token, int tokenSize,
                       int* icon, int* textId, BYTE* thunder, int* severity) {
  if (thunder) *thunder = 0;
  if (severity) *severity = 0;
  if (!text || !position) return false;
  const int length = static_cast<int>(wcslen(text));
  for (int p = FirstGroupStart(text, *position, length); p < length;
       p = NextGroupStart(text, p, length)) {
    if (IsChangeGroupAt(text + p)) return false;
    if (LookupWeatherGroup(text + p, windy, token, tokenSize, icon, textId, thunder, severity)) {
      *position = NextGroupStart(text, p, length);
      return true;
    }
  }
  return false;
}
