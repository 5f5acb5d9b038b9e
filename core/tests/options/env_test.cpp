// The program environment: the installation folders read from the registry with their
// defaults, the configured language id, and the version text.
#include <gtest/gtest.h>

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/tests/support/environment_testutil.h"
#include "platform/text/wtext.h"

using namespace envtest;

namespace {

const char16_t kKey[] = NV_REGISTRY_KEY;

std::u16string S(const SharedString& s) { return std::u16string(s.GetText()); }

}  // namespace

TEST(DataPaths, DefaultsWithoutValues) {
  CDataPaths paths;
  paths.Load();
  EXPECT_EQ(S(paths.m_InstallPath), u"\\program files\\quelmor\\nimbova");
  EXPECT_EQ(S(paths.m_InstallMainMemoryPath), u"\\program files\\quelmor\\nimbova");
  EXPECT_EQ(S(paths.m_IconPath), u"\\program files\\quelmor\\nimbova\\bmp");
  EXPECT_EQ(S(paths.m_CachePath), u"\\program files\\quelmor\\nimbova\\cache");
  EXPECT_EQ(S(paths.m_DataPath), u"\\program files\\quelmor\\nimbova\\citycodes");
}

TEST(DataPaths, StoredValuesAndDefaultsFollowingInstallPath) {
  PutUserString(kKey, u"InstallPath", u"\\Storage Card\\Nimbova");
  PutUserString(kKey, u"CachePath", u"\\Temp\\cache");
  CDataPaths paths;
  paths.Load();
  EXPECT_EQ(S(paths.m_InstallPath), u"\\Storage Card\\Nimbova");
  EXPECT_EQ(S(paths.m_InstallMainMemoryPath), u"\\program files\\quelmor\\nimbova");
  EXPECT_EQ(S(paths.m_IconPath), u"\\Storage Card\\Nimbova\\bmp");
  EXPECT_EQ(S(paths.m_CachePath), u"\\Temp\\cache");
  EXPECT_EQ(S(paths.m_DataPath), u"\\Storage Card\\Nimbova\\citycodes");

  // A second load replaces what the first read.
  PutUserString(kKey, u"CachePath", u"\\Other");
  paths.Load();
  EXPECT_EQ(S(paths.m_CachePath), u"\\Other");
}

TEST(DataPaths, StoredDataPathIsCheckedForThePlaceArchive) {
  struct Case {
    const char16_t* stored;
    const char16_t* archiveFolder;  // where locations.spd lies, or null
    const char16_t* expected;
  } cases[] = {
      // Two trailing backslashes both go when the folder holds the archive.
      {u"\\My Data\\places\\\\", u"\\My Data\\places", u"\\My Data\\places"},
      // Ten characters or fewer keep their backslash.
      {u"\\shortdir\\", u"\\shortdir", u"\\shortdir\\"},
      // No archive: the default folder.
      {u"\\My Data\\empty", nullptr, u"\\program files\\quelmor\\nimbova\\citycodes"},
  };
  for (const Case& c : cases) {
    if (c.archiveFolder) WriteDeviceFile(std::u16string(c.archiveFolder) + u"\\locations.spd");
    PutUserString(kKey, u"DataPath", c.stored);
    CDataPaths paths;
    paths.Load();
    EXPECT_EQ(S(paths.m_DataPath), c.expected) << nvtext::ToUtf8(c.stored);
  }

  // The connection stub and the about program take the stored value as it stands.
  PutUserString(kKey, u"DataPath", u"\\My Data\\empty\\\\");
  CDataPaths stub;
  stub.Load(CDataPaths::kTakeDataPathAsStored);
  EXPECT_EQ(S(stub.m_DataPath), u"\\My Data\\empty\\\\");
}

TEST(LanguageId, ConfiguredValueElseTheUsersLocale) {
  SetDeviceLocale(0x040C);
  EXPECT_EQ(LoadLanguageId(), 0x040Cu);
  EXPECT_EQ(GetLanguageId(), 0x040Cu);
  PutUserDword(kKey, u"LocaleFilename", 0x0407);
  EXPECT_EQ(LoadLanguageId(), 0x0407u);
  EXPECT_EQ(GetLanguageId(), 0x0407u);
}

TEST(VersionText, WritesOnlyIntoBuffersAbove200Characters) {
  WCHAR buffer[300];
  for (WCHAR& c : buffer) c = u'#';
  FormatVersionText(nullptr, buffer, 200);
  EXPECT_EQ(buffer[0], u'#');
  FormatVersionText(nullptr, nullptr, 300);

  FormatVersionText(nullptr, buffer, 201);
  const std::u16string text(buffer);
  EXPECT_EQ(text.rfind(u"Nimbova 2.3.1 RC 3 (4759) ", 0), 0u) << nvtext::ToUtf8(text);
}

// The build moment in the user's locale's default time and short date formats, as ICU formats
// it for each of the suite's main locales.
TEST(VersionText, BuildMomentInTheUsersLocale) {
  struct Case {
    DWORD lcid;
    const char* locale;
  } cases[] = {{0x0409, "en_US"}, {0x0809, "en_GB"}, {0x0407, "de_DE"}, {0x040C, "fr_FR"}};
  for (const Case& c : cases) {
    SetDeviceLocale(c.lcid);
    WCHAR buffer[300];
    FormatVersionText(nullptr, buffer, 300);

    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(c.locale);
    std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
    icu::GregorianCalendar calendar(*utc, locale, status);
    calendar.clear();
    calendar.set(2009, 9, 14, 2, 12, 44);
    const UDate moment = calendar.getTime(status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::unique_ptr<icu::DateFormat> time(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    std::unique_ptr<icu::DateFormat> date(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    time->setTimeZone(*utc);
    date->setTimeZone(*utc);
    icu::UnicodeString timeText, dateText;
    time->format(moment, timeText);
    date->format(moment, dateText);
    const std::u16string expected =
        PlainSpaces(u"Nimbova 2.3.1 RC 3 (4759) " +
                    std::u16string(timeText.getBuffer(), (size_t)timeText.length()) + u" " +
                    std::u16string(dateText.getBuffer(), (size_t)dateText.length()));
    EXPECT_EQ(std::u16string(buffer), expected) << c.locale;
  }
}
