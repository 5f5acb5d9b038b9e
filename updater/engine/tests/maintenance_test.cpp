// The updater's maintenance commands: the icon search (what makes a folder a set, the walk
// through sub-folders, the registered values, the command line), the removal of the graphics a
// screen does not use (with the user's answer), and the template test (its command line, the
// lines the settings program's window gets, a window that is gone, and a stop of the user's).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/network_testutil.h"
#include "platform/files/files.h"
#include "platform/kernel/deadline.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/nvimg/cx_image.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"
#include "platform/text/wtext.h"
#include "updater/engine/maintenance/IconSearch.h"
#include "updater/engine/maintenance/TemplateTest.h"
#include "updater/engine/maintenance/VgaResources.h"

namespace {

namespace fs = std::filesystem;

fs::path HostPath(const std::string& devicePath) {
  std::string relative = devicePath;
  for (char& c : relative)
    if (c == '\\') c = '/';
  return fs::path(nvtest::DeviceRoot() + "/fs" + relative);
}

// Icon files numbered as given, of the image type's format; icon 1 is `size` pixels wide.
void MakeIcons(const std::string& folder, const std::vector<int>& numbers, DWORD format, int size) {
  fs::create_directories(HostPath(folder));
  const char* extension = format == CXIMAGE_FORMAT_BMP ? ".BMP" : ".PNG";
  for (int number : numbers) {
    CxImage image;
    const int side = number == 1 ? size : 8;
    ASSERT_TRUE(image.Create((DWORD)side, (DWORD)side, 24));
    const std::string file = folder + "\\" + std::to_string(number) + extension;
    ASSERT_TRUE(image.Save(nvtext::FromUtf8(file).c_str(), format)) << file;
  }
}

std::vector<int> Range(int from, int to) {
  std::vector<int> numbers;
  for (int i = from; i <= to; ++i) numbers.push_back(i);
  return numbers;
}

std::u16string Registered(LPCWSTR key, LPCWSTR name) {
  std::u16string text;
  return RegReadString(HKEY_CURRENT_USER, key, name, &text) ? text : u"";
}

DWORD RegisteredNumber(LPCWSTR key, LPCWSTR name) {
  DWORD value = 0;
  return RegReadDword(HKEY_CURRENT_USER, key, name, &value) ? value : 0;
}

class Maintenance : public ::testing::Test {
 protected:
  void SetUp() override {
    InitImagingFactory();
    DataPaths().Load();
  }
  void TearDown() override { ReleaseImagingFactory(); }
};

}  // namespace

