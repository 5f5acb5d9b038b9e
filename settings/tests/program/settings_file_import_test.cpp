// Files a person may be sent, imported by Skytune started with the file on its command line (as
// the device's file association starts it): only a settings file replaces the configuration,
// whatever editor last saved it, and only once the settings it replaces were copied whole (a
// start that imports nothing fails); what an export wrote reads back the same; a file's map counts,
// console values and alignment are taken as the program's own records allow; and a location
// file is announced as the one location it adds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/options/NVUpdateOptions.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "core/registry/UpdateKeys.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "core/text/TextHelpers.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/small_card.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 20000;
const std::u16string kKey = NV_REGISTRY_KEY;

void PutFile(LPCWSTR path, const std::string& bytes) {
  std::FILE* stream = _wfopen(path, u"wb");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
  std::fclose(stream);
}

std::string Text(const std::u16string& key, LPCWSTR name) {
  std::u16string text;
  return ReadSettingString(nullptr, key.c_str(), name, &text) ? nvtext::ToUtf8(text) : "<none>";
}

DWORD Dword(const std::u16string& key, LPCWSTR name) {
  DWORD value = 0xDEADBEEF;
  return ReadSettingDword(nullptr, key.c_str(), name, &value) ? value : 0xDEADBEEF;
}

bool KeyExists(const std::u16string& key) {
  return CRegKeyReader::KeyExists(nullptr, key.c_str());
}

// UTF-16 little-endian with its byte-order mark, as a desktop editor saves "Unicode".
std::string Utf16WithMark(const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : nvtext::FromUtf8(utf8)) {
    bytes += (char)(c & 0xFF);
    bytes += (char)(c >> 8);
  }
  return bytes;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// A settings file as export writes it: one location, London, with two maps.
const std::string kLondonFile =
    "[SOFTWARE\\QUELMOR\\NIMBOVA]\n"
    "APPVERSION=2.3.1\n"
    "CITYCODE1=UKXX0085\n"
    "LASTUPDATETIMEALIGNMENT=5\n"
    "TEMPERATUREUNITS=2\n"
    "[SOFTWARE\\QUELMOR\\NIMBOVA\\SKYLOOM]\n"
    "HOMECITY=0\n"
    "[SOFTWARE\\QUELMOR\\NIMBOVA\\UKXX0085]\n"
    "AUTOUPDATE=1\n"
    "CITYNAME=London\n"
    "LATITUDE=51.500000\n"
    "LONGITUDE=0.120000\n"
    "NUMBEROFMAPS=2\n"
    "[SOFTWARE\\QUELMOR\\NIMBOVA\\UKXX0085\\MAP0]\n"
    "ENABLE=1\n"
    "RADARIMAGEURL=https://maps.example/one.png\n"
    "[SOFTWARE\\QUELMOR\\NIMBOVA\\UKXX0085\\MAP1]\n"
    "ENABLE=1\n"
    "RADARIMAGEURL=https://maps.example/two.png\n";

// A location file: Graz under the stand-in code, with two airports.
const std::string kGrazFile =
    "[SOFTWARE\\QUELMOR\\NIMBOVA]\n"
    "CITYCODE10000=XXXX0000\n"
    "XXXX0000=AUXX0011\n"
    "[SOFTWARE\\QUELMOR\\NIMBOVA\\XXXX0000]\n"
    "ACTIVEICAOSTATION=1\n"
    "AUTOUPDATE=1\n"
    "CITYNAME=Graz\n"
    "ICAOSTATION=LOWG|Graz|47.0|-15.4|340\n"
    "ICAOSTATION1=LOXZ|Zeltweg|47.2|-14.7|680\n"
    "ICAOSTATIONS=2\n"
    "SLVIEWSETTINGS=21\n";

