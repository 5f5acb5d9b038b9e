// Skytune started as a program of a test device and driven by taps and keys: the category list
// and a page at two screen sizes, categories opened by tap, key and command line and closed
// again, the hand-over of a second start, the updater's presence marker held while it runs, the
// end by "Nimbova Shutdown Now", and a settings file imported from the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

constexpr char16_t kProgram[] = u"\\program files\\quelmor\\nimbova\\Skytune.exe";
constexpr DWORD kGuardMs = 20000;
constexpr int kAttempts = 400;

std::string Quote(const std::string& s) { return "'" + s + "'"; }
std::string Tool() { return Quote(nvtest::BuildDir() + "/bin/nvdevice"); }

void RunTool(const std::string& args, std::string* out = nullptr) {
  std::string text;
  ASSERT_EQ(nvtest::RunCommand(Tool() + " " + args + " 2>&1", &text), 0) << args << ": " << text;
  if (out) *out = text;
}

HWND MainWindow() { return FindWindowW(u"Nimbova Options", nullptr); }

std::string Title() {
  WCHAR text[256] = {};
  HWND window = MainWindow();
  if (!window) return "<none>";
  GetWindowTextW(window, text, 256);
  return nvtext::ToUtf8(text);
}

// Polls until the main window's title is the one wanted (the program works on its own time).
std::string TitleBecomes(const std::string& wanted) {
  std::string title;
  for (int i = 0; i < kAttempts; ++i) {
    title = Title();
    if (title == wanted) break;
    Sleep(10);
  }
  return title;
}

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
    for (PROCESS_INFORMATION* pi : {&first_, &second_}) {
      if (!pi->hProcess) continue;
      if (WaitForSingleObject(pi->hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(pi->hProcess, 1);
        WaitForSingleObject(pi->hProcess, kGuardMs);
      }
      CloseHandle(pi->hThread);
      CloseHandle(pi->hProcess);
    }
  }

  void Start(PROCESS_INFORMATION* pi, const std::u16string& commandLine) {
    std::u16string line = commandLine;
    ASSERT_TRUE(CreateProcessW(kProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, pi));
  }

  // Starts the program and waits until its window exists.
  void StartProgram(const std::u16string& commandLine = u"") {
    Start(&first_, commandLine);
    for (int i = 0; i < kAttempts && !MainWindow(); ++i)
      ASSERT_NE(WaitForSingleObject(first_.hProcess, 50), WAIT_OBJECT_0) << "the program ended";
    ASSERT_TRUE(MainWindow());
    // Idle once: the category list is made and painted.
    RunTool("key Skytune 0x10");
  }

  DWORD WaitForEnd() {
    EXPECT_EQ(WaitForSingleObject(first_.hProcess, kGuardMs), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(first_.hProcess, &code);
    return code;
  }

  nvimgdec::Image Screenshot(const std::string& name) {
    const std::string path = nvtest::DeviceRoot() + "/" + name + ".png";
    RunTool("screenshot Skytune " + Quote(path));
    if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
      std::filesystem::copy_file(path, std::string(keep) + "/Skytune-" + name + ".png",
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

  PROCESS_INFORMATION first_{};
  PROCESS_INFORMATION second_{};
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

    PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
    EXPECT_EQ(WaitForEnd(), 0u);
    CloseHandle(first_.hThread);
    CloseHandle(first_.hProcess);
    first_ = {};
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
    PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
    EXPECT_EQ(WaitForEnd(), 0u);
    CloseHandle(first_.hThread);
    CloseHandle(first_.hProcess);
    first_ = {};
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

  Start(&second_, u"");
  ASSERT_EQ(WaitForSingleObject(second_.hProcess, kGuardMs), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(second_.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_NE(WaitForSingleObject(first_.hProcess, 0), WAIT_OBJECT_0) << "the first keeps running";
  ASSERT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_SKYTUNE, &recorded));
  EXPECT_EQ(recorded, first_.dwProcessId);

  // "Nimbova Shutdown Now" ends it.
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(WaitForEnd(), 0u);
}

TEST_F(SettingsProgram, TheCommandLineOpensTheLocationsPageWithTheEditor) {
  // Location 3 is not there: the selected row, the first, is edited.
  StartProgram(u"1 3");
  EXPECT_EQ(TitleBecomes("Location"), "Location");
  RunTool("key Skytune F1");
  EXPECT_EQ(TitleBecomes("Locations"), "Locations");
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(WaitForEnd(), 0u);
}

TEST_F(SettingsProgram, AUserFindsParisAndAddsIt) {
  const struct {
    const char* name;
    unsigned width, height, dpi;
  } cases[] = {{"qvga", 240, 320, 96}, {"vga", 480, 640, 192}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nvtest::SetDeviceDword(u"ScreenWidth", c.width);
    nvtest::SetDeviceDword(u"ScreenHeight", c.height);
    nvtest::SetDeviceDword(u"DpiX", c.dpi);
    nvtest::SetDeviceDword(u"DpiY", c.dpi);
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode2");
    // The command line of the updater's add-location command without an index: a new location.
    StartProgram(u"1");
    ASSERT_EQ(TitleBecomes("Location"), "Location");
    const nvimgdec::Image empty = Screenshot(std::string(c.name) + "-new-location");
    // From the custom-code box past the name to the country list, then the place list; typed
    // letters choose the first entry that begins with them.
    RunTool("key Skytune DOWN");
    RunTool("key Skytune DOWN");
    for (const char* letter : {"F", "R", "A", "N", "C", "E"}) RunTool(std::string("key Skytune ") + letter);
    RunTool("key Skytune DOWN");
    RunTool("key Skytune P");
    // A typed choice is reported when the list is left.
    RunTool("key Skytune DOWN");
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

    PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
    EXPECT_EQ(WaitForEnd(), 0u);
    CloseHandle(first_.hThread);
    CloseHandle(first_.hProcess);
    first_ = {};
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

TEST_F(SettingsProgram, TheMenuExportsThroughTheFilePicker) {
  StartProgram();
  // Without a user the picker takes its proposed name in the root folder.
  PostMessageW(MainWindow(), WM_COMMAND, 30236, 0);
  std::u16string text;
  bool written = false;
  for (int i = 0; i < kAttempts && !written; ++i) {
    Sleep(10);
    written = GetFileAttributesW(u"\\nvsettings.nvs") != INVALID_FILE_ATTRIBUTES;
  }
  ASSERT_TRUE(written);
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