TEST_F(Maintenance, WhatMakesAFolderAnIconSet) {
  struct Case {
    const char* folder;
    std::vector<int> numbers;
    DWORD format;
    bool isSet;
    int type;
  } cases[] = {
      {"\\icons\\thirtyone", Range(0, 30), CXIMAGE_FORMAT_PNG, false, 0},
      {"\\icons\\thirtytwo", Range(0, 31), CXIMAGE_FORMAT_PNG, true, 3},
      {"\\icons\\bitmaps", Range(0, 31), CXIMAGE_FORMAT_BMP, true, 1},
      // 35 files, but only one among the first six numbers: given up early.
      {"\\icons\\sparse",
       [] {
         auto n = Range(6, 39);
         n.push_back(0);
         return n;
       }(),
       CXIMAGE_FORMAT_PNG, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_NO_FATAL_FAILURE(MakeIcons(c.folder, c.numbers, c.format, 24));
    int size = 0, type = 0;
    EXPECT_EQ(ProbeIconSetFolder(nvtext::FromUtf8(c.folder).c_str(), &size, &type), c.isSet);
    if (c.isSet) {
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(size, 24);
    }
  }
}

TEST_F(Maintenance, IconSearchRegistersTheSetsBelowAFolder) {
  ASSERT_NO_FATAL_FAILURE(MakeIcons("\\card\\sets\\alpha", Range(0, 31), CXIMAGE_FORMAT_PNG, 32));
  ASSERT_NO_FATAL_FAILURE(
      MakeIcons("\\card\\sets\\more\\beta", Range(0, 31), CXIMAGE_FORMAT_BMP, 16));
  fs::create_directories(HostPath("\\card\\sets\\empty"));

  // The icon-set code starts the search with the folder in quotes, and quietly.
  RunIconSearchCommand(u"/installiconsquietly \"\\card\\sets\"", Deadline::In(60000));
  EXPECT_EQ(nvtext::ToUtf8(Registered(NV_ICONS_KEY, u"alpha")), "\\card\\sets\\alpha");
  EXPECT_EQ(RegisteredNumber(NV_ICONS_SIZES_KEY, u"alpha"), 32u);
  EXPECT_EQ(RegisteredNumber(NV_ICONS_TYPES_KEY, u"alpha"), 3u);
  EXPECT_EQ(nvtext::ToUtf8(Registered(NV_ICONS_KEY, u"beta")), "\\card\\sets\\more\\beta");
  EXPECT_EQ(RegisteredNumber(NV_ICONS_SIZES_KEY, u"beta"), 16u);
  EXPECT_EQ(RegisteredNumber(NV_ICONS_TYPES_KEY, u"beta"), 1u);
  EXPECT_EQ(Registered(NV_ICONS_KEY, u"empty"), u"");
  EXPECT_EQ(Registered(NV_ICONS_KEY, u"more"), u"");
  EXPECT_FALSE(fs::exists(nvtest::DeviceRoot() + "/run/msgbox.log"));

  // A set at the searched folder itself takes the folder's last part as its name.
  ASSERT_NO_FATAL_FAILURE(MakeIcons("\\card\\gamma", Range(0, 31), CXIMAGE_FORMAT_PNG, 20));
  RunIconSearchCommand(u"/installiconsquietly \\card\\gamma", Deadline::In(60000));
  EXPECT_EQ(RegisteredNumber(NV_ICONS_SIZES_KEY, u"gamma"), 20u);

  EXPECT_FALSE(SearchAndInstallIcons(u"\\card\\missing", u"", Deadline::In(60000)));
}

TEST_F(Maintenance, IconSearchWithoutAFolderTakesTheInstallationsBmp) {
  const std::string install = nvtext::ToUtf8(DataPaths().m_InstallPath.GetText());
  ASSERT_NO_FATAL_FAILURE(MakeIcons(install + "\\bmp", Range(0, 31), CXIMAGE_FORMAT_PNG, 32));
  RunIconSearchCommand(u"/installicons", Deadline::In(60000));
  EXPECT_EQ(nvtext::ToUtf8(Registered(NV_ICONS_KEY, u"bmp")), install + "\\bmp");
  // Not quiet: the user is told.
  std::ifstream log(nvtest::DeviceRoot() + "/run/msgbox.log");
  const std::string shown((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(shown.find("Icon search completed."), std::string::npos) << shown;
}

// Folders that reach themselves: four links to their own folder under the card, and a link
// beside a set to the folder that holds it. The updater's search, run as the icon page starts it,
// ends, registers the set, and looks into each real folder once (its log names each once).
TEST_F(Maintenance, AnIconSearchThroughFoldersLinkedIntoThemselvesEnds) {
  const std::u16string updater = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", updater));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
  ASSERT_NO_FATAL_FAILURE(MakeIcons("\\cardx\\sets\\alpha", Range(0, 31), CXIMAGE_FORMAT_PNG, 32));
  const fs::path card = HostPath("\\cardx");
  for (const char* link : {"a", "b", "c", "d"}) fs::create_directory_symlink(".", card / link);
  fs::create_directory_symlink("..", card / "sets" / "up");

  std::u16string line = u"/installiconsquietly \"\\cardx\"";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(updater.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  // The old search went on through 4^16 folders; a whole search takes well under a second.
  const bool ended = WaitForSingleObject(pi.hProcess, 90000) == WAIT_OBJECT_0;
  nvtest::EndStartedProgram(pi, 5000);
  ASSERT_TRUE(ended) << "the search was still running";
  EXPECT_EQ(nvtext::ToUtf8(Registered(NV_ICONS_KEY, u"alpha")), "\\cardx\\sets\\alpha");
  const std::string log = dltest::ReadLog();
  size_t searched = 0;
  for (size_t at = log.find("SearchAndInstallIcons "); at != std::string::npos;
       at = log.find("SearchAndInstallIcons ", at + 1)) {
    const std::string entry = log.substr(at, log.find('\n', at) - at);
    searched += entry.find("alpha") != std::string::npos;
  }
  EXPECT_EQ(searched, 1u) << log;
}

// A search whose run has no time left looks into nothing and says so; what it found stays.
TEST_F(Maintenance, AnIconSearchEndsByItsRunsDeadline) {
  ASSERT_NO_FATAL_FAILURE(MakeIcons("\\card\\late\\alpha", Range(0, 31), CXIMAGE_FORMAT_PNG, 32));
  bool whole = true;
  EXPECT_TRUE(SearchAndInstallIcons(u"\\card\\late", u"", Deadline::In(0), &whole));
  EXPECT_FALSE(whole);
  EXPECT_EQ(Registered(NV_ICONS_KEY, u"alpha"), u"");
  RunIconSearchCommand(u"/installicons \\card\\late", Deadline::In(0));
  std::ifstream log(nvtest::DeviceRoot() + "/run/msgbox.log");
  const std::string shown((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(shown.find("reached its time limit"), std::string::npos) << shown;
}

TEST_F(Maintenance, VgaResourcesOfAQvgaScreen) {
  const std::string install = nvtext::ToUtf8(DataPaths().m_InstallPath.GetText());
  const fs::path root = HostPath(install);
  struct Case {
    const char* answer;
    bool iconsGo;
  } cases[] = {{"IDNO", false}, {"IDYES", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    fs::create_directories(root / "bmp" / "default");
    fs::create_directories(root / "bmp" / "vga");
    for (const char* name :
         {"bmp/default/1_vga.BMP", "bmp/default/2_vga.jpg", "bmp/default/3_vga.PNG",
          "bmp/default/1.BMP", "bmp/vga/NVIconResVGA.dll", "NVResVGA.dll", "NVResQVGA.dll"})
      std::ofstream(root / name) << "x";
    std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script", std::ios::trunc) << c.answer << "\n";

    DeleteVGAResourcesThatAreNotNeeded();
    ASSERT_FALSE(ScreenDpi().highRes);
    EXPECT_EQ(fs::exists(root / "bmp/default/1_vga.BMP"), !c.iconsGo);
    EXPECT_EQ(fs::exists(root / "bmp/default/2_vga.jpg"), !c.iconsGo);
    EXPECT_EQ(fs::exists(root / "bmp/default/3_vga.PNG"), !c.iconsGo);
    EXPECT_EQ(fs::exists(root / "bmp/vga/NVIconResVGA.dll"), !c.iconsGo);
    // The pictures of this screen stay.
    EXPECT_TRUE(fs::exists(root / "bmp/default/1.BMP"));
    // The VGA graphics library goes whatever the answer.
    EXPECT_FALSE(fs::exists(root / "NVResVGA.dll"));
    EXPECT_TRUE(fs::exists(root / "NVResQVGA.dll"));
  }
}

// The installation's icons as the build made them, registered as `nvdevice install` registers
// them, and the updater's "/deletevgaresources" run as the installer runs it on a 96-DPI screen,
// its question answered as asked: the default Yes deletes the icons only a high-resolution screen
// draws (the default set's "_vga" pictures, the 128 and 192 pixel sets), and keeps the 64 pixel
// set that is this screen's large size, so that a skin asking for large icons still gets 64
// pixels. No keeps them all.
TEST_F(Maintenance, TheVgaQuestionKeepsTheIconsOfThisScreensSizes) {
  const std::u16string updater = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", updater));
  const std::string install = nvtext::ToUtf8(DataPaths().m_InstallPath.GetText());
  const fs::path bmp = HostPath(install + "\\bmp");
  const fs::path built = fs::path(NV_BUILD_DIR) / "data" / "bmp";
  auto files = [](const fs::path& folder) {
    int count = 0;
    if (fs::exists(folder))
      for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file();
    return count;
  };
  auto vgaPictures = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(bmp / "default"))
      count += entry.path().filename().string().find("_vga.") != std::string::npos;
    return count;
  };
  for (const char* answer : {"IDNO", "IDYES"}) {
    SCOPED_TRACE(answer);
    fs::remove_all(bmp);
    fs::create_directories(bmp.parent_path());
    fs::copy(built, bmp, fs::copy_options::recursive);
    std::ifstream sets(built / ".iconsets");
    for (std::string line; std::getline(sets, line);) {
      std::istringstream fields(line);
      std::string name, folder, size, type;
      std::getline(fields, name, '\t');
      std::getline(fields, folder, '\t');
      std::getline(fields, size, '\t');
      std::getline(fields, type, '\t');
      const std::u16string set = nvtext::FromUtf8(name);
      DWORD pixels = 0, kind = 0;
      ASSERT_EQ(ScanWholeNumber(size.c_str(), 1, 1024, &pixels), WholeNumber::kInRange) << line;
      ASSERT_EQ(ScanWholeNumber(type.c_str(), 1, 3, &kind), WholeNumber::kInRange) << line;
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_ICONS_KEY, set.c_str(),
                                          nvtext::FromUtf8(install + "\\bmp\\" + folder).c_str()));
      ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_ICONS_SIZES_KEY, set.c_str(),
                                         pixels));
      ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_ICONS_TYPES_KEY, set.c_str(),
                                         kind));
    }
    const int large = files(bmp / "icons64");
    ASSERT_GT(large, 0);
    ASSERT_GT(vgaPictures(), 0);
    std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script", std::ios::trunc) << answer << "\n";

    std::u16string line = u"/deletevgaresources";
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(updater.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi));
    const bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    nvtest::EndStartedProgram(pi, 5000);
    ASSERT_TRUE(ended);

    const bool yes = std::string(answer) == "IDYES";
    EXPECT_EQ(files(bmp / "icons64"), large);
    EXPECT_EQ(RegisteredNumber(NV_ICONS_SIZES_KEY, u"VGA"), 64u);
    EXPECT_EQ(files(bmp / "icons32"), files(built / "icons32"));
    EXPECT_EQ(files(bmp / "icons96"), files(built / "icons96"));
    EXPECT_EQ(fs::exists(bmp / "icons128"), !yes);
    EXPECT_EQ(fs::exists(bmp / "icons192"), !yes);
    EXPECT_EQ(RegisteredNumber(NV_ICONS_SIZES_KEY, u"VGA Large"), yes ? 0u : 128u);
    EXPECT_EQ(RegisteredNumber(NV_ICONS_SIZES_KEY, u"VGA Largest"), yes ? 0u : 192u);
    EXPECT_EQ(vgaPictures() == 0, yes);

    // What a skin asking for large icons gets on this 96-DPI screen.
    DataPaths().Load();
    ASSERT_TRUE(NimbovaOptionsIcons().Load(nullptr));
    ASSERT_FALSE(ScreenDpi().highRes);
    EXPECT_EQ(NimbovaOptionsIcons().GetIconSet(NV_ICON_SIZE_LARGE)->GetSize(), 64);
  }
}