class SettingsFileImport : public ::testing::Test {
 protected:
  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    // A device of five locations, in Fahrenheit, with console values away from their defaults.
    for (int n = 1; n <= 5; ++n) {
      const std::u16string code = u"SLXX000" + nvtext::FromUtf8(std::to_string(n));
      ASSERT_TRUE(WriteSettingString(nullptr, kKey.c_str(), (u"CityCode" + nvtext::FromUtf8(std::to_string(n))).c_str(),
                                     code.c_str()));
      ASSERT_TRUE(WriteSettingString(nullptr, (kKey + u"\\" + code).c_str(), u"CityName", u"Sampletown"));
    }
    ASSERT_TRUE(WriteSettingDword(nullptr, kKey.c_str(), u"TemperatureUnits", 1));
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_CONSOLE_SETTINGS_KEY, u"SLSelectedIcons", 3));
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_CONSOLE_SETTINGS_KEY, u"AnimatedDelay", 750));
  }

  void TearDown() override { nvtest::EndStartedProgram(program_, kGuardMs); }

  // Skytune with the command line, answered as it asks (headless: OK), until it ends.
  DWORD Run(const std::u16string& commandLine) {
    std::remove((nvtest::DeviceRoot() + "/run/msgbox.log").c_str());
    std::u16string line = commandLine;
    EXPECT_TRUE(CreateProcessW(kProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                               &program_));
    const DWORD code = ExitCodeOnceEnded(program_, kGuardMs);
    Forget();
    return code;
  }

  // The program ended (or made to end) and its handles closed, ready for the next start.
  void Forget() {
    nvtest::EndStartedProgram(program_, kGuardMs);
    program_ = {};
  }

  PROCESS_INFORMATION program_{};
};

}  // namespace

// A text that merely begins with a section line is no settings file: it is refused with a
// message that says so, the start fails, and the five locations and the units stay.
TEST_F(SettingsFileImport, AFileWithoutTheProductSectionIsRefused) {
  const std::string files[] = {"[foo]\na=b\n", "[SOFTWARE\\QUELMOR\\NIMBOVA\\UPDATE]\nEXPIREIMAGES=1\n"};
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes);
    PutFile(u"\\sent.nvs", bytes);
    EXPECT_EQ(Run(u"\\sent.nvs"), 1u);
    EXPECT_EQ(Text(kKey, u"CityCode5"), "SLXX0005");
    EXPECT_EQ(Dword(kKey, u"TemperatureUnits"), 1u);
    EXPECT_EQ(Dword(kKey + u"\\Update", u"ExpireImages"), 0xDEADBEEFu);
    EXPECT_NE(MessageLog().find("is not a settings file"), std::string::npos) << MessageLog();
    EXPECT_EQ(MessageLog().find("current settings were saved"), std::string::npos)
        << "no copy is made of settings that stay";
    EXPECT_EQ(MessageLog().find("will be replaced"), std::string::npos)
        << "nobody is asked to replace settings by a file that is none";
  }
}

// Asked whether to replace the settings, the person says Cancel: nothing is imported or copied,
// and the start fails as every start that imports nothing.
TEST_F(SettingsFileImport, AnImportAnsweredCancelChangesNothingAndFails) {
  PutFile(u"\\london.nvs", kLondonFile);
  std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script") << "IDCANCEL\n";
  EXPECT_EQ(Run(u"\\london.nvs"), 1u);
  EXPECT_NE(MessageLog().find("Nothing was imported."), std::string::npos) << MessageLog();
  EXPECT_EQ(MessageLog().find("current settings were saved"), std::string::npos) << MessageLog();
  EXPECT_EQ(Text(kKey, u"CityCode1"), "SLXX0001");
  EXPECT_EQ(Dword(kKey, u"TemperatureUnits"), 1u);
}

