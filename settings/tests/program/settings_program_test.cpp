// Skytune started as a program of a test device and driven by taps and keys: the category list
// and a page at two screen sizes, categories opened by tap, key and command line and closed
// again, the hand-over of a second start, the updater's presence marker held while it runs, the
// end by "Nimbova Shutdown Now", a settings file imported from the command line, and a new
// user's first location followed through the updater's download to the console's screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/tests/support/screen_text_testutil.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "platform/draw/decode.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "fetch/download/ConnectionManager.h"
#include "core/tests/support/network_testutil.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 20000;

bool MarkerHeld() {
  CNamedEventMarker probe(NV_UPDATER_DOWNLOAD_MARKER, true);
  return probe.Existed();
}

class SettingsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
    // A device with a location: a program that loads the list never makes the default
    // locations, whose question would start a network lookup.
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", u"SLXX0001"));
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0001", u"CityName", u"Sampletown"));
    RegisterWindowMessages();
  }

  void TearDown() override {
    for (PROCESS_INFORMATION* pi : {&first_, &second_, &third_}) nvtest::EndStartedProgram(*pi, kGuardMs);
  }

  void Start(PROCESS_INFORMATION* pi, const std::u16string& commandLine) {
    std::u16string line = commandLine;
    ASSERT_TRUE(CreateProcessW(kProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, pi));
  }

  // Starts the program and waits until its window exists.
  void StartProgram(const std::u16string& commandLine = u"") {
    ASSERT_NO_FATAL_FAILURE(StartIdle(commandLine, &first_));
  }

  DWORD WaitForEnd() { return ExitCodeOnceEnded(first_, kGuardMs); }

  // Ends the program of one screen size so that the next size starts it afresh.
  void ShutDownForTheNextStart() {
    PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
    EXPECT_EQ(WaitForEnd(), 0u);
    CloseHandle(first_.hThread);
    CloseHandle(first_.hProcess);
    first_ = {};
  }

  // A second start, which hands over to the running program and ends.
  void StartASecondTime(PROCESS_INFORMATION* pi) {
    Start(pi, u"");
    ASSERT_EQ(WaitForSingleObject(pi->hProcess, kGuardMs), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi->hProcess, &code);
    EXPECT_EQ(code, 0u);
  }

  nvimgdec::Image Screenshot(const std::string& name, const std::string& program = "Skytune") {
    const std::string path = nvtest::DeviceRoot() + "/" + name + ".png";
    RunTool("screenshot " + program + " " + Quote(path));
    if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
      std::filesystem::copy_file(path, std::string(keep) + "/" + program + "-" + name + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    nvimgdec::Image image;
    std::string why;
    EXPECT_TRUE(nvimgdec::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 nvimgdec::Format::Png, &image, &why)) << why;
    return image;
  }

  // In the editor of a new location: from the custom-code box past the name to the country
  // list, then the place list; typed letters choose the first entry that begins with them, and
  // a typed choice is reported when the list is left.
  static void ChooseParisInTheEditor() {
    Keys({"DOWN", "DOWN"});
    Type("FRANCE");
    Keys({"DOWN", "P", "DOWN"});
  }

  PROCESS_INFORMATION first_{};
  PROCESS_INFORMATION second_{};
  PROCESS_INFORMATION third_{};
};

// Pixels that are neither white nor the menu bar's blue, in the upper half of the screen.
int DrawnPixels(const nvimgdec::Image& image) {
  int drawn = 0;
  for (int y = 0; y < image.height / 2; ++y)
    for (int x = 0; x < image.width; ++x)
      if ((image.pixels[(size_t)(y * image.width + x)] & 0xFFFFFF) != 0xFFFFFF) ++drawn;
  return drawn;
}

// Pixels of the upper half that differ between two pictures of the same size.
int DifferentPixels(const nvimgdec::Image& a, const nvimgdec::Image& b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height;
  int different = 0;
  for (int y = 0; y < a.height / 2; ++y)
    for (int x = 0; x < a.width; ++x) {
      const size_t i = (size_t)(y * a.width + x);
      if ((a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF)) ++different;
    }
  return different;
}

struct ScreenSize {
  const char* name;
  unsigned width, height, dpi;
  int firstIconY;  // the middle of the first row of category icons
};
constexpr ScreenSize kScreens[] = {{"qvga", 240, 320, 96, 18}, {"vga", 480, 640, 192, 36}};