TEST(TemplateTestCommand, Parts) {
  struct Case {
    const char16_t* line;
    bool hasTemplate, hasCode, hasWindow;
    const char* templateFile;
    const char* code;
    uintptr_t window;
  } cases[] = {
      {u"/templatetest \"\\t\\a.cwf\" \"ABC\" 1234", true, true, true, "\\t\\a.cwf", "ABC", 1234},
      {u"/templatetest \"a b.cwf\" \"A C\" 0", true, true, true, "a b.cwf", "A C", 0},
      {u"/templatetest \"a.cwf\" \"ABC\"", true, true, false, "a.cwf", "ABC", 0},
      {u"/templatetest \"a.cwf\"", true, false, false, "a.cwf", "", 0},
      {u"/templatetest \"a.cwf\" \"ABC", true, false, false, "a.cwf", "", 0},
      {u"/templatetest", false, false, false, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.line));
    const CTemplateTestRequest r = ParseTemplateTestCommand(c.line);
    EXPECT_EQ(r.hasTemplate, c.hasTemplate);
    EXPECT_EQ(r.hasCode, c.hasCode);
    EXPECT_EQ(r.hasWindow, c.hasWindow);
    EXPECT_EQ(nvtext::ToUtf8(r.templateFile), c.templateFile);
    EXPECT_EQ(nvtext::ToUtf8(r.locationCode), c.code);
    EXPECT_EQ((uintptr_t)r.window, c.window);
  }
}

