// The default locations the settings program makes are those the updater makes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "platform/files/files.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "settings/locations/SettingsLocationList.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

const bool kAsSettingsProgram =
    nvtest::SetUpEveryCase([] { SetSignallingProgram(NVProgram_Skytune); });

// Every value below the key, "sub\key\Name" -> its type and bytes as text. The satellite tile's
// address carries a random cookie and is left out; time stamps count only as being there.
void Snapshot(const std::u16string& path, const std::u16string& prefix,
              std::map<std::string, std::string>* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD nameLength = 256;
    DWORD type = 0;
    BYTE data[4096];
    DWORD size = sizeof data;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
      break;
    std::string bytes(reinterpret_cast<char*>(data), size);
    if (type == REG_SZ) {
      const std::u16string text(reinterpret_cast<const char16_t*>(data), size / 2);
      if (text.find(u"cookie=") != std::u16string::npos) continue;
      bytes = nvtext::ToUtf8(text);
      // When the time zone was looked up differs by the seconds between the two runs.
      if (std::u16string(name).find(u"TimeStamp") != std::u16string::npos) bytes = "<a time>";
    }
    (*out)[nvtext::ToUtf8(prefix + name)] = std::to_string(type) + ":" + bytes;
  }
  std::vector<std::u16string> children;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    children.emplace_back(name, nameLength);
  }
  RegCloseKey(key);
  for (const std::u16string& child : children)
    Snapshot(path + u"\\" + child, prefix + child + u"\\", out);
}

// The list and the three locations' keys.
std::map<std::string, std::string> Locations() {
  std::map<std::string, std::string> values;
  for (int n = 1; n <= 4; ++n) {
    std::u16string code;
    const std::u16string name = CityCodeValueName(n);
    if (!ReadSettingString(nullptr, NV_REGISTRY_KEY, name.c_str(), &code)) continue;
    values[nvtext::ToUtf8(name)] = nvtext::ToUtf8(code);
    Snapshot(std::u16string(NV_REGISTRY_KEY u"\\") + code, code + u"\\", &values);
  }
  return values;
}

// Answers the question about a location from the network position with No (no lookup leaves
// the device).
void AnswerNo() {
  std::ofstream script(nvtest::DeviceRoot() + "/run/msgbox-script");
  script << "IDNO\nIDNO\nIDNO\n";
}

}  // namespace

TEST(DefaultLocations, TheSettingsProgramMakesWhatTheUpdaterMakes) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nvupdater.exe",
                                        u"\\program files\\quelmor\\nimbova\\nvupdater.exe"));
  AnswerNo();
  ASSERT_EQ(nvtest::RunCommand(nvtest::BuildDir() + "/bin/nvdevice run nvupdater.exe /configuredefaultlocations"), 0);
  const std::map<std::string, std::string> updater = Locations();
  ASSERT_EQ(updater.count("CityCode3"), 1u);
  EXPECT_EQ(updater.at("CityCode1"), "UKXX0085");

  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, NV_REGISTRY_KEY));
  AnswerNo();
  InitSettingsLocationList();
  LoadCityIDs(nullptr, false);
  EXPECT_EQ(GetLocationCount(), 3);
  const std::map<std::string, std::string> settings = Locations();
  for (const auto& [name, value] : updater) {
    auto found = settings.find(name);
    if (found == settings.end()) {
      ADD_FAILURE() << name << " is missing";
      continue;
    }
    EXPECT_EQ(found->second, value) << name;
  }
  for (const auto& [name, value] : settings)
    EXPECT_EQ(updater.count(name), 1u) << name << " is made only by the settings program";
  ClearLocationData();
}

// A location's own template that cannot be found keeps its source and its file as the person set
// them (its runs fail and say why); one found by its bare name in the installation's templates
// folder is taken.
TEST(SettingsLocationLoad, TemplatesThatCannotBeFoundKeepTheirSettingAndFoundOnesAreTaken) {
  const std::u16string key = NV_REGISTRY_KEY u"\\SLXX0001";
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", u"SLXX0001"));
  ASSERT_TRUE(WriteSettingString(nullptr, key.c_str(), u"CityName", u"Sampletown"));
  ASSERT_TRUE(WriteSettingDword(nullptr, key.c_str(), u"CurrentConditionsSource", 4));
  ASSERT_TRUE(WriteSettingString(nullptr, key.c_str(), u"CWFCFilename", u"\\nowhere\\gone.cwf"));
  ASSERT_TRUE(WriteSettingString(nullptr, key.c_str(), u"CWFCCityCode", u"x"));
  ASSERT_TRUE(WriteSettingDword(nullptr, key.c_str(), u"ForecastSource", 3));
  // A path from another installation: the file of that name in this one's templates folder.
  ASSERT_TRUE(WriteSettingString(nullptr, key.c_str(), u"CWFFFilename", u"\\Storage Card\\mine.cwf"));
  ASSERT_TRUE(WriteSettingString(nullptr, key.c_str(), u"CWFFCityCode", u"y"));
  for (LPCWSTR folder : {u"\\program files", u"\\program files\\quelmor",
                         u"\\program files\\quelmor\\nimbova",
                         u"\\program files\\quelmor\\nimbova\\templates"})
    CreateDirectoryW(folder, nullptr);
  {
    std::ofstream file(nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/templates/mine.cwf");
    file << "template\n";
  }

  DataPaths().Load();
  InitSettingsLocationList();
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 1);
  CWeatherForecast* location = GetLocation(0);
  ASSERT_TRUE(location);
  EXPECT_EQ(location->m_CurrentConditionsSource, 4);
  DWORD value = 0;
  EXPECT_TRUE(ReadSettingDword(nullptr, key.c_str(), u"CurrentConditionsSource", &value));
  EXPECT_EQ(value, 4u);
  std::u16string file;
  EXPECT_TRUE(ReadSettingString(nullptr, key.c_str(), u"CWFCFilename", &file));
  EXPECT_EQ(file, u"\\nowhere\\gone.cwf");
  EXPECT_EQ(location->m_ForecastSource, WEATHER_SOURCE_OWN_TEMPLATE);
  EXPECT_EQ(nvtext::ToUtf8(location->m_CustomTemplates[2].GetText()),
            "\\program files\\quelmor\\nimbova\\templates\\mine.cwf");
  ClearLocationData();
}