void SetScreen(const ScreenSize& screen) {
  nvtest::SetDeviceDword(u"ScreenWidth", screen.width);
  nvtest::SetDeviceDword(u"ScreenHeight", screen.height);
  nvtest::SetDeviceDword(u"DpiX", screen.dpi);
  nvtest::SetDeviceDword(u"DpiY", screen.dpi);
}

}  // namespace

TEST_F(SettingsProgram, ShowsTheCategoriesAndAPageAtQvgaAndVga) {
  for (const ScreenSize& c : kScreens) {
    SCOPED_TRACE(c.name);
    SetScreen(c);
    StartProgram();
    const nvimgdec::Image list = Screenshot(std::string(c.name) + "-categories");
    EXPECT_EQ(list.width, (int)c.width);
    EXPECT_GT(DrawnPixels(list), (int)(c.width * c.height / 100)) << "the category icons and names";

    // A tap on the first category (General) opens its page over the list.
    RunTool("tap Skytune " + std::to_string(c.width / 6) + " " + std::to_string(c.firstIconY));
    EXPECT_EQ(TitleBecomes("General"), "General");
    const nvimgdec::Image page = Screenshot(std::string(c.name) + "-page");
    EXPECT_GT(DifferentPixels(page, list), (int)(c.width * c.height / 100)) << "the page lies over the list";

    ShutDownForTheNextStart();
  }
}

TEST_F(SettingsProgram, ShowsEachOptionCategoryPageAtQvgaAndVga) {
  const struct {
    char16_t key;
    const char* title;
  } pages[] = {{u'1', "General"}, {u'3', "Today"},    {u'4', "Units"},     {u'5', "Images"},
               {u'6', "Icons"},   {u'7', "Schedule"}, {u'8', "Connection"}};
  for (const ScreenSize& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    SetScreen(screen);
    StartProgram();
    const nvimgdec::Image list = Screenshot(std::string(screen.name) + "-list");
    for (const auto& p : pages) {
      PostMessageW(MainWindow(), WM_CHAR, p.key, 0);
      ASSERT_EQ(TitleBecomes(p.title), p.title);
      RunTool("key Skytune 0x10");
      const nvimgdec::Image page = Screenshot(std::string(screen.name) + "-" + p.title);
      EXPECT_EQ(page.width, (int)screen.width);
      // The page's controls cover much of the list.
      EXPECT_GT(DifferentPixels(page, list), (int)(screen.width * screen.height / 20)) << p.title;
    }
    ShutDownForTheNextStart();
  }
}

// A page turned from landscape to portrait lies as the same page opened in portrait: its rows
// follow the new width (Connection, Downloads: the time-out and thread fields and the check
// boxes at the right edge, not past it).
TEST_F(SettingsProgram, APageTurnedToPortraitLiesAsOneOpenedInPortrait) {
  const ScreenSize turns[][2] = {{{"qvga-landscape", 320, 240, 96, 0}, {"qvga", 240, 320, 96, 0}},
                                 {{"vga-landscape", 640, 480, 192, 0}, {"vga", 480, 640, 192, 0}}};
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn[1].name);
    SetScreen(turn[0]);
    StartProgram();
    const auto openDownloads = [] {
      RunTool("key Skytune 8");
      ASSERT_EQ(TitleBecomes("Connection"), "Connection");
      // From the first check box to the tab strip, then to the last tab.
      Keys({"UP", "RIGHT", "RIGHT", "RIGHT", "0x10"});
    };
    ASSERT_NO_FATAL_FAILURE(openDownloads());
    (void)Screenshot(std::string(turn[0].name) + "-downloads");
    // The device turns as a person turns it.
    RunTool("reg set 'HKLM\\Platform' ScreenWidth dword " + std::to_string(turn[1].width));
    RunTool("reg set 'HKLM\\Platform' ScreenHeight dword " + std::to_string(turn[1].height));
    nvimgdec::Image turned;
    for (int i = 0; i < kAttempts && turned.width != (int)turn[1].width; ++i) {
      RunTool("key Skytune 0x10");
      turned = Screenshot(std::string(turn[1].name) + "-turned");
    }
    ASSERT_EQ(turned.width, (int)turn[1].width);
    RunTool("key Skytune F1");
    ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
    ASSERT_NO_FATAL_FAILURE(openDownloads());
    const nvimgdec::Image opened = Screenshot(std::string(turn[1].name) + "-opened");
    EXPECT_LT(DifferentPixels(turned, opened), (int)(turn[1].width * turn[1].height / 200))
        << "the turned page's rows lie elsewhere than the opened page's";
    ShutDownForTheNextStart();
  }
}

