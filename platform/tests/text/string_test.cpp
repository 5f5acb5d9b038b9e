/*
 * Checks the UTF-16 string, number and character-class functions reached through wtext.h, mostly
 * against literal expectations. Where the C library has a narrow counterpart, its answer is the
 * reference: strtod for short decimals, and the ctype functions for the 128 ASCII characters. The
 * tests share no state, but within a test the order of statements counts: buffers keep what
 * earlier calls left in them, in-place case changes build on each other, and errno is cleared
 * before the calls whose error is checked.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/text/wtext.h"

TEST(WideStrings, CopyConcatenateAndCompare) {
  WCHAR buf[16];
  // The '#' fill makes untouched units visible: after the copy with count 5, buf[5] must still be
  // '#', so a copy that pads one unit too far fails.
  for (WCHAR& w : buf) w = u'#';
  wcsncpy(buf, u"ab", 5);  // pads with NULs up to the count
  // The explicit length of 6 keeps the embedded NULs in the comparison; built from a plain
  // pointer, both strings would end after "ab".
  EXPECT_EQ(std::u16string(buf, 6), std::u16string(u"ab\0\0\0#", 6));
  wcsncpy(buf, u"abcdef", 3);  // no terminator when the source is longer
  // The fourth unit is 0 only because the padding of the copy before put it there; this call
  // writes just a, b and c.
  EXPECT_EQ(std::u16string(buf, 4), std::u16string(u"abc\0", 4));

  wcscpy(buf, u"ab");
  wcscat(buf, u"cd");
  wcsncat(buf, u"efgh", 2);  // at most 2, always terminated
  EXPECT_EQ(std::u16string(buf), u"abcdef");
  EXPECT_EQ(wcslen(buf), 6u);
  // The bound wins when it comes first (4 of 6 units). A bound of 40, larger than the 16-unit
  // buffer, is no trouble because the count ends at the terminator at index 6.
  EXPECT_EQ(wcsnlen(buf, 4), 4u);
  EXPECT_EQ(wcsnlen(buf, 40), 6u);

  // Code units compare unsigned: U+FFFF sorts after ASCII.
  EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
  EXPECT_GT(wcscmp(u"\uffff", u"a"), 0);
  EXPECT_LT(wcscmp(u"ab", u"abc"), 0);
  EXPECT_EQ(wcscmp(u"", u""), 0);
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_NE(wcsncmp(u"abcX", u"abcY", 4), 0);

  EXPECT_EQ(_wcsicmp(u"Program Files", u"PROGRAM files"), 0);
  EXPECT_EQ(_wcsicmp(u"\u00c9T\u00c9", u"\u00e9t\u00e9"), 0);  // beyond ASCII too
  // Raw code units would give the opposite order, as 'B' is 66 and 'a' is 97; the case has to be
  // folded before the order is decided.
  EXPECT_LT(_wcsicmp(u"apple", u"Banana"), 0);
  EXPECT_LT(_wcsicmp(u"a", u"AB"), 0);
  // Four units cover ".TGA" and ".tga", which differ in case alone; a limit of 5 brings in X
  // against Y.
  EXPECT_EQ(_wcsnicmp(u".TGAX", u".tgaY", 4), 0);
  EXPECT_NE(_wcsnicmp(u".TGAX", u".tgaY", 5), 0);
}

TEST(WideStrings, Searching) {
  // Offsets for the checks below: backslashes at 1 and 3, 'c' at 4, '.' at 5, 'x' at 7, the
  // terminator at 9.
  WCHAR text[] = u"a\\b\\c.txt";
  EXPECT_EQ(wcschr(text, u'\\'), text + 1);
  EXPECT_EQ(wcsrchr(text, u'\\'), text + 3);
  EXPECT_EQ(wcschr(text, 0), text + 9);  // the terminator is part of the string
  EXPECT_EQ(wcsrchr(text, u'z'), nullptr);
  EXPECT_EQ(wcsstr(text, u"c.t"), text + 4);
  EXPECT_EQ(wcsstr(text, u""), text);
  EXPECT_EQ(wcsstr(text, u"txt!"), nullptr);
  // The position in the text decides, not the order of the set: '.' is listed first but stands at
  // 5, so the backslash at 1 is the answer.
  EXPECT_EQ(wcspbrk(text, u".\\"), text + 1);
  EXPECT_EQ(wcspbrk(text, u"xyz"), text + 7);
  EXPECT_EQ(wcsspn(u"  \t x", u" \t"), 4u);
  EXPECT_EQ(wcscspn(u"abc|def", u"|#"), 3u);
  const WCHAR* constText = u"const";
  EXPECT_EQ(wcschr(constText, u'n'), constText + 2);
}

TEST(WideStrings, TokensDuplicatesAndCase) {
  // This has to be a writable array, since wcstok ends each token by writing a NUL over the
  // separator behind it.
  WCHAR text[] = u"||one| two||three|";
  WCHAR* context = nullptr;
  std::u16string tokens;
  // Only the first call passes the text; later ones pass null and go on from the position kept in
  // context. Leading, doubled and trailing separators give no empty tokens, while the blank before
  // "two" is no separator and stays.
  for (WCHAR* t = wcstok(text, u"|", &context); t != nullptr; t = wcstok(nullptr, u"|", &context)) {
    tokens += u"[";
    tokens += t;
    tokens += u"]";
  }
  EXPECT_EQ(tokens, u"[one][ two][three]");
  EXPECT_EQ(wcstok(nullptr, u"|", &context), nullptr);  // stays at the end

  WCHAR* copy = _wcsdup(u"dup\u00e9");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"dup\u00e9");
  // The change is made in place and the same pointer comes back, so the lower-casing on the next
  // line starts from the upper-case text and has to restore the original.
  EXPECT_EQ(std::u16string(_wcsupr(copy)), u"DUP\u00c9");
  EXPECT_EQ(std::u16string(_wcslwr(copy)), u"dup\u00e9");
  // The duplicate belongs to the caller and is released with free, so _wcsdup has to allocate in a
  // way that free accepts.
  free(copy);
  EXPECT_EQ(_wcsdup(nullptr), nullptr);

  WCHAR mixed[] = u"Gr\u00fc\u00dfe \u03a3\u03b1";
  EXPECT_EQ(std::u16string(CharUpperW(mixed)), u"GR\u00dc\u00dfE \u03a3\u0391");  // sharp s stays
  // The input here is the result of CharUpperW above, so the alpha that was raised to U+0391 must
  // come back as U+03B1.
  EXPECT_EQ(std::u16string(CharLowerW(mixed)), u"gr\u00fc\u00dfe \u03c3\u03b1");
  // A character in the low word of the pointer is converted and returned the same way.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(u'q')))),
            static_cast<uintptr_t>(u'Q'));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(0x00C9)))),
            static_cast<uintptr_t>(0x00E9));

  EXPECT_EQ(lstrlenW(u"four"), 4);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  WCHAR dest[8];
  EXPECT_EQ(lstrcpyW(dest, u"copy"), dest);
  EXPECT_EQ(std::u16string(dest), u"copy");
  EXPECT_EQ(lstrcpyW(dest, nullptr), nullptr);

  EXPECT_EQ(lstrcmpiW(u"PocketPC", u"pocketpc"), 0);
  EXPECT_LT(lstrcmpiW(u"apple", u"Banana"), 0);  // linguistic, not code-unit order
  // By code unit U+00C9 lies above 'z' (0x7A) and "zebra" would come first; the linguistic order
  // files the accented E with the e's.
  EXPECT_GT(lstrcmpiW(u"zebra", u"\u00c9clair"), 0);
  EXPECT_NE(lstrcmpiW(u"\u00e9", u"e"), 0);  // accents count
  // A null string sorts before any text and equals another null.
  EXPECT_LT(lstrcmpiW(nullptr, u"a"), 0);
  EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
}

TEST(WideNumbers, IntegersFromText) {
  // The field used counts the units up to the returned end pointer, leading blanks and sign
  // included; range tells whether ERANGE must be set.
  struct Case {
    const WCHAR* text;
    int base;
    LONG value;
    size_t used;
    bool range;
  };
  // For "  -123abc" used is 6: two blanks, the sign and three digits. "zz" in base 36 is 35 * 36 +
  // 35 = 1295. Blanks and a sign without a digit convert nothing, so the end goes back to the
  // start and used is 0. On overflow the value is clamped but the remaining digits are still
  // consumed, 20 of them in the last row.
  const Case cases[] = {
      {u"  -123abc", 10, -123, 6, false},
      {u"+42", 10, 42, 3, false},
      {u"0x1F", 0, 31, 4, false},
      {u"0x1F", 16, 31, 4, false},
      {u"017", 0, 15, 3, false},
      {u"0xg", 16, 0, 1, false},  // "0x" without a digit: the 0 alone
      {u"zz", 36, 1295, 2, false},
      {u"12", 2, 1, 1, false},
      {u"", 10, 0, 0, false},
      {u"  -", 10, 0, 0, false},
      {u"\u0663", 10, 0, 0, false},  // other scripts' digits are no digits here
      {u"2147483647", 10, 2147483647, 10, false},
      {u"2147483648", 10, 2147483647, 10, true},  // 32-bit long
      {u"-2147483648", 10, -2147483647 - 1, 11, false},
      {u"-2147483649", 10, -2147483647 - 1, 11, true},
      {u"99999999999999999999x", 10, 2147483647, 20, true},
  };
  for (const Case& c : cases) {
    WCHAR* end = nullptr;
    // A successful conversion does not reset errno, so without this an ERANGE from one row would
    // show up in the next.
    errno = 0;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.value) << nvtext::ToUtf8(c.text);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << nvtext::ToUtf8(c.text);
    EXPECT_EQ(errno == ERANGE, c.range) << nvtext::ToUtf8(c.text);
  }

  WCHAR* end = nullptr;
  EXPECT_EQ(wcstoul(u"4294967295", &end, 10), 4294967295u);
  errno = 0;
  // One above the largest 32-bit value: the result is clamped to 4294967295 and does not wrap to
  // 0.
  EXPECT_EQ(wcstoul(u"4294967296", &end, 10), 4294967295u);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(wcstoul(u"-1", &end, 10), 4294967295u);  // as C: the negated value
  EXPECT_EQ(wcstoul(u"ffffffff", nullptr, 16), 0xFFFFFFFFu);
  errno = 0;
  // Base 1 is invalid, which is reported through EINVAL and not as a range error.
  EXPECT_EQ(wcstol(u"12", &end, 1), 0);
  EXPECT_EQ(errno, EINVAL);

  EXPECT_EQ(_wtoi(u" 77 km"), 77);
  EXPECT_EQ(_wtoi(u"x"), 0);
  EXPECT_EQ(_wtoi(nullptr), 0);
  EXPECT_EQ(_wtol(u"-2147483648"), std::numeric_limits<LONG>::min());
}

TEST(WideNumbers, DoublesFromText) {
  struct Case {
    const WCHAR* text;
    double value;
    size_t used;
  };
  // An exponent counts only when digits follow it, so "1e" and "1e+" end after the 1. The decimal
  // separator is always the point: "1,5" reads as 1. Hexadecimal, "nan" and words starting with
  // "inf" are not read as numbers here, so "0x10" gives the 0 alone.
  const Case cases[] = {
      {u"3.25xyz", 3.25, 4},  {u"  -1.5e3", -1500.0, 8}, {u"1e", 1.0, 1},     {u"1e+", 1.0, 1},
      {u".5", 0.5, 2},        {u"5.", 5.0, 2},           {u"1,5", 1.0, 1},    {u"+.25E-1", 0.025, 7},
      {u"info", 0.0, 0},      {u"nan", 0.0, 0},          {u"0x10", 0.0, 1},   {u".", 0.0, 0},
      {u"-", 0.0, 0},         {u"", 0.0, 0},
  };
  for (const Case& c : cases) {
    WCHAR* end = nullptr;
    EXPECT_DOUBLE_EQ(wcstod(c.text, &end), c.value) << nvtext::ToUtf8(c.text);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << nvtext::ToUtf8(c.text);
  }
  errno = 0;
  EXPECT_EQ(wcstod(u"1e400", nullptr), HUGE_VAL);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_DOUBLE_EQ(_wtof(u" 51.500000|"), 51.5);
  EXPECT_EQ(_wtof(nullptr), 0.0);
}

// Short decimals, as stored weather holds them, are read without strtod: every one must give
// strtod's double to the last bit, and its end.
TEST(WideNumbers, ShortDecimalsReadAsStrtodReadsThem) {
  // The fixed seed makes each run read the same texts, so a failure can be repeated.
  std::mt19937_64 random(20261215);
  // Chosen edge cases: signed zeros, more digits than a double holds, and text behind the number.
  // 9007199254740992 is 2^53; the next integer has no double of its own and must round back to it.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "-0.000000",
                                    "+7",
                                    "0.1",
                                    "0.3",
                                    "1.7976931348623157",
                                    "9007199254740992",
                                    "9007199254740993",
                                    "4.35",
                                    "2.675",
                                    "0.0000000000000000000001",
                                    "1.00000000000000000000001",
                                    "123456789012.345678",
                                    "12.500000|",
                                    "-10.050000 x",
                                    "5."};
  for (int i = 0; i < 20000; ++i) {
    const int whole = (int)(random() % 7), fraction = (int)(random() % 10);
    std::string text = random() % 2 ? "-" : "";
    for (int d = 0; d < whole; ++d) text += (char)('0' + random() % 10);
    // With neither whole nor fraction digits the text is "." or "-.", which is no number: both
    // readers must then leave the end at the start. With whole digits alone the point is optional,
    // giving both "12" and "12.".
    if (whole == 0 || fraction > 0 || random() % 2) text += '.';
    for (int d = 0; d < fraction; ++d) text += (char)('0' + random() % 10);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    // The texts are ASCII, so each char becomes one unit and the two end offsets can be compared
    // directly.
    const std::u16string wide(text.begin(), text.end());
    char* expectedEnd = nullptr;
    const double expected = std::strtod(text.c_str(), &expectedEnd);
    WCHAR* end = nullptr;
    const double read = wcstod(wide.c_str(), &end);
    // Comparing the bytes tells -0.0 from 0.0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text;
    EXPECT_EQ(end - wide.c_str(), expectedEnd - text.c_str()) << text;
  }
}

TEST(WideNumbers, IntegersToText) {
  WCHAR buf[40];
  EXPECT_EQ(std::u16string(_itow(-1234, buf, 10)), u"-1234");
  EXPECT_EQ(std::u16string(_itow(-1, buf, 16)), u"ffffffff");  // only radix 10 has a sign
  EXPECT_EQ(std::u16string(_itow(0, buf, 2)), u"0");
  EXPECT_EQ(std::u16string(_itow(5, buf, 2)), u"101");
  // The smallest value has no positive 32-bit counterpart, so a conversion that simply negates a
  // signed value would overflow here.
  EXPECT_EQ(std::u16string(_ltow(std::numeric_limits<LONG>::min(), buf, 10)), u"-2147483648");
  EXPECT_EQ(std::u16string(_ultow(4294967295u, buf, 10)), u"4294967295");
  EXPECT_EQ(std::u16string(_ultow(4294967295u, buf, 2)), std::u16string(32, u'1'));
  EXPECT_EQ(std::u16string(_ultow(1295, buf, 36)), u"zz");
  // A radix of 1 cannot express a number; the buffer is left as an empty string.
  EXPECT_EQ(std::u16string(_itow(5, buf, 1)), u"");
}

TEST(WideClasses, AsciiAgreesWithC) {
  for (int c = 0; c < 128; ++c) {
    WCHAR w = static_cast<WCHAR>(c);
    // The class functions promise only zero or nonzero, so both sides are reduced to a bool before
    // they are compared.
    EXPECT_EQ(iswspace(w) != 0, isspace(c) != 0) << c;
    EXPECT_EQ(iswdigit(w) != 0, isdigit(c) != 0) << c;
    EXPECT_EQ(iswxdigit(w) != 0, isxdigit(c) != 0) << c;
    EXPECT_EQ(iswalpha(w) != 0, isalpha(c) != 0) << c;
    EXPECT_EQ(iswalnum(w) != 0, isalnum(c) != 0) << c;
    EXPECT_EQ(iswupper(w) != 0, isupper(c) != 0) << c;
    EXPECT_EQ(iswlower(w) != 0, islower(c) != 0) << c;
    EXPECT_EQ(iswpunct(w) != 0, ispunct(c) != 0) << c;
    EXPECT_EQ(iswprint(w) != 0, isprint(c) != 0) << c;
    EXPECT_EQ(iswcntrl(w) != 0, iscntrl(c) != 0) << c;
    EXPECT_EQ(towupper(w), static_cast<WCHAR>(toupper(c))) << c;
    EXPECT_EQ(towlower(w), static_cast<WCHAR>(tolower(c))) << c;
  }
}

namespace {
// Narrows the int constants below to one UTF-16 unit, the type the class functions are tested
// with.
WCHAR W(int c) { return static_cast<WCHAR>(c); }
}  // namespace

TEST(WideClasses, BeyondAscii) {
  EXPECT_TRUE(iswspace(W(0x3000)));   // ideographic space
  EXPECT_TRUE(iswspace(W(0x00A0)));   // no-break space, as pages write &nbsp;
  EXPECT_TRUE(iswspace(W(0x2029)));
  EXPECT_FALSE(iswspace(W(0x200B)));  // zero width space is no blank
  EXPECT_TRUE(iswalpha(W(0x00E9)));
  EXPECT_TRUE(iswalpha(W(0x4E2D)));
  EXPECT_TRUE(iswupper(W(0x00C9)));
  EXPECT_TRUE(iswlower(W(0x03C3)));
  EXPECT_FALSE(iswdigit(W(0x0663)));  // Arabic-Indic three: a digit of its script...
  EXPECT_TRUE(iswalnum(W(0x0663)));   // ... and alphanumeric, but never a digit loop's 0-9
  EXPECT_FALSE(iswxdigit(W(0xFF21)));
  EXPECT_TRUE(iswpunct(W(0x00A3)));   // pound sign
  EXPECT_TRUE(iswpunct(W(0x2019)));
  EXPECT_TRUE(iswprint(W(0x00E9)));
  EXPECT_TRUE(iswcntrl(W(0x0085)));
  EXPECT_TRUE(iswcntrl(W(0x200E)));  // format characters are controls
  EXPECT_FALSE(iswprint(W(0xE000)));  // private use

  EXPECT_EQ(towupper(W(0x00E9)), 0x00C9);
  EXPECT_EQ(towlower(W(0x03A3)), 0x03C3);
  EXPECT_EQ(towupper(W(0x00DF)), 0x00DF);  // no single-character upper case
  // The upper case of U+00FF lies outside Latin-1, so the fixed distance of 0x20 that works for
  // U+00E9 would be wrong here.
  EXPECT_EQ(towupper(W(0x00FF)), 0x0178);
  EXPECT_EQ(towlower(W(0x0130)), 0x0069);

  // Half of a surrogate pair belongs to no class and keeps its case.
  for (WCHAR s : {static_cast<WCHAR>(W(0xD83D)), static_cast<WCHAR>(W(0xDE00))}) {
    // The classes are joined with ||, so a single one that claims the lone surrogate fails the
    // check.
    EXPECT_FALSE(iswalpha(s) || iswspace(s) || iswpunct(s) || iswprint(s) || iswcntrl(s) || iswalnum(s));
    EXPECT_EQ(towupper(s), s);
  }
}
