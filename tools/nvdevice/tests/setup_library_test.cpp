// nvdevice install and uninstall with the suite's own build: the installer library's entry
// points run around the copying, as the handheld's package installer called them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/device.h"
#include "platform/dialog/dialog.h"
#include "platform/draw/decode.h"
#include "platform/draw/gdi.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/notify/notify.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/toolhelp/toolhelp.h"
#include "platform/window/device_screen.h"
#include "platform/window/window.h"
#include "tools/nvdevice/tests/nvdevice_testing.h"

using nvdevtest::Nv;

namespace {

const std::string kProductKey = "HKCU\\SOFTWARE\\Quelmor\\Nimbova";
const std::string kItemKey = "HKLM\\Software\\Microsoft\\Today\\Items\\Nimbova";
const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool HasValue(const std::string& key, const std::string& name) {
  return Nv("reg get '" + key + "' '" + name + "'") == 0;
}

void AppendScript(const std::string& lines) {
  std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script", std::ios::app) << lines;
}

std::string AnswerLog() { return nvdevtest::ReadFile(nvtest::DeviceRoot() + "/run/msgbox.log"); }

// The programs of the device's timed starts.
std::vector<std::u16string> TimedStarts() {
  std::vector<std::u16string> programs;
  DWORD count = 0;
  CeGetUserNotificationHandles(nullptr, 0, &count);
  std::vector<HANDLE> handles(count);
  if (count && !CeGetUserNotificationHandles(handles.data(), count, &count)) return programs;
  for (HANDLE h : handles) {
    DWORD needed = 0;
    CeGetUserNotification(h, 0, &needed, nullptr);
    std::vector<uint64_t> buffer((needed + 7) / 8 + 1);
    if (!CeGetUserNotification(h, needed, &needed, reinterpret_cast<LPBYTE>(buffer.data()))) continue;
    programs.push_back(reinterpret_cast<CE_NOTIFICATION_INFO_HEADER*>(buffer.data())->pcent->lpszApplication);
  }
  return programs;
}

bool HasStubStart() {
  for (const auto& program : TimedStarts()) {
    if (program.find(u"nvcmstub.exe") != std::u16string::npos) return true;
  }
  return false;
}

// Waits for the updaters the installer library started (it does not wait for them itself).
void WaitForUpdaters() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  std::vector<HANDLE> updaters;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (std::u16string(entry.szExeFile) != u"nvupdater.exe") continue;
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) updaters.push_back(process);
  }
  CloseToolhelp32Snapshot(snapshot);
  for (HANDLE process : updaters) {
    EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
    CloseHandle(process);
  }
}

void InstallTheBuild() {
  ASSERT_EQ(Nv("init"), 0);
  std::string out;
  // Scheduled updates that wake the device (the cellular question left out), for which the
  // updater registers the connection stub's timed starts.
  ASSERT_EQ(Nv("reg set '" + kProductKey + "\\Update' UpdateType dword " + std::to_string(0x1F8303EFu | 0x4C00u), &out),
            0)
      << out;
  ASSERT_EQ(Nv("install '" + nvtest::BuildDir() + "'", &out), 0) << out;
  WaitForUpdaters();
}

}  // namespace

// The installer library stops the suite's programs and waits for the home screen for some
// twenty seconds before its dialog: meanwhile the device screen says the installation is under
// way rather than staying blank.
TEST(NvDeviceSetupLibrary, TheScreenSaysItIsInstallingWhileTheLibraryWorks) {
  ASSERT_EQ(Nv("init"), 0);
  int code = -1;
  std::string out;
  std::thread install([&] { code = Nv("install '" + nvtest::BuildDir() + "'", &out); });
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<nvwin::ScreenWindow> shown;
  for (int i = 0; i < 2400 && shown.empty(); ++i) {
    shown = nvwin::ScreenWindows();
    if (shown.empty()) WaitForSingleObject(never, 25);
  }
  CloseHandle(never);
  ASSERT_FALSE(shown.empty()) << "nothing was shown during the installation";
  HWND screen = FindWindowW(u"NvDeviceInstaller", nullptr);
  EXPECT_TRUE(screen && IsWindowVisible(screen)) << "the first thing shown is the installer's own screen";
  install.join();
  EXPECT_EQ(code, 0) << out;
  WaitForUpdaters();
}