TEST_F(SettingsProgram, KeysOpenCategoriesAndCloseReturnsToTheList) {
  StartProgram();
  EXPECT_TRUE(MarkerHeld()) << "no automatic update starts while options are edited";
  // 9 and C name no category: nothing opens.
  RunTool("key Skytune 9");
  RunTool("key Skytune C");
  EXPECT_EQ(Title(), "NV Options");
  RunTool("key Skytune 8");
  EXPECT_EQ(TitleBecomes("Connection"), "Connection");
  // The page's Close (the left soft key) closes it; the list has the focus again.
  RunTool("key Skytune F1");
  EXPECT_EQ(TitleBecomes("Settings..."), "Settings...");
  RunTool("key Skytune X");
  EXPECT_EQ(TitleBecomes("Connection"), "Connection");
  // Another category replaces the open page.
  PostMessageW(MainWindow(), WM_CHAR, u'4', 0);
  EXPECT_EQ(TitleBecomes("Units"), "Units");
  RunTool("key Skytune F1");
  EXPECT_EQ(TitleBecomes("Settings..."), "Settings...");

  // Exit from the list ends the program, and the marker goes with it.
  RunTool("key Skytune F1");
  EXPECT_EQ(WaitForEnd(), 0u);
  EXPECT_FALSE(MarkerHeld());
}

TEST_F(SettingsProgram, ASecondStartHandsOverToTheFirst) {
  StartProgram();
  DWORD recorded = 0;
  ASSERT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_SKYTUNE, &recorded));
  EXPECT_EQ(recorded, first_.dwProcessId);

  ASSERT_NO_FATAL_FAILURE(StartASecondTime(&second_));
  EXPECT_NE(WaitForSingleObject(first_.hProcess, 0), WAIT_OBJECT_0) << "the first keeps running";
  ASSERT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_SKYTUNE, &recorded));
  EXPECT_EQ(recorded, first_.dwProcessId);

  // "Nimbova Shutdown Now" ends it.
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(WaitForEnd(), 0u);
}

// A page changes the title, and a page's edit is not stored before the page closes: a second
// start (a person, the home-screen item or the updater) must find the running program all the
// same and leave it and its edit alone.
TEST_F(SettingsProgram, ASecondStartWhileAPageIsOpenKeepsTheFirstAndItsEdit) {
  StartProgram();
  RunTool("key Skytune 4");
  ASSERT_EQ(TitleBecomes("Units"), "Units");
  RunTool("key Skytune K");

  ASSERT_NO_FATAL_FAILURE(StartASecondTime(&second_));
  ASSERT_NE(WaitForSingleObject(first_.hProcess, 0), WAIT_OBJECT_0) << "the first keeps running";
  EXPECT_EQ(Title(), "Units");

  RunTool("key Skytune F1");
  ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
  // Closed once: the title is not the first one any more, and a start still finds the program.
  Start(&third_, u"");
  ASSERT_EQ(WaitForSingleObject(third_.hProcess, kGuardMs), WAIT_OBJECT_0);
  ASSERT_NE(WaitForSingleObject(first_.hProcess, 0), WAIT_OBJECT_0) << "the first keeps running";
  RunTool("key Skytune F1");
  EXPECT_EQ(WaitForEnd(), 0u);
  DWORD units = 0;
  ASSERT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"TemperatureUnits", &units));
  EXPECT_EQ(units, 2u) << "Kelvin, chosen before the second start";
  DWORD recorded = 0;
  EXPECT_FALSE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_SKYTUNE, &recorded))
      << "a program that ended normally leaves no process id behind for a later start to end";
}

TEST_F(SettingsProgram, ASecondStartHandsItsCommandLineToTheRunningProgram) {
  StartProgram();
  RunTool("key Skytune 4");
  ASSERT_EQ(TitleBecomes("Units"), "Units");
  // The updater's command line after it added a location: the locations page and a new location.
  Start(&second_, u"1");
  ASSERT_EQ(WaitForSingleObject(second_.hProcess, kGuardMs), WAIT_OBJECT_0);
  EXPECT_EQ(TitleBecomes("Location"), "Location");
  ASSERT_NE(WaitForSingleObject(first_.hProcess, 0), WAIT_OBJECT_0);
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(WaitForEnd(), 0u);
}