TEST(TemplateTestCommand, LinesReachTheSettingsWindow) {
  fs::create_directories(HostPath("\\templates"));
  std::ofstream(HostPath("\\templates\\quiet.cwf")) << "main {\n  string a = \"x\";\n}\n";
  std::ofstream(HostPath("\\templates\\broken.cwf")) << "main {\n  string a = \"x\"\n}\n";

  nvtest::UiThread ui;
  std::mutex lock;
  std::vector<std::string> lines;
  ui.SetHook([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg != WM_COPYDATA) return false;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    EXPECT_EQ((HWND)wParam, hwnd);
    EXPECT_EQ(data->dwData, (ULONG_PTR)NV_TEMPLATE_TEST_COPYDATA);
    const auto* text = static_cast<const char16_t*>(data->lpData);
    EXPECT_EQ(data->cbData, (DWORD)((std::char_traits<char16_t>::length(text) + 1) * 2));
    std::lock_guard<std::mutex> g(lock);
    lines.push_back(nvtext::ToUtf8(text));
    *result = 1;
    return true;
  });
  const std::string window = std::to_string((uintptr_t)ui.Main());

  // A script that runs but hands over no day: it fails, with its trace and "No data found".
  const std::u16string quiet =
      nvtext::FromUtf8("/templatetest \"\\templates\\quiet.cwf\" \"ABC\" " + window);
  EXPECT_FALSE(TestTemplate(quiet.c_str()));
  {
    std::lock_guard<std::mutex> g(lock);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Parsing file");
    EXPECT_EQ(lines.back(), "No data found");
    lines.clear();
  }

  const std::u16string broken =
      nvtext::FromUtf8("/templatetest \"\\templates\\broken.cwf\" \"ABC\" " + window);
  EXPECT_FALSE(TestTemplate(broken.c_str()));
  {
    std::lock_guard<std::mutex> g(lock);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Error ", 0), 0u) << lines.back();
    lines.clear();
  }

  // Without a location code, or without a window, nothing is run or sent.
  EXPECT_FALSE(TestTemplate(u"/templatetest \"\\templates\\quiet.cwf\""));
  EXPECT_FALSE(TestTemplate(u"/templatetest \"\\templates\\quiet.cwf\" \"ABC\" 0"));
  std::lock_guard<std::mutex> g(lock);
  EXPECT_TRUE(lines.empty());
}