namespace {

// The files of a folder, the card's own filler left out.
std::vector<std::string> FilesIn(const std::u16string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + u"\\*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = nvtext::ToUtf8(found.cFileName);
    if (name != ".filler") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

}  // namespace

// "My Documents" is a card with 4 KB left, too little for the copy of the five locations'
// settings that an import makes first: the import changes nothing and says why, the start fails,
// and no part of a copy is left on the card. With room again the same import goes through, its
// copy whole.
TEST_F(SettingsFileImport, AnImportWhoseCopyDoesNotFitChangesNothing) {
  nvtest::SmallCard card;
  std::string why;
  if (!card.Mount(nvtest::DeviceRoot() + "/fs/My Documents", 1024 * 1024, &why))
    GTEST_SKIP() << "no small file system can be mounted here: " << why;
  ASSERT_TRUE(card.Fill(4096));
  PutFile(u"\\london.nvs", kLondonFile);
  EXPECT_EQ(Run(u"\\london.nvs"), 1u);
  const std::string boxes = MessageLog();
  EXPECT_NE(
      boxes.find("The settings could not be saved first: the card is full. Nothing was imported."),
      std::string::npos)
      << boxes;
  EXPECT_EQ(boxes.find("current settings were saved"), std::string::npos) << boxes;
  EXPECT_EQ(boxes.find("The settings were imported"), std::string::npos) << boxes;
  EXPECT_EQ(Text(kKey, u"CityCode1"), "SLXX0001");
  EXPECT_EQ(Text(kKey, u"CityCode5"), "SLXX0005");
  EXPECT_EQ(Dword(kKey, u"TemperatureUnits"), 1u);
  EXPECT_TRUE(FilesIn(u"\\My Documents").empty()) << FilesIn(u"\\My Documents")[0];

  ASSERT_TRUE(card.Unfill());
  EXPECT_EQ(Run(u"\\london.nvs"), 0u);
  EXPECT_EQ(Text(kKey, u"CityCode1"), "UKXX0085");
  const std::vector<std::string> copies = FilesIn(u"\\My Documents");
  ASSERT_EQ(copies.size(), 1u);
  std::ifstream in(nvtest::DeviceRoot() + "/fs/My Documents/" + copies[0]);
  const std::string copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(copy.size(), 4096u) << "a copy that would have fitted proves nothing";
  EXPECT_NE(copy.find("CITYCODE5=SLXX0005\n"), std::string::npos);
  EXPECT_NE(copy.find("[SOFTWARE\\QUELMOR\\NIMBOVA\\SLXX0005]\n"), std::string::npos);
}

// The same settings file as other editors save it reads as the same file.
TEST_F(SettingsFileImport, LineEndsByteOrderMarksAndBlanksReadAsTheSameFile) {
  const struct {
    const char* editor;
    std::string bytes;
  } cases[] = {
      {"line feeds", kLondonFile},
      {"CR only", Replace(kLondonFile, "\n", "\r")},
      {"CR LF", Replace(kLondonFile, "\n", "\r\n")},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + kLondonFile},
      {"UTF-16 with its mark", Utf16WithMark(Replace(kLondonFile, "\n", "\r\n"))},
      {"a blank after each section line", Replace(kLondonFile, "]\n", "] \n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.editor);
    ASSERT_TRUE(WriteSettingDword(nullptr, kKey.c_str(), u"TemperatureUnits", 1));
    PutFile(u"\\london.nvs", c.bytes);
    EXPECT_EQ(Run(u"\\london.nvs"), 0u);
    EXPECT_EQ(Dword(kKey, u"TemperatureUnits"), 2u);
    EXPECT_EQ(Text(kKey, u"CityCode1"), "UKXX0085");
    EXPECT_EQ(Text(kKey, u"CityCode2"), "<none>");
    EXPECT_EQ(Text(kKey + u"\\UKXX0085", u"CityName"), "London");
    EXPECT_EQ(Text(kKey + u"\\UKXX0085", u"Latitude").substr(0, 4), "51.5");
    EXPECT_EQ(Text(kKey + u"\\UKXX0085\\Map1", u"RadarImageURL"), "https://maps.example/two.png");
  }
}

// A file of some options alone changes those and leaves the location list as stored: no list
// reset to the default locations (a renamed one named back, a removed one back, its choices
// reset), no question about the network address, the home location where it was.
TEST_F(SettingsFileImport, AFileOfOptionsAloneLeavesTheLocationListAsStored) {
  ASSERT_TRUE(WriteSettingString(nullptr, (kKey + u"\\SLXX0002").c_str(), u"CityName", u"My Place"));
  ASSERT_TRUE(WriteSettingString(nullptr, (kKey + u"\\SLXX0003").c_str(), u"AutoUpdate", u"0"));
  ASSERT_TRUE(WriteSettingDword(nullptr, kKey.c_str(), u"HomeCity", 3));
  PutFile(u"\\options.nvs", "[SOFTWARE\\QUELMOR\\NIMBOVA]\nMETRIC=1\nTEMPERATUREUNITS=2\n");
  EXPECT_EQ(Run(u"\\options.nvs"), 0u);
  EXPECT_EQ(MessageLog().find("network address"), std::string::npos) << MessageLog();
  EXPECT_EQ(Dword(kKey, u"TemperatureUnits"), 2u) << "the file's option is taken";
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(Text(kKey, (u"CityCode" + nvtext::FromUtf8(std::to_string(n))).c_str()),
              "SLXX000" + std::to_string(n));
  EXPECT_EQ(Text(kKey, u"CityCode6"), "<none>");
  EXPECT_EQ(Text(kKey + u"\\SLXX0002", u"CityName"), "My Place");
  EXPECT_EQ(Text(kKey + u"\\SLXX0003", u"AutoUpdate"), "0");
  EXPECT_EQ(Dword(kKey, u"HomeCity"), 3u);
}

// A list is taken whole or not at all: one longer than a list can be (it was cut to 200 without
// a word) is refused with its count, and one with a location without a name (which the list page
// then removed with its key) with that location's code. Nothing changes, and the start fails.
TEST_F(SettingsFileImport, AListNoListCanShowIsRefusedWithItsCountOrCode) {
  std::string longList = "[SOFTWARE\\QUELMOR\\NIMBOVA]\nTEMPERATUREUNITS=2\n";
  std::string places;
  for (int n = 1; n <= 205; ++n) {
    const std::string code = "CAXX" + std::to_string(1000 + n);
    longList += "CITYCODE" + std::to_string(n) + "=" + code + "\n";
    places += "[SOFTWARE\\QUELMOR\\NIMBOVA\\" + code + "]\nCITYNAME=Place " + std::to_string(n) + "\n";
  }
  const std::string unnamed =
      "[SOFTWARE\\QUELMOR\\NIMBOVA]\nTEMPERATUREUNITS=2\nCITYCODE1=CAXX0001\nCITYCODE2=CAXX0002\n"
      "[SOFTWARE\\QUELMOR\\NIMBOVA\\CAXX0001]\nCITYNAME=Coldplace\n"
      "[SOFTWARE\\QUELMOR\\NIMBOVA\\CAXX0002]\nCITYNAME=\nLATITUDE=50.000000\n";
  const struct {
    std::string file;
    const char* told;
  } cases[] = {
      {longList + places, "lists 205 locations, and a list holds at most 200. Nothing was changed."},
      {unnamed, "lists the location CAXX0002 without a name. Nothing was changed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    PutFile(u"\\list.nvs", c.file);
    EXPECT_EQ(Run(u"\\list.nvs"), 1u);
    EXPECT_NE(MessageLog().find(c.told), std::string::npos) << MessageLog();
    EXPECT_EQ(Text(kKey, u"CityCode1"), "SLXX0001");
    EXPECT_EQ(Text(kKey, u"CityCode5"), "SLXX0005");
    EXPECT_EQ(Text(kKey, u"CityCode6"), "<none>");
    EXPECT_EQ(Dword(kKey, u"TemperatureUnits"), 1u);
    EXPECT_FALSE(KeyExists(kKey + u"\\CAXX0001"));
  }
}

// The file's values as the records allow them: an alignment the list does not offer is kept (it
// aligns left), console values the file lacks stay as stored, and a stated map count is
// trusted only as far as the maps are there.
TEST_F(SettingsFileImport, ValuesAreTakenAsTheRecordsAllow) {
  const struct {
    const char* stated;
    int maps;  // the file's maps taken
  } counts[] = {{"2147483647", 2}, {"-5", 2}, {"1", 1}};
  const char* const urls[] = {"https://maps.example/one.png", "https://maps.example/two.png"};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.stated);
    PutFile(u"\\london.nvs", Replace(kLondonFile, "NUMBEROFMAPS=2", std::string("NUMBEROFMAPS=") + c.stated));
    EXPECT_EQ(Run(u"\\london.nvs"), 0u);
    const std::u16string location = kKey + u"\\UKXX0085";
    auto map = [&](int n) { return location + u"\\Map" + nvtext::FromUtf8(std::to_string(n)); };
    int stored = 0;
    (void)ScanWholeNumber(Text(location, u"NumberOfMaps").c_str(), 0, INT_MAX, &stored);
    // The program may add the world map of the home location after the file's.
    EXPECT_GE(stored, c.maps);
    EXPECT_LE(stored, c.maps + 1);
    for (int n = 0; n < c.maps; ++n) EXPECT_EQ(Text(map(n), u"RadarImageURL"), urls[n]) << n;
    for (int n = 0; n < stored; ++n) EXPECT_NE(Text(map(n), u"RadarImageURL"), "<none>") << "no blank map: " << n;
    EXPECT_FALSE(KeyExists(map(stored)));
    if (c.maps == 1) {
      EXPECT_NE(Text(map(1), u"RadarImageURL"), urls[1]) << "the stated count is trusted";
    }
  }
  EXPECT_EQ(Dword(kKey, u"LastUpdateTimeAlignment"), 5u);
  EXPECT_EQ(Dword(NV_CONSOLE_SETTINGS_KEY, u"SLSelectedIcons"), 3u);
  EXPECT_EQ(Dword(NV_CONSOLE_SETTINGS_KEY, u"AnimatedDelay"), 750u);
}

// A file of one value changes that value alone: every other option stays as stored, however far
// from its default (the update kinds, the item's line and skin, the console's view bits and
// icons, the units), and a name no record knows changes nothing at all.
TEST_F(SettingsFileImport, AFileOfOneValueChangesThatValueAlone) {
  constexpr DWORD kUpdateType = NV_UPDATE_TYPE_DEFAULT & ~NV_UPDATE_IMAGES_AUTO_OTHER;
  constexpr DWORD kViewSettings = 0x11D5000Au;
  const struct {
    const char16_t* key;
    LPCWSTR name;
    DWORD stored;
  } others[] = {
      {NV_UPDATE_KEY, u"UpdateType", kUpdateType},
      {NV_REGISTRY_KEY, u"DisplayLastUpdateTime", 1},
      {NV_REGISTRY_KEY, u"TemperatureUnits", 1},
      {NV_CONSOLE_SETTINGS_KEY, u"SLViewSettings", kViewSettings},
      {NV_CONSOLE_SETTINGS_KEY, u"SLSelectedIcons", 3},
      {NV_CONSOLE_SETTINGS_KEY, u"AnimatedDelay", 750},
  };
  const std::string product = "[SOFTWARE\\QUELMOR\\NIMBOVA]\nAPPVERSION=2.3.1\n";
  const struct {
    std::string file;
    const char16_t* key;  // the value the file changes (none: null)
    LPCWSTR name;
    DWORD value;
  } cases[] = {
      {"[SOFTWARE\\QUELMOR\\NIMBOVA]\nMETRIC=1\n", nullptr, u"", 0},
      {product + "TEMPERATUREUNITS=2\n", NV_REGISTRY_KEY, u"TemperatureUnits", 2},
      {product + "[SOFTWARE\\QUELMOR\\NIMBOVA\\SKYLOOM]\nANIMATEDDELAY=900\n",
       NV_CONSOLE_SETTINGS_KEY, u"AnimatedDelay", 900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const auto& other : others)
      ASSERT_TRUE(WriteSettingDword(nullptr, other.key, other.name, other.stored));
    ASSERT_TRUE(WriteSettingString(nullptr, kKey.c_str(), u"SkinFilename", u"Slate.xml"));
    PutFile(u"\\one.nvs", c.file);
    EXPECT_EQ(Run(u"\\one.nvs"), 0u) << MessageLog();
    for (const auto& other : others) {
      const bool changed =
          c.key && std::u16string(c.key) == other.key && std::u16string(c.name) == other.name;
      EXPECT_EQ(Dword(other.key, other.name), changed ? c.value : other.stored)
          << nvtext::ToUtf8(other.name);
    }
    EXPECT_EQ(Text(kKey, u"SkinFilename"), "Slate.xml");
    EXPECT_EQ(Text(kKey, u"CityCode5"), "SLXX0005");
  }
}

// A running program hears of an import once, whatever the import stored (options and a whole
// location list, or one location added), once the import is kept.
TEST_F(SettingsFileImport, AnImportIsToldOnce) {
  RegisterWindowMessages();
  const struct {
    LPCWSTR path;
    const std::string& bytes;
    LPCWSTR code;  // the value that shows the import was kept
    const char* stored;
  } cases[] = {
      {u"\\london.nvs", kLondonFile, u"CityCode1", "UKXX0085"},
      {u"\\graz.nvl", kGrazFile, u"CityCode2", "AUXX0011"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.path));
    sigtest::Receiver receiver;
    PutFile(c.path, c.bytes);
    EXPECT_EQ(Run(c.path), 0u) << MessageLog();
    EXPECT_EQ(Text(kKey, c.code), c.stored);
    // Posted after every notice: once it arrives, every notice sent before it has too.
    PostMessageW(receiver.Window(), WM_APP, 0, 0);
    ASSERT_TRUE(receiver.WaitFor(WM_APP));
    EXPECT_EQ(receiver.Of(m_NV_Msg_OptionsChanged).size(), 1u);
  }
}