// Ids are reused: the settings program's old record may name another program of the device by
// now, which a start must leave alone.
TEST_F(SettingsProgram, AStartLeavesAnotherProgramThatHasTheRecordedIdAlone) {
  ASSERT_NO_FATAL_FAILURE(StartConsoleWithWindow(u"0", &second_));
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_SKYTUNE, second_.dwProcessId));
  StartProgram();
  EXPECT_NE(WaitForSingleObject(second_.hProcess, 0), WAIT_OBJECT_0) << "the console keeps running";
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(WaitForEnd(), 0u);
  DWORD code = 99;
  ASSERT_EQ(WaitForSingleObject(second_.hProcess, kGuardMs), WAIT_OBJECT_0);
  GetExitCodeProcess(second_.hProcess, &code);
  EXPECT_EQ(code, 0u) << "ended by the broadcast, not by the settings program";
}

// "1 0" opens the editor of the first location; a number beyond the list opens none (the
// requests' tests hold that).
TEST_F(SettingsProgram, TheCommandLineOpensTheLocationsPageWithTheEditor) {
  StartProgram(u"1 0");
  EXPECT_EQ(TitleBecomes("Location"), "Location");
  RunTool("key Skytune F1");
  EXPECT_EQ(TitleBecomes("Locations"), "Locations");
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(WaitForEnd(), 0u);
}

TEST_F(SettingsProgram, AUserFindsParisAndAddsIt) {
  for (const ScreenSize& c : kScreens) {
    SCOPED_TRACE(c.name);
    SetScreen(c);
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode2");
    // The command line of the updater's add-location command without an index: a new location.
    StartProgram(u"1");
    ASSERT_EQ(TitleBecomes("Location"), "Location");
    const nvimgdec::Image empty = Screenshot(std::string(c.name) + "-new-location");
    ChooseParisInTheEditor();
    const nvimgdec::Image paris = Screenshot(std::string(c.name) + "-paris");
    EXPECT_NE(paris.pixels, empty.pixels) << "the place's code and name are shown";
    RunTool("key Skytune F1");
    ASSERT_EQ(TitleBecomes("Locations"), "Locations");
    (void)Screenshot(std::string(c.name) + "-locations");
    RunTool("key Skytune F1");
    ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");

    std::u16string text;
    ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode2", &text));
    EXPECT_EQ(text, u"FRXX0001");
    ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY u"\\FRXX0001", u"CityName", &text));
    EXPECT_EQ(text, u"Paris");
    ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY u"\\FRXX0001", u"CWFFCityCode", &text));
    EXPECT_EQ(text, u"latitude=48.8667&longitude=2.3333") << "the place gets the position templates";

    ShutDownForTheNextStart();
  }
}

TEST_F(SettingsProgram, ASettingsFileOnTheCommandLineIsImportedAndTheProgramEnds) {
  {
    CSettingsFile file(u"\\moved.NVS", CSettingsFile::kWrite);
    ASSERT_TRUE(file.SetDword(NV_REGISTRY_KEY, u"TemperatureUnits", 1));
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"CityCode1", u"UKXX0085"));
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY u"\\UKXX0085", u"CityName", u"London"));
  }
  // Headless, the question takes its default answer (OK).
  Start(&first_, u"\\moved.NVS");
  EXPECT_EQ(WaitForEnd(), 0u);
  DWORD units = 0;
  ASSERT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"TemperatureUnits", &units));
  EXPECT_EQ(units, 1u);
  std::u16string text;
  ASSERT_TRUE(ReadSettingString(nullptr, NV_REGISTRY_KEY u"\\UKXX0085", u"CityName", &text));
  EXPECT_EQ(text, u"London");
  EXPECT_FALSE(ReadSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode2", &text));
  EXPECT_FALSE(ReadSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0001", u"CityName", &text))
      << "the locations are those of the file";
}

// With a person at the screen every box of a command-line import waits for its answer: the
// program's own "Nimbova Shutdown Now" (sent to every program before the import) does not close
// the box that says the settings were imported.
TEST_F(SettingsProgram, TheImportsClosingBoxIsAnsweredBeforeTheProgramEnds) {
  {
    CSettingsFile file(u"\\moved.nvs", CSettingsFile::kWrite);
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"CityCode1", u"UKXX0085"));
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY u"\\UKXX0085", u"CityName", u"London"));
  }
  RunTool("reg set 'HKLM\\Platform' UserAtScreen dword 1");
  Start(&first_, u"\\moved.nvs");
  // The question, the backup's note and the result, each answered by Return once it shows.
  int answered = 0;
  while (WaitForSingleObject(first_.hProcess, 0) != WAIT_OBJECT_0 && answered < 6) {
    if (!FindWindowW(nullptr, u"Import")) {
      Sleep(10);
      continue;
    }
    RunTool("key Skytune RETURN");
    ++answered;
  }
  EXPECT_EQ(WaitForEnd(), 0u);
  const std::string log = MessageLog();
  const size_t done = log.find("The settings were imported");
  ASSERT_NE(done, std::string::npos) << log;
  const std::string line = log.substr(done, log.find('\n', done) - done);
  EXPECT_NE(line.find("by=user"), std::string::npos) << log;
}