TEST(TemplateTestCommand, AWindowThatIsGoneDoesNotHoldTheTest) {
  fs::create_directories(HostPath("\\templates"));
  std::ofstream(HostPath("\\templates\\quiet.cwf")) << "main {\n  string a = \"x\";\n}\n";
  // No window has this handle: every line is refused at once and the run still ends.
  EXPECT_FALSE(TemplateTestLine((HWND)(uintptr_t)0x7FFFFFF0u, u"line"));
  EXPECT_FALSE(TestTemplate(u"/templatetest \"\\templates\\quiet.cwf\" \"ABC\" 2147483632"));
}

// The test of the settings program stops as a download run does, at the abort that the console
// sends ("Nimbova Abort Download"): a script that loops (here as long as its page allows, a
// million passes and more) once ran on to its end whatever the user did.
TEST(TemplateTestCommand, AnAbortEndsTheTestAsItEndsARun) {
  dltest::KeepServersOnLoopback();
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port));
  const std::u16string updater = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", updater));
  fs::create_directories(HostPath("\\templates"));
  std::ofstream(HostPath("\\templates\\long.cwf"))
      << "main {\n  string a = \"x\";\n"
         "  open_url(\"http://\" + CityCode + \"/repeat/1000000/x\", \"t\");\n"
         "  while (a) { a = a + \"x\"; }\n}\n";

  nvtest::UiThread ui;
  std::mutex lock;
  std::condition_variable arrived;
  bool looping = false;
  ui.SetHook([&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg != WM_COPYDATA) return false;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (std::u16string(static_cast<const char16_t*>(data->lpData)) == u"while(true)") {
      std::lock_guard<std::mutex> g(lock);
      looping = true;
      arrived.notify_all();
    }
    *result = 1;
    return true;
  });
  std::u16string line = nvtext::FromUtf8(
      "/templatetest \"\\templates\\long.cwf\" \"127.0.0.1:" + std::to_string(port) + "\" " +
      std::to_string((uintptr_t)ui.Main()));
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(updater.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  {
    std::unique_lock<std::mutex> g(lock);
    const bool running = arrived.wait_for(g, std::chrono::seconds(30), [&] { return looping; });
    if (!running) nvtest::EndStartedProgram(pi, 5000);
    ASSERT_TRUE(running);
  }
  RegisterWindowMessages();
  BroadcastAbortDownload();
  const bool ended = WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0;
  nvtest::EndStartedProgram(pi, 5000);
  EXPECT_TRUE(ended);
  server.Stop();
}

