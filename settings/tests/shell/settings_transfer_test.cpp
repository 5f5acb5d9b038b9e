// Export and import of the whole configuration through settings files, the backup file's name
// and the endings that make a command line a settings or location file.
#include <gtest/gtest.h>

#include <string>

#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/GPSOptions.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/Signalling.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/small_card.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "settings/locations/LocationFiles.h"
#include "settings/locations/SettingsLocationList.h"
#include "settings/records/AllOptions.h"
#include "settings/shell/SettingsTransfer.h"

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

// The size of a file, or 0 when there is none.
DWORD GetFileSizeOf(LPCWSTR path) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  return size;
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

// A card with 4 KB left: the export, and a location's file, are told as not written, why, and
// an earlier export of the name stays whole.
TEST_F(SettingsTransfer, AnExportThatDoesNotFitIsToldAndKeepsTheEarlierFile) {
  // The card's folder in the device, where the card is mounted.
  ASSERT_TRUE(CreateDirectoryW(u"\\card", nullptr));
  nvtest::SmallCard card;
  std::string why;
  if (!card.Mount(nvtest::DeviceRoot() + "/fs/card", 1024 * 1024, &why))
    GTEST_SKIP() << "no small file system can be mounted here: " << why;
  StoreTwoLocations();
  LoadAllOptions(nullptr);
  const WCHAR path[] = u"\\card\\out.nvs";
  ASSERT_TRUE(ExportSettingsToFile(path));
  const DWORD size = GetFileSizeOf(path);
  ASSERT_TRUE(card.Fill(4096));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0001", u"CityName",
                                 std::u16string(6000, u'a').c_str()));
  DWORD error = 0;
  EXPECT_FALSE(ExportSettingsToFile(path, &error));
  EXPECT_EQ(error, (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(GetFileSizeOf(path), size) << "the earlier export stays whole";
  CWeatherForecast* location = GetLocation(0);
  ASSERT_NE(location, nullptr);
  EXPECT_FALSE(ExportLocationFile(location, u"\\card\\town.nvl", &error));
  EXPECT_EQ(error, (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(GetFileAttributesW(u"\\card\\town.nvl"), INVALID_FILE_ATTRIBUTES);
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
  // Backups of the same minute each get a name of their own.
  for (const char* taken : {"", "-2"}) {
    const std::u16string name = u"\\My Documents\\nvsettings-200711052317" + nvtext::FromUtf8(taken) + u".original.nvs";
    FILE* file = _wfopen(name.c_str(), u"w");
    ASSERT_TRUE(file);
    fclose(file);
  }
  EXPECT_EQ(nvtext::ToUtf8(MakeBackupFileName(t)), "\\My Documents\\nvsettings-200711052317-3.original.nvs");
  for (const char16_t* name : {u"\\My Documents\\nvsettings-200711052317.original.nvs",
                               u"\\My Documents\\nvsettings-200711052317-2.original.nvs"})
    ASSERT_TRUE(DeleteFileW(name));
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

namespace {

// A location with two stations (the second chosen) and view settings, stored in the registry.
void StoreLocationWithStations(int index, LPCWSTR code) {
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(index + 1).c_str(), code));
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
  ASSERT_TRUE(WriteSettingString(nullptr, key.c_str(), u"CityName", u"Graz"));
  ASSERT_TRUE(WriteSettingDword(nullptr, key.c_str(), u"ICAOStations", 2));
  ASSERT_TRUE(WriteSettingString(nullptr, key.c_str(), u"ICAOStation", u"LOWG|Graz|47.0|-15.4|340"));
  ASSERT_TRUE(WriteSettingString(nullptr, key.c_str(), u"ICAOStation1", u"LOXZ|Zeltweg|47.2|-14.7|680"));
  ASSERT_TRUE(WriteSettingDword(nullptr, key.c_str(), u"ActiveICAOStation", 1));
  ASSERT_TRUE(WriteSettingDword(nullptr, key.c_str(), u"SLViewSettings", 0x15));
}

DWORD StoredDword(LPCWSTR code, LPCWSTR name) {
  DWORD value = 0xDEAD;
  (void)ReadSettingDword(nullptr, (std::u16string(NV_REGISTRY_KEY u"\\") + code).c_str(), name, &value);
  return value;
}

}  // namespace

// The station a location takes its conditions from and how its views are set travel with it,
// through a settings file and through a location file.
TEST_F(SettingsTransfer, ExportAndImportKeepTheChosenStationAndTheViewSettings) {
  ASSERT_NO_FATAL_FAILURE(StoreLocationWithStations(0, u"AUXX0011"));
  ASSERT_TRUE(ExportSettingsToFile(kFile));
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, NV_REGISTRY_KEY));
  ClearLocationData();
  ASSERT_TRUE(ImportSettingsFromFile(kFile));
  EXPECT_EQ(StoredDword(u"AUXX0011", u"ActiveICAOStation"), 1u);
  EXPECT_EQ(StoredDword(u"AUXX0011", u"SLViewSettings"), 0x15u);

  // A location file, imported on a device that has another location.
  CWeatherForecast* graz = GetLocation(0);
  ASSERT_NE(graz, nullptr);
  ASSERT_TRUE(ExportLocationFile(graz, u"\\graz.nvl"));
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, NV_REGISTRY_KEY));
  ClearLocationData();
  StoreTwoLocations();
  std::u16string listed;
  ASSERT_EQ(ImportLocation(u"\\graz.nvl", &listed), LocationImportResult::kAdded);
  EXPECT_EQ(Codes(), "SLXX0001 SLXX0002 AUXX0011");
  EXPECT_EQ(StoredDword(u"AUXX0011", u"ActiveICAOStation"), 1u);
  EXPECT_EQ(StoredDword(u"AUXX0011", u"SLViewSettings"), 0x15u);
  ClearLocationData();
}