TEST_F(SettingsProgram, TheMenuExportsThroughTheFilePicker) {
  StartProgram();
  // Without a user the picker takes its proposed name in the root folder.
  PostMessageW(MainWindow(), WM_COMMAND, 30236, 0);
  std::u16string text;
  ASSERT_TRUE(ExportWritten());
  RunTool("key Skytune 0x10");
  CSettingsFile file(u"\\nvsettings.nvs", CSettingsFile::kRead);
  EXPECT_TRUE(file.GetString(NV_REGISTRY_KEY, u"AppVersion", &text));
  EXPECT_NE(WaitForSingleObject(first_.hProcess, 0), WAIT_OBJECT_0) << "export leaves it running";

  // An import whose picker chose nothing changes nothing and the program stays.
  PostMessageW(MainWindow(), WM_COMMAND, 30237, 0);
  RunTool("key Skytune 0x10");
  EXPECT_NE(WaitForSingleObject(first_.hProcess, 200), WAIT_OBJECT_0);
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(WaitForEnd(), 0u);
}

TEST_F(SettingsProgram, TheScheduleTabsStayDrawnAfterATapOnATab) {
  StartProgram();
  RunTool("key Skytune 7");
  ASSERT_EQ(TitleBecomes("Schedule"), "Schedule");
  RunTool("key Skytune 0x10");
  // The strip lies above the page's menu bar (the bottom 26 pixels at QVGA), 21 pixels high.
  const int top = 320 - 26 - 21, bottom = 320 - 26;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const uint32_t rgb = ((face & 0xFFu) << 16) | (face & 0xFF00u) | ((face >> 16) & 0xFFu);
  auto faceShown = [&](const nvimgdec::Image& image) {
    int count = 0;
    for (int y = top + 2; y < bottom - 2; ++y)
      for (int x = 0; x < image.width; ++x) count += (image.pixels[(size_t)(y * image.width + x)] & 0xFFFFFF) == rgb;
    return count;
  };
  const int before = faceShown(Screenshot("schedule-rates"));
  ASSERT_GT(before, 240 * 17 / 4) << "the tabs' face shows";
  for (const char* tab : {"55", "100", "20"}) {
    RunTool(std::string("tap Skytune ") + tab + " " + std::to_string(top + 10));
    EXPECT_GT(faceShown(Screenshot(std::string("schedule-tab-") + tab)), before / 2) << "after a tap at " << tab;
  }
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(WaitForEnd(), 0u);
}

TEST_F(SettingsProgram, KeysReachTheListAndTheMenuAfterAnExport) {
  StartProgram();
  PostMessageW(MainWindow(), WM_COMMAND, 30236, 0);
  ASSERT_TRUE(ExportWritten());
  RunTool("key Skytune 0x10");
  // The menu's keys: the soft key opens it, Down picks its first item (Export), Return runs it.
  ASSERT_TRUE(DeleteFileW(u"\\nvsettings.nvs"));
  RunTool("key Skytune F2");
  RunTool("key Skytune DOWN");
  RunTool("key Skytune RETURN");
  EXPECT_TRUE(ExportWritten()) << "the menu took Down and Return after the picker and the message had gone";
  RunTool("key Skytune 0x10");
  // The category list has the keys again without a tap.
  RunTool("key Skytune 2");
  EXPECT_EQ(TitleBecomes("Locations"), "Locations");
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(WaitForEnd(), 0u);
}

