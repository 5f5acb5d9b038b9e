// Export and import of the whole configuration through settings files, the backup file's name
// and the endings that make a command line a settings or location file.
#include <gtest/gtest.h>

#include <string>

#include "core/locations/LocationList.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/Signalling.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "settings/locations/SettingsLocationList.h"
#include "settings/shell/SettingsTransfer.h"
#include "updater/engine/locations/UpdaterLocationList.h"
#include "platform/testing/testing.h"

namespace {

const bool kAsSettingsProgram =
    nvtest::SetUpEveryCase([] { SetSignallingProgram(NVProgram_Skytune); });

const WCHAR kFile[] = u"\\transfer-test.nvs";

struct Stored {
  const char16_t* key;
  const char16_t* name;
  DWORD value;
};

// One value of each kind of record, away from its default.
const Stored kValues[] = {
    {NV_REGISTRY_KEY, u"TempMaxMinLayout", 3},
    {NV_REGISTRY_KEY, u"SpeedUnits", 2},
    {NV_REGISTRY_KEY, u"GPSOptions", 2},
    {NV_REGISTRY_KEY u"\\Update", u"FailedUpdateWaitTime", 9},
    {NV_REGISTRY_KEY u"\\Notifications", u"Options", 0x10},
    {NV_CONSOLE_SETTINGS_KEY, u"AnimatedDelay", 750},
};

std::string Codes() {
  std::string codes;
  for (int n = 1; n <= 4; ++n) {
    std::u16string code;
    if (ReadSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(n).c_str(), &code))
      codes += (codes.empty() ? "" : " ") + nvtext::ToUtf8(code);
  }
  return codes;
}

void StoreTwoLocations() {
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", u"SLXX0001"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0001", u"CityName", u"Sampletown"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode2", u"SLXX0002"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0002", u"CityName", u"Otherton"));
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", 1));
}

class SettingsTransfer : public ::testing::Test {
 protected:
  void SetUp() override { InitSettingsLocationList(); }
};

}  // namespace

TEST_F(SettingsTransfer, ExportThenImportRestoresEveryOption) {
  for (const Stored& v : kValues) ASSERT_TRUE(WriteSettingDword(nullptr, v.key, v.name, v.value));
  StoreTwoLocations();
  ASSERT_TRUE(ExportSettingsToFile(kFile));
  {
    CSettingsFile file(kFile, CSettingsFile::kRead);
    std::u16string version;
    EXPECT_TRUE(file.GetString(NV_REGISTRY_KEY, u"AppVersion", &version));
  }

  // The device forgets everything, then takes the file.
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, NV_REGISTRY_KEY));
  ClearLocationData();
  ASSERT_TRUE(ImportSettingsFromFile(kFile));
  for (const Stored& v : kValues) {
    DWORD value = 0;
    EXPECT_TRUE(ReadSettingDword(nullptr, v.key, v.name, &value)) << nvtext::ToUtf8(v.name);
    EXPECT_EQ(value, v.value) << nvtext::ToUtf8(v.name);
  }
  EXPECT_EQ(Codes(), "SLXX0001 SLXX0002");
  EXPECT_EQ(GetHomeCityIndex(), 1);
  std::u16string name;
  ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0002", u"CityName", &name));
  EXPECT_EQ(name, u"Otherton");
  ClearLocationData();
}

TEST_F(SettingsTransfer, AFileThatCannotBeReadChangesNothing) {
  StoreTwoLocations();
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"SpeedUnits", 2));
  {
    CSettingsFile empty(u"\\empty.nvs", CSettingsFile::kWrite);
  }
  for (LPCWSTR path : {u"\\missing.nvs", u"\\empty.nvs"}) {
    SCOPED_TRACE(nvtext::ToUtf8(path));
    EXPECT_FALSE(ImportSettingsFromFile(path));
    EXPECT_EQ(Codes(), "SLXX0001 SLXX0002");
    DWORD units = 0;
    ASSERT_TRUE(ReadSettingDword(nullptr, NV_REGISTRY_KEY, u"SpeedUnits", &units));
    EXPECT_EQ(units, 2u);
  }
  // A file that cannot be written is reported.
  EXPECT_FALSE(ExportSettingsToFile(u"\\no such folder\\out.nvs"));
  ClearLocationData();
}

TEST(SettingsTransferNames, TheBackupFileIsNamedByTheLocalTime) {
  SYSTEMTIME t{};
  t.wYear = 2007;
  t.wMonth = 11;
  t.wDay = 5;
  t.wHour = 23;
  t.wMinute = 17;
  EXPECT_EQ(nvtext::ToUtf8(MakeBackupFileName(t)), "\\nvsettings-200711052317.original.nvs");
  ASSERT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
  EXPECT_EQ(nvtext::ToUtf8(MakeBackupFileName(t)),
            "\\My Documents\\nvsettings-200711052317.original.nvs");
  ASSERT_TRUE(RemoveDirectoryW(u"\\My Documents"));
}

TEST(SettingsTransferNames, OnlyTheLastFourCharactersMakeTheEnding) {
  const struct {
    const char16_t* path;
    bool settings;
  } cases[] = {
      {u"\\my documents\\a.nvs", true},
      {u".nvs", true},
      {u"\\a.nvs.txt", false},
      {u"\\my.nvs\\b.nvs", false},  // the first ending lies before the end
      {u"nvs", false},
      {u"\\a.nvl", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HasFileEnding(c.path, u".nvs"), c.settings) << nvtext::ToUtf8(c.path);
  EXPECT_TRUE(HasFileEnding(u"\\a.nvl", u".nvl"));
}
