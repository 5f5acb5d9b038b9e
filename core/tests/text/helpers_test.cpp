// The small shared helpers: files, numbers and texts, and the folder menu of skin files with
// its mapping from command ids back to paths.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/MenuHelpers.h"
#include "core/tests/support/environment_testutil.h"
#include "core/text/TextHelpers.h"
#include "platform/files/files.h"
#include "platform/menu/menu.h"
#include "platform/text/wtext.h"

using namespace envtest;

namespace {

const std::u16string kSkins = std::u16string(kInstall) + u"\\skins";

std::u16string ItemText(HMENU menu, int position) {
  WCHAR text[256] = {};
  GetMenuStringW(menu, (UINT)position, text, 256, MF_BYPOSITION);
  return text;
}

// The menu as "text=id" (items) and "text[...]" (popups, with their items), in menu order;
// checked entries carry a "*".
std::string Describe(HMENU menu) {
  std::string out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (!out.empty()) out += " ";
    out += nvtext::ToUtf8(ItemText(menu, i));
    if (GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_CHECKED) out += "*";
    HMENU sub = GetSubMenu(menu, i);
    if (sub) {
      out += "[" + Describe(sub) + "]";
    } else {
      out += "=" + std::to_string(GetMenuItemID(menu, i));
    }
  }
  return out;
}

std::u16string PathOfEntry(LPCWSTR subFolder, LPCWSTR ext1, LPCWSTR ext2, int entry,
                           LPCWSTR excluded = nullptr) {
  int counter = 0, count = 0;
  SharedString path;
  FillMenuFromFolder(nullptr, subFolder, ext1, ext2, nullptr, nullptr, excluded, &counter, &count,
                     entry, &path);
  return path.GetText();
}

void StartProgram() {
  DataPaths().Load();
  LoadLanguageId();
  FreeLanguageDll();
}

}  // namespace