TEST(NvDeviceSetupLibrary, InstallAndRemovalComeAndGoThroughTheInstallerLibrary) {
  InstallTheBuild();
  EXPECT_EQ(nvdevtest::Get(kProductKey, "InstallPath"), "\\program files\\Quelmor\\Nimbova");
  EXPECT_EQ(nvdevtest::Get(kProductKey, "AppExePath"), "\\program files\\Quelmor\\Nimbova\\Skyloom.exe");
  // The headless setup dialog completed the installation in the device's language.
  EXPECT_NE(AnswerLog().find("dialog caption=\"Nimbova Installation\" press=1 by=default"), std::string::npos);
  EXPECT_EQ(nvdevtest::Get(kProductKey, "LocaleFilename"), "1033");
  EXPECT_EQ(nvdevtest::Get(kItemKey, "DLL"), "\\windows\\nimbova.dll");
  EXPECT_TRUE(HasStubStart());
  EXPECT_TRUE(Exists(kInstall + u"\\Skyloom.exe"));
  EXPECT_TRUE(Exists(u"\\windows\\nvcmstub.exe"));

  AppendScript("IDNO\n");  // "Save Settings?"
  std::string out;
  ASSERT_EQ(Nv("uninstall", &out), 0) << out;
  EXPECT_NE(AnswerLog().find("caption=\"Save Settings?\""), std::string::npos);
  EXPECT_FALSE(Exists(kInstall));
  for (const char16_t* file : {u"\\windows\\nvcmstub.exe", u"\\windows\\nimbova.dll", u"\\windows\\nvtoday.exe",
                               u"\\windows\\AppMgr\\NVSetupDLL.dll"}) {
    EXPECT_FALSE(Exists(file)) << nvtext::ToUtf8(file);
  }
  EXPECT_NE(Nv("reg get '" + kProductKey + "'"), 0);
  EXPECT_NE(Nv("reg get '" + kItemKey + "'"), 0);
  EXPECT_FALSE(HasStubStart());
  EXPECT_NE(Nv("uninstall", &out), 0);
  EXPECT_NE(out.find("not installed"), std::string::npos) << out;
}

TEST(NvDeviceSetupLibrary, ARemovalThatKeepsTheSettingsKeepsThemAndTheCachedPictures) {
  InstallTheBuild();
  std::ofstream(nvfs::HostPath((kInstall + u"\\cache\\USNY0996-1.jpg").c_str(), true)) << "jpeg";
  AppendScript("IDYES\n");
  std::string out;
  ASSERT_EQ(Nv("uninstall", &out), 0) << out;
  EXPECT_TRUE(HasValue(kProductKey, "InstallPath"));
  EXPECT_TRUE(Exists(kInstall + u"\\cache\\USNY0996-1.jpg"));
  EXPECT_FALSE(Exists(kInstall + u"\\Skyloom.exe"));
  EXPECT_FALSE(Exists(kInstall + u"\\NV_ENU.dll"));
}