// The test of the settings program ran a script for up to a fixed four minutes whatever the
// download time-out: it now ends when a download run of the script would, at twice the time-out.
TEST(TemplateTestCommand, TheTestEndsAtTheTimeLimitARunOfTheScriptHas) {
  dltest::KeepServersOnLoopback();
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port));
  const std::u16string updater = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", updater));
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DownloadTimeout_ms", 2000));
  fs::create_directories(HostPath("\\templates"));
  std::ofstream(HostPath("\\templates\\long.cwf"))
      << "main {\n  string a = \"x\";\n"
         "  open_url(\"http://\" + CityCode + \"/repeat/4000000/x\", \"t\");\n"
         "  while (a) { a = a + \"x\"; }\n}\n";

  nvtest::UiThread ui;
  std::mutex lock;
  std::vector<std::string> lines;
  ui.SetHook([&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg != WM_COPYDATA) return false;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const std::string text = nvtext::ToUtf8(static_cast<const char16_t*>(data->lpData));
    if (text.rfind("while", 0) != 0 && text.rfind("a = ", 0) != 0) {
      std::lock_guard<std::mutex> g(lock);
      lines.push_back(text);
    }
    *result = 1;
    return true;
  });
  std::u16string line = nvtext::FromUtf8(
      "/templatetest \"\\templates\\long.cwf\" \"127.0.0.1:" + std::to_string(port) + "\" " +
      std::to_string((uintptr_t)ui.Main()));
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(updater.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  // Well before the four minutes the test once took, and long after its 4 s.
  const bool ended = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
  nvtest::EndStartedProgram(pi, 5000);
  server.Stop();
  ASSERT_TRUE(ended);
  std::lock_guard<std::mutex> g(lock);
  bool limit = false;
  for (const std::string& text : lines)
    limit = limit || text == "stopped: the run took longer than its time limit (4000 ms)";
  EXPECT_TRUE(limit);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Error 17: the run took longer than its time limit (4000 ms)");
}

// The settings program's template test of a script whose second line is longer than the line
// buffer: the updater, run as the test runs it, names the line the error is on, not a line
// counted once more for every piece the long line was read in.
TEST(TemplateTestCommand, AnErrorOnALongLineIsToldAtThatLine) {
  const std::u16string updater = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", updater));
  fs::create_directories(HostPath("\\templates"));
  std::ofstream(HostPath("\\templates\\wide.cwf"))
      << "main {\n  string a = \"w\";" << std::string(2500, ' ') << "nonsense;\n  add_day;\n}\n";

  nvtest::UiThread ui;
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> lines;
  ui.SetHook([&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg != WM_COPYDATA) return false;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::lock_guard<std::mutex> g(lock);
    lines.push_back(nvtext::ToUtf8(static_cast<const char16_t*>(data->lpData)));
    arrived.notify_all();
    *result = 1;
    return true;
  });
  std::u16string line = nvtext::FromUtf8("/templatetest \"\\templates\\wide.cwf\" \"ABC\" " +
                                         std::to_string((uintptr_t)ui.Main()));
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(updater.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  const bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
  nvtest::EndStartedProgram(pi, 5000);
  ASSERT_TRUE(ended);
  std::lock_guard<std::mutex> g(lock);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Error 15 at line 2: Invalid Statement at line 2");
}
