// about.exe as a program on a test device with the suite installed and a user at the screen: its
// screen at QVGA and VGA, the soft key and "Nimbova Shutdown Now" that close it (each followed by
// "Nimbova Options Changed"), and a second start that replaces the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/registry/Registry.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "platform/draw/decode.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"

namespace {

const char16_t kAbout[] = u"\\program files\\quelmor\\nimbova\\about.exe";
const DWORD kGuardMs = 60000;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int Tool(const std::string& args, std::string* out = nullptr) {
  return nvtest::RunCommand(Quote(nvtest::BuildDir() + "/bin/nvdevice") + " " + args + " 2>&1", out);
}

struct ScreenCase {
  const char* name;
  unsigned width, height, dpi;
};

class AboutProgram : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override {
    std::string out;
    ASSERT_EQ(Tool("install --files-only " + Quote(nvtest::BuildDir()), &out), 0) << out;
    // The dialog waits for the soft key instead of taking its default answer at once.
    nvtest::SetDeviceDword(u"UserAtScreen", 1);
    const ScreenCase& c = GetParam();
    nvtest::SetDeviceDword(u"ScreenWidth", c.width);
    nvtest::SetDeviceDword(u"ScreenHeight", c.height);
    nvtest::SetDeviceDword(u"DpiX", c.dpi);
    nvtest::SetDeviceDword(u"DpiY", c.dpi);
    RegisterWindowMessages();
  }

  void TearDown() override {
    for (HANDLE process : {first_, second_}) {
      if (!process) continue;
      if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, kGuardMs);
      }
      CloseHandle(process);
    }
  }

  // The started process (closed by TearDown) or null; its id into *id.
  static HANDLE Start(DWORD* id = nullptr) {
    std::u16string line;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(kAbout, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
      return nullptr;
    CloseHandle(pi.hThread);
    if (id) *id = pi.dwProcessId;
    return pi.hProcess;
  }

  // A screenshot of the running about screen once it shows its logo; kept in NV_TEST_SCREENSHOTS.
  nvimgdec::Image ShownScreen(const std::string& name) {
    const std::string path = nvtest::DeviceRoot() + "/" + name + ".png";
    nvimgdec::Image image;
    for (int attempt = 0; attempt < 400; ++attempt) {
      std::string out;
      if (Tool("screenshot about.exe " + Quote(path), &out) == 0 && Decode(path, &image) && Dark(image) > 0) break;
      Sleep(25);
    }
    if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
      std::filesystem::copy_file(path, std::string(keep) + "/about-" + GetParam().name + "-" + name + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove(path);
    return image;
  }

  static bool Decode(const std::string& path, nvimgdec::Image* image) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    std::string why;
    return !s.empty() && nvimgdec::Decode(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                                          nvimgdec::Format::Png, image, &why);
  }

  static uint32_t At(const nvimgdec::Image& image, int x, int y) {
    return image.pixels[(size_t)y * (size_t)image.width + (size_t)x] & 0xFFFFFFu;
  }

  // Black text pixels.
  static int Dark(const nvimgdec::Image& image, int top = 0, int bottom = -1) {
    int count = 0;
    if (bottom < 0) bottom = image.height;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < image.width; ++x) count += At(image, x, y) == 0;
    return count;
  }

  HANDLE first_ = nullptr;
  HANDLE second_ = nullptr;
};

// The process's exit code once it ended; -1 when it did not end in time.
long ExitCodeOf(HANDLE process) {
  if (WaitForSingleObject(process, kGuardMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return (long)code;
}

TEST_P(AboutProgram, ShowsTheLogoAndTheTextsAndTheSoftKeyClosesIt) {
  sigtest::Receiver receiver;
  ASSERT_TRUE(receiver.Window());
  first_ = Start();
  ASSERT_TRUE(first_);
  const nvimgdec::Image shot = ShownScreen("screen");
  ASSERT_GT(shot.width, 0);
  EXPECT_EQ(shot.width, (int)GetParam().width);
  const int scale = (int)GetParam().dpi / 96;
  // The logo's transparent red never shows; black text lies below the logo, and the grey notice
  // near the bottom.
  int red = 0, grey = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      red += At(shot, x, y) == 0xFF0000u;
      if (y > shot.height * 3 / 4) grey += At(shot, x, y) == 0xA0A0A0u;
    }
  }
  EXPECT_EQ(red, 0);
  EXPECT_GT(grey, 0);
  EXPECT_GT(Dark(shot, 48 * scale, shot.height / 2), 50);

  std::string out;
  ASSERT_EQ(Tool("key about.exe F1", &out), 0) << out;
  EXPECT_EQ(ExitCodeOf(first_), 0);
  EXPECT_TRUE(receiver.WaitFor(m_NV_Msg_OptionsChanged, kGuardMs));
}

TEST_P(AboutProgram, ShutdownClosesTheScreenAndStillTellsOfChangedOptions) {
  sigtest::Receiver receiver;
  ASSERT_TRUE(receiver.Window());
  first_ = Start();
  ASSERT_TRUE(first_);
  ASSERT_GT(ShownScreen("before-shutdown").width, 0);
  PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
  EXPECT_EQ(ExitCodeOf(first_), 0);
  EXPECT_TRUE(receiver.WaitFor(m_NV_Msg_OptionsChanged, kGuardMs));
}

TEST_P(AboutProgram, ASecondStartEndsTheFirstAndRecordsItself) {
  DWORD firstId = 0, secondId = 0, recorded = 0;
  first_ = Start(&firstId);
  ASSERT_TRUE(first_);
  ASSERT_GT(ShownScreen("first").width, 0);
  ASSERT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_ABOUT, &recorded));
  EXPECT_EQ(recorded, firstId);
  second_ = Start(&secondId);
  ASSERT_TRUE(second_);
  EXPECT_EQ(ExitCodeOf(first_), 999);
  ASSERT_GT(ShownScreen("second").width, 0);
  ASSERT_TRUE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_ABOUT, &recorded));
  EXPECT_EQ(recorded, secondId);
}

INSTANTIATE_TEST_SUITE_P(Screens, AboutProgram,
                         ::testing::Values(ScreenCase{"qvga", 240, 320, 96}, ScreenCase{"vga", 480, 640, 192},
                                           ScreenCase{"vga_landscape", 640, 480, 192}),
                         [](const ::testing::TestParamInfo<ScreenCase>& screen) { return std::string(screen.param.name); });

}  // namespace