namespace {

const char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";

// A device as a new user finds it, with every outside service on loopback: the forecast service
// of the shipped position templates is the test HTTP server answering for Paris from fixture
// pages, and every other server the updater could reach refuses.
class FirstLocation : public SettingsProgram {
 protected:
  void SetUp() override {
    SettingsProgram::SetUp();
    // No location at all: the settings program starts by making the default ones.
    ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1"));
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\SLXX0001"), ERROR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_, NV_SOURCE_DIR "/settings/tests/program/fixtures"));
    ASSERT_NO_FATAL_FAILURE(ServeTheDeviceFrom(Base()));
  }

  void TearDown() override {
    for (PROCESS_INFORMATION* pi : {&updater_, &console_}) nvtest::EndStartedProgram(*pi, kGuardMs);
    server_.Stop();
    SettingsProgram::TearDown();
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The list position (from 0) of the location with the code; -1 when there is none.
  static int IndexOf(const std::u16string& code) {
    for (int i = 0; i < 16; ++i) {
      std::u16string text;
      const std::u16string name = u"CityCode" + nvtext::FromUtf8(std::to_string(i + 1));
      if (ReadSettingString(nullptr, NV_REGISTRY_KEY, name.c_str(), &text) && text == code) return i;
    }
    return -1;
  }

  // The program's exit code once it ended; 99 when it did not end in time.
  static DWORD ExitCode(const PROCESS_INFORMATION& pi, DWORD timeoutMs) {
    DWORD code = 99;
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }

  consoletest::Shot ConsoleScreenshot(const std::string& name) {
    consoletest::Shot shot;
    shot.image = Screenshot(name, "Skyloom");
    return shot;
  }

  peers::Peer server_;
  int port_ = 0;
  PROCESS_INFORMATION updater_{};
  PROCESS_INFORMATION console_{};
};

}  // namespace

// What a new user does first, end to end through the real programs: the settings program finds
// Paris in the place archive and adds it, the updater downloads its weather as the console's
// refresh of one location asks for it, and the console shows the forecast that was served.
TEST_F(FirstLocation, ParisIsFoundAddedDownloadedAndShownInTheConsole) {
  SetScreen(kScreens[1]);
  StartProgram(u"1");
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  ChooseParisInTheEditor();
  RunTool("key Skytune F1");
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  RunTool("key Skytune F1");
  ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
  RunTool("key Skytune F1");
  EXPECT_EQ(WaitForEnd(), 0u);
  const int paris = IndexOf(u"FRXX0001");
  ASSERT_GE(paris, 0) << "Paris was added";

  std::u16string line =
      FormatUpdaterCommandLine(UpdaterSwitch::kManualDownloadWeather, UpdaterArguments::kLocation, paris);
  ASSERT_TRUE(CreateProcessW(kUpdater, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                             &updater_));
  EXPECT_EQ(ExitCode(updater_, 60000), 0u) << dltest::ReadLog();
  DWORD result = 0;
  EXPECT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY u"\\FRXX0001", u"DownloadResult", &result));
  EXPECT_EQ(result, 200u) << dltest::ReadLog();

  // The console opened on Paris's Forecast view, in its first mode (a row per day).
  ASSERT_NO_FATAL_FAILURE(StartConsoleWithWindow(nvtext::FromUtf8(std::to_string(paris) + " 2 0"), &console_));
  // The view fills once the console's data worker has loaded the location; each screenshot is a
  // round trip through the console's message loop.
  const int scale = (int)kScreens[1].dpi / 96;
  consoletest::Shot shot;
  bool shown = false;
  for (int i = 0; i < kAttempts && !shown; ++i) {
    shot = ConsoleScreenshot("paris-forecast");
    shown = consoletest::ShowsText(shot, u"23/2", 9 * scale, FW_NORMAL);
  }
  EXPECT_TRUE(shown) << "the first day's high and low that the service sent";
  EXPECT_FALSE(consoletest::ShowsText(shot, u"23/3", 9 * scale, FW_NORMAL)) << "a value nobody sent is not seen";
  EXPECT_TRUE(consoletest::ShowsText(shot, u"Paris", 9 * scale, FW_BOLD)) << "the heading names the place";
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(ExitCode(console_, kGuardMs), 0u);
}