// A name holding line breaks goes out through the menu's export and comes back whole: it makes
// no section of its own in the file, and the location keeps its position.
TEST_F(SettingsFileImport, ATextWithLineBreaksExportsAndImportsWhole) {
  const std::u16string name = u"London\n[SOFTWARE\\QUELMOR\\NIMBOVA\\UPDATE]\nEXPIREIMAGES=1";
  ASSERT_TRUE(WriteSettingString(nullptr, (kKey + u"\\SLXX0001").c_str(), u"CityName", name.c_str()));
  ASSERT_TRUE(WriteSettingString(nullptr, (kKey + u"\\SLXX0001").c_str(), u"Latitude", u"51.500000"));
  ASSERT_TRUE(WriteSettingDword(nullptr, (kKey + u"\\Update").c_str(), u"ExpireImages", 720));

  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"", &program_));
  // Without a user the picker takes its proposed name in the root folder.
  PostMessageW(MainWindow(), WM_COMMAND, 30236, 0);
  ASSERT_TRUE(ExportWritten());
  RunTool("key Skytune 0x10");
  Forget();

  EXPECT_EQ(Run(u"\\nvsettings.nvs"), 0u);
  EXPECT_EQ(Dword(kKey + u"\\Update", u"ExpireImages"), 720u);
  std::u16string stored;
  ASSERT_TRUE(ReadSettingString(nullptr, (kKey + u"\\SLXX0001").c_str(), u"CityName", &stored));
  EXPECT_EQ(stored, name);
  EXPECT_EQ(Text(kKey + u"\\SLXX0001", u"Latitude").substr(0, 4), "51.5");
}