TEST(FileHelpers, ExistenceAndFileTimes) {
  WriteDeviceFile(u"\\Data\\file.txt");
  MakeDeviceFolder(u"\\Data\\folder");
  EXPECT_TRUE(FileExists(u"\\Data\\file.txt"));
  EXPECT_TRUE(FileExists(u"\\DATA\\FILE.TXT"));
  EXPECT_TRUE(FileExists(u"\\Data\\folder"));
  EXPECT_FALSE(FileExists(u"\\Data\\missing.txt"));
  EXPECT_FALSE(FileExists(u"\\Nowhere\\file.txt"));
  EXPECT_FALSE(FileExists(u""));
  EXPECT_FALSE(FileExists(nullptr));

  // The last write time in UTC.
  const std::string host = HostOf(u"\\Data\\file.txt");
  const auto stamp = std::filesystem::file_time_type::clock::from_sys(
      std::chrono::sys_days(std::chrono::year(2009) / 10 / 14) + std::chrono::hours(2) +
      std::chrono::minutes(12) + std::chrono::seconds(44));
  std::filesystem::last_write_time(host, stamp);
  SYSTEMTIME t = {};
  ASSERT_TRUE(GetFileTimeAsSystemTime(u"\\Data\\file.txt", &t));
  EXPECT_EQ(Text(t), "2009-10-14 02:12:44");
  EXPECT_FALSE(GetFileTimeAsSystemTime(u"\\Data\\missing.txt", &t));

  // The file is opened without sharing: one held open for writing cannot be read.
  HANDLE open = CreateFileW(u"\\Data\\file.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(GetFileTimeAsSystemTime(u"\\Data\\file.txt", &t));
  CloseHandle(open);
}

TEST(FileHelpers, InstallFolderPaths) {
  PutUserString(NV_REGISTRY_KEY, u"InstallPath", u"\\Storage Card\\Nimbova");
  DataPaths().Load();
  WCHAR selected[] = u"\\Storage Card\\Nimbova\\Skins\\Blue.NVC";
  std::u16string path = BuildInstallFolderPath(selected, nullptr, u"Skins");
  EXPECT_EQ(path, u"\\Storage Card\\Nimbova\\Skins");
  EXPECT_EQ(std::u16string(selected), u"\\storage card\\nimbova\\skins\\blue.nvc");

  WCHAR kept[] = u"\\Mixed\\Case";
  path = BuildInstallFolderPath(kept, u"\\Explicit\\Folder", u"Skins");
  EXPECT_EQ(path, u"\\Explicit\\Folder");
  EXPECT_EQ(std::u16string(kept), u"\\Mixed\\Case");

  path = BuildInstallFolderPath(kept, nullptr, nullptr);
  EXPECT_EQ(path, u"\\Storage Card\\Nimbova");
  EXPECT_EQ(std::u16string(kept), u"\\Mixed\\Case");
}

TEST(TextHelpers, Numbers) {
  LONG l = 7;
  EXPECT_TRUE(ParseLong(u"42abc", &l));
  EXPECT_EQ(l, 42);
  EXPECT_TRUE(ParseLong(u"  -17", &l));
  EXPECT_EQ(l, -17);
  EXPECT_FALSE(ParseLong(u"abc", &l));
  EXPECT_FALSE(ParseLong(u"", &l));
  EXPECT_FALSE(ParseLong(nullptr, &l));
  EXPECT_EQ(l, -17);

  double d = 0;
  EXPECT_TRUE(ParseDouble(u"-74.25W", &d));
  EXPECT_DOUBLE_EQ(d, -74.25);
  EXPECT_FALSE(ParseDouble(u"W74", &d));
  float f = 0;
  EXPECT_TRUE(ParseFloat(u"3.5", &f));
  EXPECT_FLOAT_EQ(f, 3.5f);
  EXPECT_FALSE(ParseFloat(u".", &f));
}

// Whether the scanner's reading of an integer wrapped: the text's digits name a number beyond a
// LONG. Wide enough for every case here.
static bool BeyondLong(const char16_t* text) {
  const std::string narrow(text, text + std::char_traits<char16_t>::length(text));
  // A 64-bit reader holds every case here or saturates beyond it.
  long long value = 0;
  if (sscanf(narrow.c_str(), "%lld", &value) != 1) return false;
  return value > INT32_MAX || value < INT32_MIN;
}

// Stored records were written for the scanner's reading of numbers, and the quick readers must
// read every text exactly as it does: the same success, the same value; but a number the scanner
// wraps or makes infinite is no number at all.
TEST(TextHelpers, NumbersReadAsTheScannerReadsThem) {
  const char16_t* const cases[] = {u"0",
                                   u"42",
                                   u"+7",
                                   u"-7",
                                   u" \t\n 12x",
                                   u"+",
                                   u"-",
                                   u" ",
                                   u"- 5",
                                   u"--5",
                                   u"0x1F",
                                   u"007",
                                   u"2147483647",
                                   u"2147483648",
                                   u"-2147483648",
                                   u"-2147483649",
                                   u"4294967297",
                                   u"99999999999999999999",
                                   u"1.5",
                                   u".5",
                                   u"5.",
                                   u".",
                                   u"-.e3",
                                   u"1e5",
                                   u"1e",
                                   u"2E-3x",
                                   u"1e400",
                                   u"-0",
                                   u"inf",
                                   u"nan",
                                   u"\u00A0 3",
                                   u"\u2003"
                                   u"8",
                                   u"\uFF11"};
  for (const char16_t* text : cases) {
    SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
    LONG scanned = 123, quick = 123;
    bool scannedOk = swscanf(text, u"%ld", &scanned) == 1;
    if (scannedOk && BeyondLong(text)) scannedOk = false, scanned = 123;
    EXPECT_EQ(ParseLong(text, &quick), scannedOk);
    EXPECT_EQ(quick, scanned);
    double scannedD = 1.25, quickD = 1.25;
    bool scannedDOk = swscanf(text, u"%lf", &scannedD) == 1;
    if (scannedDOk && std::isinf(scannedD)) scannedDOk = false, scannedD = 1.25;
    EXPECT_EQ(ParseDouble(text, &quickD), scannedDOk);
    EXPECT_EQ(std::memcmp(&quickD, &scannedD, sizeof quickD), 0) << quickD << " " << scannedD;
    float scannedF = 1.25f, quickF = 1.25f;
    bool scannedFOk = swscanf(text, u"%f", &scannedF) == 1;
    if (scannedFOk && std::isinf(scannedF)) scannedFOk = false, scannedF = 1.25f;
    EXPECT_EQ(ParseFloat(text, &quickF), scannedFOk);
    EXPECT_EQ(std::memcmp(&quickF, &scannedF, sizeof quickF), 0) << quickF << " " << scannedF;
  }
}

// The readers of one number in a longer field stop where the scanner stops (what "%n" after the
// number tells) with the same value, floats included: their quick reading rounds through a
// double, which must never round differently from the scanner's own reading of a float (halfway
// cases, the ends of a float's range, long fractions).
TEST(TextHelpers, ScannedNumbersEndWhereTheScannerEnds) {
  std::vector<std::u16string> cases = {
      u"0",          u"-0",          u" 12:3",        u"5.",          u".5:",
      u".",          u"1e5:2",       u"1e:2",         u"2E-3x",       u"+:1",
      u"16777217",   u"16777219",    u"-16777217",    u"33554435",    u"0.1",
      u"1.000000",   u"23.000000",   u"31.500000",    u"0.000001",    u"99999999999999999999",
      u"3.4028235e38", u"3.4028236e38", u"340282356779733661637539395458142568448",
      u"1e-38",      u"1.17549435e-38", u"1e-45",     u"1e-46",       u"0.0000000000000000000001",
      u"0.00000000000000000000001", u"9007199254740993", u"123456.789012", u"\u00A0 3",
      u"1.00000005960464477539062500", u"1.0000000596046448", u"1.0000000596046447"};
  // Decimals as records write them, and random digits of every length around a float's.
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 3000; ++i) {
    std::u16string t;
    if (next() % 2) t += u'-';
    const int whole = (int)(next() % 10), fraction = (int)(next() % 12);
    for (int d = 0; d < whole; ++d) t += (char16_t)(u'0' + next() / 7 % 10);
    t += u'.';
    for (int d = 0; d < fraction; ++d) t += (char16_t)(u'0' + next() / 7 % 10);
    t += u':';
    cases.push_back(t);
  }
  for (const std::u16string& c : cases) {
    const char16_t* text = c.c_str();
    SCOPED_TRACE(std::string(c.begin(), c.end()));
    float scannedF = 1.25f, quickF = 1.25f;
    int endF = -1;
    bool scannedFOk = swscanf(text, u"%f%n", &scannedF, &endF) == 1;
    if (scannedFOk && std::isinf(scannedF)) scannedFOk = false, scannedF = 1.25f;
    const size_t usedF = ScanFloat(text, &quickF);
    EXPECT_EQ(usedF, scannedFOk ? (size_t)endF : 0u);
    EXPECT_EQ(std::memcmp(&quickF, &scannedF, sizeof quickF), 0) << quickF << " " << scannedF;
    double scannedD = 1.25, quickD = 1.25;
    int endD = -1;
    bool scannedDOk = swscanf(text, u"%lf%n", &scannedD, &endD) == 1;
    if (scannedDOk && std::isinf(scannedD)) scannedDOk = false, scannedD = 1.25;
    EXPECT_EQ(ScanDouble(text, &quickD), scannedDOk ? (size_t)endD : 0u);
    EXPECT_EQ(std::memcmp(&quickD, &scannedD, sizeof quickD), 0);
    LONG scannedL = 7, quickL = 7;
    int endL = -1;
    bool scannedLOk = swscanf(text, u"%ld%n", &scannedL, &endL) == 1;
    if (scannedLOk && BeyondLong(text)) scannedLOk = false, scannedL = 7;
    EXPECT_EQ(ScanLong(text, &quickL), scannedLOk ? (size_t)endL : 0u);
    EXPECT_EQ(quickL, scannedL);
  }
}

