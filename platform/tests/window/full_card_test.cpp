// A device whose storage is full or read-only, on a small file system the test mounts itself:
// a program that cannot make its message spool or its screen file says so on stderr and ends
// with a code of its own, never by a bus error. Without the right to mount (a sandbox) the cases
// are skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "platform/device/reserved_blocks.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/small_card.h"
#include "platform/testing/testing.h"
#include "platform/window/window.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A program with one window on the screen, as every program of the suite that has one.
NV_TEST_CHILD(onewindow) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"NVFullCard";
  RegisterClassW(&wc);
  HWND main = CreateWindowW(u"NVFullCard", u"Full card", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!main) return 10;
  UpdateWindow(main);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  DestroyWindow(main);
  return 0;
}

// A program with one window that runs until Return reaches it.
NV_TEST_CHILD(untilakey) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) PostQuitMessage(0);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  };
  wc.lpszClassName = u"NVFullCardKeys";
  RegisterClassW(&wc);
  HWND main = CreateWindowW(u"NVFullCardKeys", u"Keys", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!main) return 10;
  SetFocus(main);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  DestroyWindow(main);
  return 0;
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

class FullCard : public ::testing::Test {
 protected:
  static constexpr uint64_t kRoom = 16 * 1024 * 1024;

  void SetUp() override {
    const std::string card = nvtest::DeviceRoot() + "/card";
    // The program is this test program, as large as the build made it (with its debug
    // information or without).
    const std::string program = "/proc/" + std::to_string(getpid()) + "/exe";
    std::string why;
    // Room for the program, the device's registry and a run, and little else.
    if (!card_.Mount(card, nvtest::SmallCard::SpaceFor({program}) + kRoom, &why))
      GTEST_SKIP() << "no small file system can be mounted here: " << why;
    device_ = card + "/device";
    ASSERT_EQ(Tool("init"), 0);
    const std::string folder = device_ + "/fs/program files/quelmor/nimbova";
    ASSERT_EQ(nvtest::RunCommand("mkdir -p " + Quote(folder) + " && cp " + program + " " +
                                 Quote(folder + "/nvchild.exe")),
              0);
  }

  // nvdevice on the card's device; its output (stderr too) in *out.
  int Tool(const std::string& args, std::string* out = nullptr) {
    return nvtest::RunCommand("NIMBOVA_DEVICE=" + Quote(device_) + " " +
                                  Quote(nvtest::BuildDir() + "/bin/nvdevice") + " " + args + " 2>&1",
                              out);
  }

  int RunProgram(std::string* out) {
    return Tool("run " + Quote("\\program files\\quelmor\\nimbova\\nvchild.exe") + " nvchild:onewindow", out);
  }

  nvtest::SmallCard card_;
  std::string device_;
};

}  // namespace

TEST_F(FullCard, AProgramThatCannotKeepWhatItNeedsSaysSoAndEnds) {
  std::string out;
  ASSERT_EQ(RunProgram(&out), 0) << "the program runs on a card with room\n" << out;

  const struct {
    const char* what;
    uint64_t leave;  // bytes left free on the card
    int code;
    const char* said;
  } cases[] = {
      // Not even the spool's first page.
      {"a full card", 0, nvdev::kExitStorageFull, "message spool"},
      // The spool, but not a screen of 240 x 320 pixels.
      {"a card short of a screen", 64 * 1024, nvdev::kExitStorageFull, "screen file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(card_.Fill(c.leave));
    out.clear();
    EXPECT_EQ(RunProgram(&out), c.code) << out;
    EXPECT_NE(out.find("the device's storage is full"), std::string::npos) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
  }

  // Read-only: told the same way, with the code of a write-protected card.
  ASSERT_TRUE(card_.Unfill());
  ASSERT_TRUE(card_.MakeReadOnly());
  out.clear();
  EXPECT_EQ(RunProgram(&out), nvdev::kExitStorageReadOnly) << out;
  EXPECT_NE(out.find("the device's storage is read-only"), std::string::npos) << out;
}

// The device tool on a card that filled up while a program runs: a key, a tap or a screenshot
// cannot make its reply event, and the tool says that the storage is full.
TEST_F(FullCard, TheDeviceToolTellsAFullCardAsFull) {
  std::string ran;
  int rc = -1;
  std::thread program([&] {
    rc = Tool("run " + Quote("\\program files\\quelmor\\nimbova\\nvchild.exe") + " nvchild:untilakey", &ran);
  });
  std::string out;
  // The program is up once a key can be told to it (it ignores a shift key).
  bool up = false;
  for (int i = 0; i < 600 && !up; ++i) {
    up = Tool("key nvchild 0x10", &out) == 0;
    if (!up) usleep(100 * 1000);
  }
  ASSERT_TRUE(up) << out;
  ASSERT_TRUE(card_.Fill(0));
  for (const char* command : {"key nvchild RETURN", "tap nvchild 10 10", "screenshot nvchild shot.png"}) {
    SCOPED_TRACE(command);
    out.clear();
    EXPECT_EQ(Tool(command, &out), 1) << out;
    EXPECT_NE(out.find("the device's storage is full"), std::string::npos) << out;
  }
  ASSERT_TRUE(card_.Unfill());
  EXPECT_EQ(Tool("key nvchild RETURN", &out), 0) << out;
  program.join();
  EXPECT_EQ(rc, 0) << ran;
}