// Exporting one's own settings and importing them again gives back each location's stored
// "update automatically", the home location's too, whose updates run whatever it says: an
// unticked home location is exported unticked and stays so after the import.
TEST_F(SettingsFileImport, TheHomeLocationsAutomaticUpdateGoesOutAndComesBackAsStored) {
  ASSERT_TRUE(WriteSettingDword(nullptr, kKey.c_str(), u"HomeCity", 0));
  ASSERT_TRUE(WriteSettingString(nullptr, (kKey + u"\\SLXX0001").c_str(), u"AutoUpdate", u"0"));
  ASSERT_TRUE(WriteSettingString(nullptr, (kKey + u"\\SLXX0002").c_str(), u"AutoUpdate", u"0"));
  ASSERT_TRUE(WriteSettingString(nullptr, (kKey + u"\\SLXX0003").c_str(), u"AutoUpdate", u"1"));

  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"", &program_));
  // Without a user the picker takes its proposed name in the root folder.
  PostMessageW(MainWindow(), WM_COMMAND, 30236, 0);
  ASSERT_TRUE(ExportWritten());
  RunTool("key Skytune 0x10");
  Forget();
  std::ifstream in(nvtest::DeviceRoot() + "/fs/nvsettings.nvs");
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t home = file.find("[SOFTWARE\\QUELMOR\\NIMBOVA\\SLXX0001]\n");
  ASSERT_NE(home, std::string::npos) << file;
  const std::string section = file.substr(home, file.find("\n[", home + 1) - home);
  EXPECT_NE(section.find("\nAUTOUPDATE=0\n"), std::string::npos) << section;

  EXPECT_EQ(Run(u"\\nvsettings.nvs"), 0u) << MessageLog();
  EXPECT_EQ(Text(kKey + u"\\SLXX0001", u"AutoUpdate"), "0");
  EXPECT_EQ(Text(kKey + u"\\SLXX0002", u"AutoUpdate"), "0");
  EXPECT_EQ(Text(kKey + u"\\SLXX0003", u"AutoUpdate"), "1");
  EXPECT_EQ(Dword(kKey, u"HomeCity"), 0u);
}