// A file written before these values were carried still imports, with the defaults.
TEST_F(SettingsTransfer, AnOlderFileWithoutTheChosenStationStillImports) {
  {
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"CityCode1", u"AUXX0011"));
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY u"\\AUXX0011", u"CityName", u"Graz"));
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY u"\\AUXX0011", u"ICAOStations", u"1"));
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY u"\\AUXX0011", u"ICAOStation", u"LOWG|Graz|47.0|-15.4|340"));
  }
  ASSERT_TRUE(ImportSettingsFromFile(kFile));
  EXPECT_EQ(Codes(), "AUXX0011");
  EXPECT_EQ(StoredDword(u"AUXX0011", u"ActiveICAOStation"), 0u);
  EXPECT_EQ(StoredDword(u"AUXX0011", u"SLViewSettings"), 0u);
  ClearLocationData();
}

// A location file for a code the list holds already adds nothing, says which location has it,
// and leaves the listed location (its key shares the code) as it was.
TEST_F(SettingsTransfer, ALocationFileForACodeAlreadyListedIsRefused) {
  StoreTwoLocations();
  LoadAllOptions(nullptr);
  CWeatherForecast* other = GetLocation(1);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(ExportLocationFile(other, u"\\otherton.nvl"));
  std::u16string listed;
  EXPECT_EQ(ImportLocation(u"\\otherton.nvl", &listed), LocationImportResult::kAlreadyListed);
  EXPECT_NE(listed.find(u"Otherton"), std::u16string::npos) << nvtext::ToUtf8(listed);
  EXPECT_NE(listed.find(u"SLXX0002"), std::u16string::npos) << nvtext::ToUtf8(listed);
  EXPECT_EQ(Codes(), "SLXX0001 SLXX0002");
  EXPECT_EQ(GetLocationCount(), 2);
  std::u16string name;
  ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0002", u"CityName", &name));
  EXPECT_EQ(name, u"Otherton");
  // A file without a location adds nothing and says it holds no code.
  {
    CSettingsFile empty(u"\\empty.nvl", CSettingsFile::kWrite);
    ASSERT_TRUE(empty.SetString(NV_REGISTRY_KEY, u"Other", u"1"));
  }
  EXPECT_EQ(ImportLocation(u"\\empty.nvl", &listed), LocationImportResult::kNoUsableCode);
  EXPECT_EQ(Codes(), "SLXX0001 SLXX0002");
  ClearLocationData();
}

// A port chosen on the general page is kept by the program for its end; an export before then
// still carries it.
TEST_F(SettingsTransfer, AnExportCarriesAGpsPortNotYetStored) {
  StoreTwoLocations();
  LoadAllOptions(nullptr);
  GPSOptions().m_GPSOptions |= 0x2;
  GPSOptions().SetCommsPort(u"COM3:");
  ASSERT_TRUE(ExportSettingsToFile(kFile));
  CSettingsFile file(kFile, CSettingsFile::kRead);
  std::u16string port;
  ASSERT_TRUE(file.GetString(NV_REGISTRY_KEY, u"GPSCommsPort", &port));
  EXPECT_EQ(port, u"COM3:");
  ClearLocationData();
}