// Values from outside (a template's page, a settings file, a hand-edited registry) may be any
// length: one too large for its type is refused, never wrapped into another value or infinity.
TEST(TextHelpers, NumbersTooLargeForTheirTypeDoNotRead) {
  struct Case {
    const char16_t* text;
    bool isLong;
    LONG asLong;
    bool isDword;
    DWORD asDword;
  } cases[] = {
      {u"2147483647", true, 2147483647, true, 2147483647u},
      {u"2147483648", false, 0, true, 2147483648u},
      {u"-2147483648", true, INT32_MIN, true, 0x80000000u},
      {u"-2147483649", false, 0, false, 0},
      {u"4294967295", false, 0, true, 4294967295u},
      {u"4294967296", false, 0, false, 0},
      {u"-1", true, -1, true, 0xFFFFFFFFu},
      {u"99999999999999999999", false, 0, false, 0},
      {u"-99999999999999999999", false, 0, false, 0},
      {u"  00000000000000000000042 ", true, 42, true, 42u},
      {u"18446744073709551658", false, 0, false, 0},  // 2^64 + 42: wraps a 64-bit reader
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    LONG l = 7;
    EXPECT_EQ(ParseLong(c.text, &l), c.isLong);
    EXPECT_EQ(l, c.isLong ? c.asLong : 7);
    LONG scanned = 7;
    EXPECT_EQ(ScanLong(c.text, &scanned) > 0, c.isLong);
    EXPECT_EQ(scanned, l);
    DWORD d = 7;
    EXPECT_EQ(ParseDword(c.text, &d), c.isDword);
    EXPECT_EQ(d, c.isDword ? c.asDword : 7u);
  }

  struct FloatCase {
    const char16_t* text;
    bool isDouble;
    bool isFloat;
  } floats[] = {
      {u"1e308", true, false},
      {u"1e309", false, false},
      {u"-1e400", false, false},
      {u"1e400", false, false},
      {u"3.4e38", true, true},
      {u"3.5e38", true, false},
      {u"-1e39", true, false},
      {u"1e-400", true, true},
      {u"1.7976931348623157e308", true, false},   // the largest double
      {u"1.7976931348623159e308", false, false},  // rounds beyond it
  };
  for (const FloatCase& c : floats) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    double d = 1.25;
    EXPECT_EQ(ParseDouble(c.text, &d), c.isDouble);
    EXPECT_TRUE(std::isfinite(d));
    if (!c.isDouble) {
      EXPECT_EQ(d, 1.25);
    }
    float f = 1.25f;
    EXPECT_EQ(ParseFloat(c.text, &f), c.isFloat);
    EXPECT_TRUE(std::isfinite(f));
    if (!c.isFloat) {
      EXPECT_EQ(f, 1.25f);
    }
  }
}