// The menu's Export onto a name it cannot write (a folder has it): the box says the settings were
// not saved and why, never that they were.
TEST_F(SettingsFileImport, AnExportThatCannotBeWrittenIsToldAsNotSaved) {
  ASSERT_TRUE(CreateDirectoryW(u"\\nvsettings.nvs", nullptr));
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"", &program_));
  std::remove((nvtest::DeviceRoot() + "/run/msgbox.log").c_str());
  // Without a user the picker takes its proposed name in the root folder.
  PostMessageW(MainWindow(), WM_COMMAND, 30236, 0);
  std::string boxes;
  for (int i = 0; i < kAttempts && boxes.find("caption=\"Export\"") == std::string::npos; ++i) {
    Sleep(10);
    boxes = MessageLog();
  }
  EXPECT_NE(boxes.find("The settings could not be saved to \\\\nvsettings.nvs: the card or the "
                       "file may not be written."),
            std::string::npos)
      << boxes;
  EXPECT_EQ(boxes.find("The settings were saved"), std::string::npos) << boxes;
  EXPECT_EQ(GetFileAttributesW(u"\\nvsettings.nvs.part"), INVALID_FILE_ATTRIBUTES);
}

// A location file adds one location: the question says so, not that the settings are replaced.
TEST_F(SettingsFileImport, ALocationFileAsksToAddItsLocation) {
  PutFile(u"\\graz.nvl", kGrazFile);
  EXPECT_EQ(Run(u"\\graz.nvl"), 0u);
  const std::string boxes = MessageLog();
  EXPECT_NE(boxes.find("will be added to the list of locations"), std::string::npos) << boxes;
  EXPECT_EQ(boxes.find("will be replaced"), std::string::npos) << boxes;
  EXPECT_EQ(Text(kKey, u"CityCode6"), "AUXX0011");
  EXPECT_EQ(Dword(kKey + u"\\AUXX0011", u"ActiveICAOStation"), 1u);
  EXPECT_EQ(Dword(kKey, u"TemperatureUnits"), 1u) << "the settings stay";
}

// A value outside its range is read while the program starts, before its log is named and
// switched on; the line that says which value was replaced still reaches the log.
TEST_F(SettingsFileImport, RangeLinesOfTheStartReachTheLog) {
  ASSERT_TRUE(WriteSettingDword(nullptr, kKey.c_str(), u"Debug", 1));
  ASSERT_TRUE(WriteSettingDword(nullptr, kKey.c_str(), u"ThumbnailSize", 5));
  ASSERT_TRUE(WriteSettingDword(nullptr, (kKey + u"\\Update").c_str(), u"ExpireImages", 0xFFFFFFF0u));
  // Started and ended as a person does, with nothing that reads the options a second time.
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"", &program_));
  RegisterWindowMessages();
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(WaitForSingleObject(program_.hProcess, kGuardMs), WAIT_OBJECT_0);
  Forget();
  std::ifstream in(nvtest::DeviceRoot() + "/fs/NV_setup.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += (char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
  const std::string log = nvtext::ToUtf8(text);
  EXPECT_NE(log.find("Stored value ThumbnailSize 5 is outside"), std::string::npos) << log.substr(0, 3000);
  EXPECT_NE(log.find("Stored value ExpireImages"), std::string::npos) << log.substr(0, 3000);
}