// A person at the screen answers the dialog by taps: the check box is cleared, so another
// language's library stays, and "Complete installation" ends the installation.
TEST(NvDeviceSetupLibrary, TheSetupDialogIsAnsweredByTaps) {
  ASSERT_EQ(Nv("init"), 0);
  ASSERT_EQ(Nv("reg set 'HKLM\\Platform' UserAtScreen dword 1"), 0);
  const std::string source = nvtest::DeviceRoot() + "/fra.txt";
  std::ofstream(source) << "29999\t1036\n";
  const std::string french = nvfs::HostPath((kInstall + u"\\nv_fra.dll").c_str(), true);
  ASSERT_TRUE(nvdev::MakeDirs(french.substr(0, french.rfind('/'))));
  ASSERT_EQ(nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvbundle' --strings '" + source + "' --output '" +
                               french + "'"),
            0);
  std::string out, installOut;
  int installRc = -1;
  {
    std::thread installer([&] {
      installRc = nvtest::RunCommand(nvdevtest::Tool() + " install '" + nvtest::BuildDir() + "' 2>&1", &installOut);
    });
    HWND dialog = nullptr;
    // Whatever fails below, the dialog is ended so that the installation can finish.
    struct EndDialogAtExit {
      std::thread& installer;
      HWND& dialog;
      ~EndDialogAtExit() {
        if (dialog && IsWindow(dialog)) PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        installer.join();
      }
    } guard{installer, dialog};
    // The dialog comes after the suite's programs were given their time to quit.
    for (int i = 0; i < 600 && !dialog; ++i) {
      dialog = FindWindowW(nullptr, u"Nimbova Installation");
      if (!dialog) Sleep(100);
    }
    ASSERT_TRUE(dialog);
    // The dialog waits for taps; the updaters the library starts after it take their default
    // answers again.
    ASSERT_EQ(Nv("reg set 'HKLM\\Platform' UserAtScreen dword 0"), 0);
    DWORD pid = 0;
    GetWindowThreadProcessId(dialog, &pid);
    const std::string program = std::to_string(pid);
    ASSERT_EQ(Nv("screenshot " + program + " '" + nvtest::DeviceRoot() + "/setup.png'", &out), 0) << out;
    ASSERT_EQ(Nv("tap " + program + " 192 140", &out), 0) << out;  // the check box
    ASSERT_EQ(Nv("tap " + program + " 120 255", &out), 0) << out;  // "Complete installation"
  }
  EXPECT_EQ(installRc, 0) << installOut;
  WaitForUpdaters();
  EXPECT_TRUE(Exists(kInstall + u"\\nv_fra.dll"));
  EXPECT_EQ(nvdevtest::Get(kProductKey, "LocaleFilename"), "1033");
  // The terminal said that a question waited in the host window; the person's answer is
  // recorded, and no script's or default's.
  EXPECT_NE(installOut.find("nvdevice: NVSetupDLL asks a question in the host window"), std::string::npos)
      << installOut;
  const std::string log = AnswerLog();
  const size_t ended = log.find("dialog caption=\"Nimbova Installation\" end=");
  ASSERT_NE(ended, std::string::npos) << log;
  EXPECT_NE(log.substr(ended, log.find('\n', ended) - ended).find(" by=person"), std::string::npos) << log;
  EXPECT_EQ(log.find("dialog caption=\"Nimbova Installation\" press="), std::string::npos) << log;
}

// A question of the installer library shows over the installer's own screen, its band with the
// installer's name across the top and its face colour around the box, never over a blank one.
TEST(NvDeviceSetupLibrary, TheRemovalsQuestionShowsOverTheInstallersScreen) {
  InstallTheBuild();
  ASSERT_EQ(Nv("reg set 'HKLM\\Platform' UserAtScreen dword 1"), 0);
  std::string out;
  int rc = -1;
  std::thread remover([&] { rc = Nv("uninstall", &out); });
  HWND box = nullptr;
  for (int i = 0; i < 600 && !box; ++i) {
    box = FindWindowW(u"NvMessageBox", u"Save Settings?");
    if (!box) Sleep(100);
  }
  DWORD pid = 0;
  if (box) GetWindowThreadProcessId(box, &pid);
  const std::string program = std::to_string(pid);
  const std::string shot = nvtest::DeviceRoot() + "/question.png";
  std::string shotOut;
  const int shotRc = box ? Nv("screenshot " + program + " '" + shot + "'", &shotOut) : -1;
  // Answered whatever the screen showed, so that the removal ends.
  EXPECT_EQ(Nv("reg set 'HKLM\\Platform' UserAtScreen dword 0"), 0);
  if (box) {
    EXPECT_EQ(Nv("key " + program + " RETURN"), 0);
  }
  remover.join();
  ASSERT_TRUE(box) << "no question was asked";
  EXPECT_EQ(rc, 0) << out;
  ASSERT_EQ(shotRc, 0) << shotOut;
  const std::string png = nvdevtest::ReadFile(shot);
  nvimgdec::Image image;
  std::string why;
  ASSERT_TRUE(nvimgdec::Decode(reinterpret_cast<const uint8_t*>(png.data()), png.size(), nvimgdec::Format::Png,
                               &image, &why))
      << why;
  auto at = [&](int x, int y) {
    const uint32_t p = image.pixels[(size_t)y * (size_t)image.width + (size_t)x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  };
  EXPECT_EQ(at(2, 2), GetSysColor(COLOR_ACTIVECAPTION)) << "the installer's band across the top";
  EXPECT_EQ(at(2, image.height - 3), GetSysColor(COLOR_BTNFACE)) << "the installer's screen around the box";
}