// The one reader of whole numbers tells a number beyond the range from no number, and gives the
// range's nearer end for it, so that a page with a narrower range says so as for any number too
// large: the scanner's "%d" wraps 4294967356 into 60.
TEST(TextHelpers, WholeNumbersBeyondTheirRangeAreToldNotWrapped) {
  struct Case {
    const char16_t* text;
    long long lowest, highest;
    WholeNumber outcome;
    long long value;
    size_t used;
  } cases[] = {
      {u"60", INT32_MIN, INT32_MAX, WholeNumber::kInRange, 60, 2},
      {u" +60 s", INT32_MIN, INT32_MAX, WholeNumber::kInRange, 60, 4},
      {u"4294967356", INT32_MIN, INT32_MAX, WholeNumber::kAbove, INT32_MAX, 10},
      {u"4294967297", INT32_MIN, INT32_MAX, WholeNumber::kAbove, INT32_MAX, 10},
      {u"2147483648", INT32_MIN, INT32_MAX, WholeNumber::kAbove, INT32_MAX, 10},
      {u"2147483647", INT32_MIN, INT32_MAX, WholeNumber::kInRange, INT32_MAX, 10},
      {u"-2147483649", INT32_MIN, INT32_MAX, WholeNumber::kBelow, INT32_MIN, 11},
      {u"-18446744073709551617", INT32_MIN, INT32_MAX, WholeNumber::kBelow, INT32_MIN, 21},
      {u"99999999999999999999999999", 1, 8, WholeNumber::kAbove, 8, 26},
      {u"0", 1, 8, WholeNumber::kBelow, 1, 1},
      {u"4294967295", 0, UINT32_MAX, WholeNumber::kInRange, UINT32_MAX, 10},
      {u"4294967296", 0, UINT32_MAX, WholeNumber::kAbove, UINT32_MAX, 10},
      {u"", INT32_MIN, INT32_MAX, WholeNumber::kNone, 7, 0},
      {u"-", INT32_MIN, INT32_MAX, WholeNumber::kNone, 7, 0},
      {u"sixty", INT32_MIN, INT32_MAX, WholeNumber::kNone, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    long long value = 7;
    size_t used = 99;
    EXPECT_EQ(ScanLeadingWholeNumber(c.text, c.lowest, c.highest, &value, &used), c.outcome);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(used, c.used);
  }
}

// Every reader of outside numbers names its range: a number beyond it is told, never wrapped
// into an int (4294967298 into 2) nor taken as infinity (1e400), in narrow text as in wide, and
// into a variable of any whole type.
TEST(TextHelpers, NumbersAreReadForTheirRange) {
  int small = 7;
  EXPECT_EQ(ScanWholeNumber(u"4294967298", INT_MIN, INT_MAX, &small), WholeNumber::kAbove);
  EXPECT_EQ(small, INT_MAX);
  EXPECT_EQ(ScanWholeNumber("4294967298", 0, 10, &small), WholeNumber::kAbove);
  EXPECT_EQ(small, 10);
  unsigned short word = 1;
  EXPECT_EQ(ScanWholeNumber(u"70000", 0, INT_MAX, &word), WholeNumber::kAbove) << "cut to the type";
  EXPECT_EQ(word, 65535);
  size_t used = 0;
  EXPECT_EQ(ScanLeadingWholeNumber(" -12 left", -20, 0, &small, &used), WholeNumber::kInRange);
  EXPECT_EQ(small, -12);
  EXPECT_EQ(used, 4u);

  const struct {
    const char16_t* text;
    double lowest, highest;
    NumberRead outcome;
    double value;
    size_t used;
  } reals[] = {
      {u"51.5", -90, 90, NumberRead::kInRange, 51.5, 4},
      {u" -0.25e1x", -90, 90, NumberRead::kInRange, -2.5, 8},
      {u"999", -90, 90, NumberRead::kAbove, 90, 3},
      {u"1e400", -180, 180, NumberRead::kAbove, 180, 5},
      {u"-1e400", -180, 180, NumberRead::kBelow, -180, 6},
      {u"inf", -180, 180, NumberRead::kNone, 3, 0},
      {u"nan", -180, 180, NumberRead::kNone, 3, 0},
      {u"", -180, 180, NumberRead::kNone, 3, 0},
  };
  for (const auto& c : reals) {
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    double value = 3;
    EXPECT_EQ(ScanLeadingRealNumber(c.text, c.lowest, c.highest, &value, &used), c.outcome);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(used, c.used);
  }
  float single = 0;
  EXPECT_EQ(ScanRealNumber(u"1e39", -1e300, 1e300, &single), NumberRead::kAbove) << "beyond a float";
  EXPECT_TRUE(std::isfinite(single));
  double narrow = 0;
  EXPECT_EQ(ScanRealNumber("95", -90, 90, &narrow), NumberRead::kAbove);
}

// A number given alone (a command line's word, a value of a file, a typed box) is the whole
// text or none: a number followed by anything but white space is no number, and the value
// stays, where a prefix reader took "2abc" for 2 and "0x2" or "0x20" for 0.
TEST(TextHelpers, ANumberGivenAloneIsTheWholeTextOrNone) {
  const struct {
    const char16_t* text;
    WholeNumber whole;
    NumberRead real;
    double value;
  } cases[] = {
      {u"2", WholeNumber::kInRange, NumberRead::kInRange, 2},
      {u"  -2 \t\r\n", WholeNumber::kInRange, NumberRead::kInRange, -2},
      {u"2abc", WholeNumber::kNone, NumberRead::kNone, 7},
      {u"0x2", WholeNumber::kNone, NumberRead::kNone, 7},
      {u"0x20", WholeNumber::kNone, NumberRead::kNone, 7},
      {u"1 2", WholeNumber::kNone, NumberRead::kNone, 7},
      {u"45abc", WholeNumber::kNone, NumberRead::kNone, 7},
      {u"45.5", WholeNumber::kNone, NumberRead::kInRange, 45.5},
      {u"4e1", WholeNumber::kNone, NumberRead::kInRange, 40},
      {u"1e400", WholeNumber::kNone, NumberRead::kAbove, 100},
      {u"300", WholeNumber::kAbove, NumberRead::kAbove, 100},
      {u"", WholeNumber::kNone, NumberRead::kNone, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    long long whole = 7;
    EXPECT_EQ(ScanWholeNumber(c.text, -100, 100, &whole), c.whole);
    if (c.whole == WholeNumber::kNone) {
      EXPECT_EQ(whole, 7);
    }
    double real = 7;
    EXPECT_EQ(ScanRealNumber(c.text, -100, 100, &real), c.real);
    EXPECT_EQ(real, c.value);
    const std::string narrow = nvtext::ToUtf8(c.text);
    long long narrowWhole = 7;
    EXPECT_EQ(ScanWholeNumber(narrow.c_str(), -100, 100, &narrowWhole), c.whole);
    double narrowReal = 7;
    EXPECT_EQ(ScanRealNumber(narrow.c_str(), -100, 100, &narrowReal), c.real);
  }
  DWORD stored = 5;
  EXPECT_FALSE(ParseDword(u"1abc", &stored)) << "a settings file's value";
  EXPECT_EQ(stored, 5u);
  EXPECT_TRUE(ParseDword(u"-1 ", &stored));
  EXPECT_EQ(stored, 0xFFFFFFFFu);
}

// Fixed fields and numbers laid out between words read as the scanner's "%2d" and "%d" fields,
// each within the range; the count stops at the first mismatch or number outside.
TEST(TextHelpers, LaidOutNumbersAndFixedFields) {
  long long field = 0;
  size_t used = 0;
  EXPECT_EQ(ScanDigits(u"1230Z", 2, 0, 99, &field, &used), WholeNumber::kInRange);
  EXPECT_EQ(field, 12);
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(ScanDigits(u"-1", 2, 0, 99, &field), WholeNumber::kNone) << "no sign in a field";

  const struct {
    const char16_t* text;
    const char16_t* layout;
    int count;
    int values[4];
  } cases[] = {
      {u"1212/1318", u"%2%2/%2%2", 4, {12, 12, 13, 18}},
      {u"121318", u"%2%2/%2%2", 2, {12, 13, 0, 0}},
      {u"DATE-2026-12-18", u"DATE-%-%-%", 3, {2026, 12, 18, 0}},
      {u"RADAR-4294967298", u"RADAR-%", 0, {0, 0, 0, 0}},
      {u"TIME-7: 5", u"TIME-%:%:%", 2, {7, 5, 0, 0}},
      {u"12 , 3", u"% ,%", 2, {12, 3, 0, 0}},
      {u"DAY-", u"DAY-%", 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    int v[4] = {};
    EXPECT_EQ(ScanWholeNumbers(c.text, c.layout, INT_MIN, INT_MAX, {&v[0], &v[1], &v[2], &v[3]}),
              c.count);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(v[i], c.values[i]) << i;
  }
  int a = 0, b = 0;
  EXPECT_EQ(ScanWholeNumbers("thread 3 line 12", "thread % line %", 0, 99, {&a, &b}), 2);
  EXPECT_EQ(b, 12);
  float latitude = 0, longitude = 0;
  EXPECT_EQ(ScanRealNumbers(u"51.5 1e400", u"% %", -180, 180, {&latitude, &longitude}), 1);
  EXPECT_EQ(latitude, 51.5f);
}

TEST(TextHelpers, LineBreaksAndBlanks) {
  WCHAR text[] = u"first line\r\nsecond";
  CutAtLineBreak(text);
  EXPECT_EQ(std::u16string(text), u"first line");
  WCHAR lf[] = u"one\ntwo";
  CutAtLineBreak(lf);
  EXPECT_EQ(std::u16string(lf), u"one");
  CutAtLineBreak(nullptr);

  WCHAR blanks[] = u"   \tvalue ";
  EXPECT_EQ(TrimLeadingBlanks(blanks), blanks);
  EXPECT_EQ(std::u16string(blanks), u"\tvalue ");
  WCHAR allBlank[] = u"   ";
  EXPECT_EQ(std::u16string(TrimLeadingBlanks(allBlank)), u"");
  EXPECT_EQ(TrimLeadingBlanks(nullptr), nullptr);
}

TEST(TextHelpers, NumberedNames) {
  BuildLibrary(std::u16string(kInstall) + u"\\NV_ENU.dll",
               {{47001, "Today screen"}, {46999, "Low"}});
  StartProgram();
  EXPECT_EQ(std::u16string(LocalizeNumberedName(u"47001")), u"Today screen");
  // Below 47000, without a text, or not a number: the name itself.
  const char16_t* low = u"46999";
  EXPECT_EQ(LocalizeNumberedName(low), low);
  const char16_t* missing = u"47002";
  EXPECT_EQ(LocalizeNumberedName(missing), missing);
  const char16_t* word = u"Blue";
  EXPECT_EQ(LocalizeNumberedName(word), word);
  // Beyond an int: no number, not 47001 wrapped.
  const char16_t* beyond = u"4295014297";
  EXPECT_EQ(LocalizeNumberedName(beyond), beyond);
  EXPECT_EQ(LocalizeNumberedName(nullptr), nullptr);
}

TEST(MenuHelpers, CountAndSortedInsertion) {
  HMENU menu = CreatePopupMenu();
  EXPECT_EQ(GetMenuItemCount(menu), 0);
  AppendMenuW(menu, MF_STRING, 1, u"Fixed item");
  ASSERT_TRUE(InsertMenuItemSorted(menu, MF_STRING, 10, u"beta", 1));
  ASSERT_TRUE(InsertMenuItemSorted(menu, MF_STRING, 11, u"alpha", 1));
  ASSERT_TRUE(InsertMenuItemSorted(menu, MF_STRING, 12, u"Zulu", 1));
  ASSERT_TRUE(InsertMenuItemSorted(menu, MF_STRING | MF_CHECKED, 13, u"gamma", 1));
  // Case counts: upper case sorts before lower case; the fixed first item stays first.
  EXPECT_EQ(Describe(menu), "Fixed item=1 Zulu=12 alpha=11 beta=10 gamma*=13");
  EXPECT_EQ(GetMenuItemCount(menu), 5);
  DestroyMenu(menu);
  EXPECT_EQ(GetMenuItemCount(menu), 0);
}

TEST(MenuHelpers, FolderMenuOfSkinFiles) {
  BuildLibrary(std::u16string(kInstall) + u"\\NV_ENU.dll", {{47001, "Today screen"}});
  StartProgram();
  WriteDeviceFile(kSkins + u"\\b.nvc");
  WriteDeviceFile(kSkins + u"\\a.nvc");
  WriteDeviceFile(kSkins + u"\\C.NVC");        // upper case matches
  WriteDeviceFile(kSkins + u"\\old.nvc.bak");  // the extension must be the last one
  WriteDeviceFile(kSkins + u"\\notes.txt");
  WriteDeviceFile(kSkins + u"\\layout.vnl");
  WriteDeviceFile(kSkins + u"\\47001\\Tabs.nvc");
  WriteDeviceFile(kSkins + u"\\47001\\readme.txt");
  WriteDeviceFile(kSkins + u"\\Empty\\readme.txt");  // no skins: no popup

  WCHAR selected[] = u"\\program files\\quelmor\\nimbova\\skins\\47001\\TABS.nvc";
  HMENU menu = CreatePopupMenu();
  int counter = 0, count = 0;
  const int entries = FillMenuFromFolder(menu, u"skins", u"nvc", u"vnl", selected, nullptr, nullptr,
                                         &counter, &count, -1, nullptr);
  // The folder search returns 47001, a, b, C, Empty, layout: entries are numbered in that
  // order, items sorted by their text.
  EXPECT_EQ(entries, 5);
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(Describe(menu), "C=34503 Today screen*[Tabs*=34500] a=34501 b=34502 layout=34504");
  DestroyMenu(menu);

  // The ids lead back to the paths.
  EXPECT_EQ(PathOfEntry(u"skins", u"nvc", u"vnl", 0),
            u"\\program files\\quelmor\\nimbova\\skins\\47001\\tabs.nvc");
  EXPECT_EQ(PathOfEntry(u"skins", u"nvc", u"vnl", 3),
            u"\\program files\\quelmor\\nimbova\\skins\\c.nvc");
  EXPECT_EQ(PathOfEntry(u"skins", u"nvc", u"vnl", 4),
            u"\\program files\\quelmor\\nimbova\\skins\\layout.vnl");
  EXPECT_EQ(PathOfEntry(u"skins", u"nvc", u"vnl", 5), u"");

  // A second scan numbers on, leaving the excluded sub-folder out; its items follow the
  // first scan's.
  menu = CreatePopupMenu();
  counter = 0;
  FillMenuFromFolder(menu, u"skins\\47001", u"nvc", nullptr, nullptr, nullptr, nullptr, &counter,
                     &count, -1, nullptr);
  EXPECT_EQ(count, 1);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  EXPECT_EQ(FillMenuFromFolder(menu, u"skins", u"nvc", nullptr, nullptr, nullptr, u"47001",
                               &counter, &count, -1, nullptr),
            3);
  EXPECT_EQ(counter, 4);
  EXPECT_EQ(Describe(menu), "Tabs=34500 =0 C=34503 a=34501 b=34502");
  DestroyMenu(menu);
  EXPECT_EQ(PathOfEntry(u"skins", u"nvc", nullptr, 2, u"47001"),
            u"\\program files\\quelmor\\nimbova\\skins\\c.nvc");
}

TEST(MenuHelpers, WithoutExtensionsEmptyFoldersAreEntries) {
  StartProgram();
  MakeDeviceFolder(u"\\Tree\\empty");
  WriteDeviceFile(u"\\Tree\\full\\file.txt");
  HMENU menu = CreatePopupMenu();
  int counter = 0, count = 0;
  // Files never match without extensions, so every folder without sub-folders is an entry.
  EXPECT_EQ(FillMenuFromFolder(menu, nullptr, nullptr, nullptr, nullptr, u"\\Tree", nullptr,
                               &counter, &count, -1, nullptr),
            2);
  EXPECT_EQ(Describe(menu), "empty=34500 full=34501");
  DestroyMenu(menu);
  SharedString path;
  counter = 0;
  FillMenuFromFolder(nullptr, nullptr, nullptr, nullptr, nullptr, u"\\Tree", nullptr, &counter,
                     &count, 1, &path);
  EXPECT_EQ(std::u16string(path), u"\\tree\\full");
}

TEST(MenuHelpers, IdsStopAtTheLimitWhileNumberingGoesOn) {
  StartProgram();
  WriteDeviceFile(kSkins + u"\\a.nvc");
  WriteDeviceFile(kSkins + u"\\b.nvc");
  HMENU menu = CreatePopupMenu();
  int counter = NV_FOLDER_MENU_LAST_NUMBER;
  int count = 0;
  EXPECT_EQ(FillMenuFromFolder(menu, u"skins", u"nvc", nullptr, nullptr, nullptr, nullptr, &counter,
                               &count, -1, nullptr),
            2);
  EXPECT_EQ(counter, NV_FOLDER_MENU_LAST_NUMBER + 2);
  EXPECT_EQ(Describe(menu), "a=45998");
  DestroyMenu(menu);
}

TEST(MenuHelpers, LinksBackIntoTheTreeAreNotFollowed) {
  StartProgram();
  WriteDeviceFile(kSkins + u"\\a.nvc");
  WriteDeviceFile(kSkins + u"\\sub\\b.nvc");
  WriteDeviceFile(u"\\Elsewhere\\c.nvc");
  std::filesystem::create_directory_symlink(HostOf(kSkins), HostOf(kSkins + u"\\sub\\loop"));
  std::filesystem::create_directory_symlink(HostOf(u"\\Elsewhere"), HostOf(kSkins + u"\\linked"));
  HMENU menu = CreatePopupMenu();
  int counter = 0, count = 0;
  // A link to a folder outside the walk is listed; the one back to the top is not.
  EXPECT_EQ(FillMenuFromFolder(menu, u"skins", u"nvc", nullptr, nullptr, nullptr, nullptr, &counter,
                               &count, -1, nullptr),
            3);
  EXPECT_EQ(Describe(menu), "a=34500 linked[c=34501] sub[b=34502]");
  DestroyMenu(menu);
}
