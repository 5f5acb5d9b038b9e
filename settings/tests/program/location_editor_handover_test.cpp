// The location editor the updater opens after it added a place (it starts the settings program
// with the place's index, or hands that request to the running program) shows its first row,
// the custom-code box and its label, whole inside the screen at QVGA and VGA, upright and turned:
// on a program it starts, and on a running one whose editor was scrolled with the input panel up.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/registry/Registry.h"
#include "core/signalling/ProcessControl.h"
#include "core/tests/support/screen_text_testutil.h"
#include "platform/draw/decode.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 60000;
constexpr char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";

struct Screen {
  const char* name;
  DWORD width, height, dpi;
};
const Screen kScreens[] = {{"QVGA", 240, 320, 96},
                           {"QVGA_landscape", 320, 240, 96},
                           {"VGA", 480, 640, 192},
                           {"VGA_landscape", 640, 480, 192}};

class EditorHandOver : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    const Screen& s = GetParam();
    nvtest::SetDeviceDword(u"ScreenWidth", s.width);
    nvtest::SetDeviceDword(u"ScreenHeight", s.height);
    nvtest::SetDeviceDword(u"DpiX", s.dpi);
    nvtest::SetDeviceDword(u"DpiY", s.dpi);
    ASSERT_NO_FATAL_FAILURE(InstallWithOneLocation());
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
    scale_ = (int)s.dpi / 96;
  }
  void TearDown() override {
    nvtest::EndStartedProgram(running_, kGuardMs);
    // The program the updater started is ended too.
    DWORD id = 0;
    if (RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_SKYTUNE, &id) && id != 0) {
      if (HANDLE started = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(started, 0);
        WaitForSingleObject(started, kGuardMs);
        CloseHandle(started);
      }
    }
  }

  // The updater adds the place nearest to London's position, as its command does; its box that
  // says so is answered as by default, and it hands the new location's editor on.
  static void UpdaterAddsLondon() {
    std::u16string line = u"/addlocationclosettothesecoordinates 51.51 0.11";
    PROCESS_INFORMATION updater{};
    ASSERT_TRUE(CreateProcessW(kUpdater, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &updater));
    EXPECT_EQ(WaitForSingleObject(updater.hProcess, kGuardMs), WAIT_OBJECT_0);
    nvtest::EndStartedProgram(updater, kGuardMs);
    ASSERT_EQ(StoredCode(2), u"UKXX0085");
  }

  // The editor of London opened (the program logs it) and the program idle after it.
  static void WaitForLondonsEditor() {
    const std::string opened = "EditLocation 1 UKXX0085";
    std::string log;
    for (int i = 0; i < kAttempts && log.find(opened) == std::string::npos; ++i) {
      Sleep(25);
      // The log is UTF-16: its ASCII lines read as ASCII once the high bytes are gone.
      std::ifstream in(nvtest::DeviceRoot() + "/fs/NV_setup.txt", std::ios::binary);
      log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      log.erase(std::remove(log.begin(), log.end(), '\0'), log.end());
    }
    ASSERT_NE(log.find(opened), std::string::npos) << log;
    ASSERT_EQ(TitleBecomes("Location"), "Location");
    RunTool("key Skytune 0x10");
  }

  consoletest::Shot Screenshot(const std::string& name) const {
    const std::string path = nvtest::DeviceRoot() + "/" + name + ".png";
    RunTool("screenshot Skytune " + Quote(path));
    if (const char* keep = getenv("NV_TEST_SCREENSHOTS"))
      RunTool("screenshot Skytune " + Quote(std::string(keep) + "/EditorHandOver-" +
                                            GetParam().name + "-" + name + ".png"));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    consoletest::Shot shot;
    std::string why;
    EXPECT_TRUE(nvimgdec::Decode(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                 nvimgdec::Format::Png, &shot.image, &why))
        << why;
    return shot;
  }

  // The first row whole: its box (the custom-code check box with its label, drawn inside the
  // focus frame) begins below the screen's top edge, with white above it, and the label's ink
  // lies under the frame's top. A row cut at the edge has its frame or ink on the first row of
  // pixels, or no frame at all.
  void ExpectFirstRowWhole(const std::string& name) const {
    const consoletest::Shot shot = Screenshot(name);
    const int width = shot.image.width;
    ASSERT_GT(width, 0);
    auto inked = [&](int y, int threshold) {
      int n = 0;
      for (int x = 0; x < width - 20 * scale_; ++x) n += (int)(shot.At(x, y) & 0xFF) < threshold;
      return n;
    };
    int top = -1;
    for (int y = 0; y < shot.image.height / 4 && top < 0; ++y)
      if (inked(y, 0xC0) > 0) top = y;
    EXPECT_GE(top, 1) << name << ": the first row touches the screen's top edge";
    // The frame's top line runs across most of the row; the label's letters come below it.
    EXPECT_GE(inked(std::max(top, 0), 0xC0), width / 4)
        << name << ": no frame at the top of the row";
    int letters = 0;
    for (int y = top + 2 * scale_; y < top + 14 * scale_; ++y) letters += inked(y, 0x80);
    EXPECT_GT(letters, 40 * scale_) << name << ": the label's letters are not under the frame";
  }

  PROCESS_INFORMATION running_{};
  int scale_ = 1;
};

TEST_P(EditorHandOver, TheEditorAStartOpensShowsItsFirstRowWhole) {
  ASSERT_NO_FATAL_FAILURE(UpdaterAddsLondon());
  ASSERT_NO_FATAL_FAILURE(WaitForLondonsEditor());
  ExpectFirstRowWhole("started");
}

TEST_P(EditorHandOver, TheEditorHandedToARunningProgramShowsItsFirstRowWhole) {
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"1 0", &running_));
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  // Down to the name box: the input panel goes up and the page scrolls with the focus.
  Keys({"DOWN", "DOWN", "DOWN", "DOWN"});
  ASSERT_NO_FATAL_FAILURE(UpdaterAddsLondon());
  RunTool("key Skytune 0x10");
  ASSERT_NO_FATAL_FAILURE(WaitForLondonsEditor());
  ExpectFirstRowWhole("handed-over");
}

INSTANTIATE_TEST_SUITE_P(Screens, EditorHandOver, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& p) { return p.param.name; });

}  // namespace
