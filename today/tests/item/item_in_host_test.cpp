// The suite's home-screen item in the home-screen host, as installed on a device: loaded by
// ordinal, asked for its height, showing its first panel for the selected location, opening the
// console when tapped, and unloaded without a thread left behind. Screenshots at QVGA and VGA in
// both orientations.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "core/tests/support/forecast_testutil.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"
#include "platform/window/device_screen.h"
#include "today/tests/item/item_test_support.h"
#include "tools/nvtoday/TodayHost.h"

namespace {

int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

using itemtest::InstallWithHome;
using itemtest::Screen;

class ItemInHost : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    itemtest::UseScreen(GetParam());
    ASSERT_NO_FATAL_FAILURE(InstallWithHome());
    ui_ = std::make_unique<nvtest::UiThread>();
    ui_->Run([&] { ASSERT_TRUE(host_.Create(nullptr)); });
    ASSERT_EQ(host_.ItemCount(), 1u);
  }
  void TearDown() override {
    if (host_.Window()) ui_->Run([&] { DestroyWindow(host_.Window()); });
    ui_.reset();
  }
  // Runs the host's periodic refresh until the item asks for another height than `from`.
  bool WaitForHeightOtherThan(int from) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      int height = 0;
      ui_->Run([&] {
        host_.Refresh();
        height = host_.Item(0).Height();
      });
      if (height != from) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::unique_ptr<nvtest::UiThread> ui_;
  nvtoday::CTodayHost host_;
};

TEST_P(ItemInHost, ShowsItsFirstPanelAtTheHeightItAsksAndLeavesNoThreadWhenUnloaded) {
  const Screen& s = GetParam();
  ASSERT_TRUE(host_.Item(0).HasOptions());
  // Before any panel the item asks for 60 pixels at 96 DPI.
  const int first = (60 * (int)s.dpi + 48) / 96;
  EXPECT_EQ(host_.Item(0).Height(), first);
  ui_->Run([&] { UpdateWindow(host_.Item(0).Window()); });  // the first paint ends the start-up delay
  ASSERT_TRUE(WaitForHeightOtherThan(first)) << "the item never asked for its panel's height";
  int height = host_.Item(0).Height();
  EXPECT_GT(height, 0);
  EXPECT_LT(height, (int)s.height);
  RECT placed{};
  ui_->Run([&] {
    GetWindowRect(host_.Item(0).Window(), &placed);
    UpdateWindow(host_.Item(0).Window());
  });
  EXPECT_EQ(placed.bottom - placed.top, height);
  ASSERT_TRUE(ui_->Idle());
  // The skin's texts lie on the watermark, which is pure white only in the screen's last row:
  // no white box behind any of them.
  nvgdi::ScreenFrame frame;
  nvwin::ComposeDeviceScreen(&frame);
  ASSERT_GE(frame.height, (int)placed.bottom);
  // The status icon in the top-left corner has a white mark of its own.
  const int icon = 24 * (int)s.dpi / 96;
  // An empty item has no white box either: the panel's texts must be there, dark on the light
  // watermark (the host once painted its watermark over an item that had already painted).
  int white = 0, dark = 0;
  for (int y = std::max(0, (int)placed.top); y < placed.bottom; ++y) {
    for (int x = std::max(0, (int)placed.left); x < placed.right && x < frame.width; ++x) {
      if (x < placed.left + icon && y < placed.top + icon) continue;
      const uint32_t pixel = frame.pixels[(size_t)(y * frame.width + x)];
      white += (pixel & 0xFFFFFF) == 0xFFFFFF;
      const int sum = (int)((pixel >> 16) & 0xFF) + (int)((pixel >> 8) & 0xFF) + (int)(pixel & 0xFF);
      dark += sum < 3 * 128;
    }
  }
  EXPECT_EQ(white, 0) << "white pixels in the item";
  EXPECT_GT(dark, 100) << "the item's panel shows no text";
  std::string picture = nvtest::DeviceRoot() + "/today-" + s.name + ".png";
  ASSERT_TRUE(nvwin::WriteDeviceScreenPng(picture));
  if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
    std::filesystem::copy_file(picture, std::string(keep) + "/today-" + s.name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
  }

  ui_->Run([&] { DestroyWindow(host_.Window()); });
  EXPECT_EQ(host_.ItemCount(), 0u);
  ui_.reset();
  // The platform starts a few threads of its own on first use and keeps them; the item's threads
  // go with it: a second load and unload leaves as many threads as the first.
  const int afterFirst = ThreadCount();
  ui_ = std::make_unique<nvtest::UiThread>();
  nvtoday::CTodayHost again;
  ui_->Run([&] { ASSERT_TRUE(again.Create(nullptr)); });
  ASSERT_EQ(again.ItemCount(), 1u);
  ui_->Run([&] { UpdateWindow(again.Item(0).Window()); });
  EXPECT_TRUE(ui_->Idle());
  ui_->Run([&] { DestroyWindow(again.Window()); });
  ui_.reset();
  // A thread of the item is joined when the item goes, but the kernel may list it a moment
  // longer on a busy machine: the count is awaited, for long enough that a thread left running
  // still fails the test.
  for (int i = 0; i < 200 && ThreadCount() > afterFirst; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(ThreadCount(), afterFirst) << "the builder (and every other thread of the item) is gone";
}

TEST_P(ItemInHost, ATapOnTheItemOpensTheConsoleAtItsLocation) {
  // The console stand-in records its command line.
  const std::u16string console = u"\\program files\\quelmor\\nimbova\\Skyloom.exe";
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_argument_recorder", console));
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, u"nimbova skin test program started");
  const int first = host_.Item(0).Height();
  ui_->Run([&] { UpdateWindow(host_.Item(0).Window()); });
  ASSERT_TRUE(WaitForHeightOtherThan(first));
  ASSERT_TRUE(ui_->Idle());
  // The item may still be settling to its new height, its panel built for the old one: a tap
  // that finds no target does nothing, so the test taps again until one opens the console.
  bool opened = false;
  for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
    POINT at{};
    ui_->Run([&] {
      RECT rc{};
      GetClientRect(host_.Item(0).Window(), &rc);
      // Low in the item: below its tab bar, on the panel.
      at = POINT{rc.right / 2, rc.bottom * 2 / 3};
      ClientToScreen(host_.Item(0).Window(), &at);
    });
    ui_->Tap(at.x, at.y);
    opened = WaitForSingleObject(started, 1000) == WAIT_OBJECT_0;
  }
  ASSERT_TRUE(opened);
  std::ifstream in(nvtest::DeviceRoot() + "/fs/started.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 2) text += bytes[i];
  EXPECT_EQ(text.substr(text.find('\n') + 1), "0 0 0") << text;
  CloseHandle(started);
}

// The item's rows as the device screen shows them, from its top; the item's height.
struct ItemRows {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Loads the item in a host at QVGA, waits for its panel and returns what it shows.
void ShowItem(ItemRows* rows) {
  auto ui = std::make_unique<nvtest::UiThread>();
  nvtoday::CTodayHost host;
  ui->Run([&] { ASSERT_TRUE(host.Create(nullptr)); });
  ASSERT_EQ(host.ItemCount(), 1u);
  const int first = host.Item(0).Height();
  ui->Run([&] { UpdateWindow(host.Item(0).Window()); });
  // The first panel asks for its height; the panel for that height follows.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int height = first;
  while (height == first && std::chrono::steady_clock::now() < end) {
    ui->Run([&] {
      host.Refresh();
      height = host.Item(0).Height();
    });
    if (height == first) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(height, first);
  // The builder may still be drawing the panel of the new height: the item's rows are taken once
  // two screens in a row show the same.
  std::vector<uint32_t> last;
  for (bool settled = false; !settled && std::chrono::steady_clock::now() < end;) {
    ASSERT_TRUE(ui->Idle());
    RECT placed{};
    ui->Run([&] {
      host.Refresh();
      GetWindowRect(host.Item(0).Window(), &placed);
      UpdateWindow(host.Item(0).Window());
    });
    ASSERT_TRUE(ui->Idle());
    nvgdi::ScreenFrame frame;
    nvwin::ComposeDeviceScreen(&frame);
    rows->width = placed.right - placed.left;
    rows->height = host.Item(0).Height();
    rows->pixels.clear();
    for (int y = placed.top; y < placed.top + rows->height && y < frame.height; ++y)
      for (int x = placed.left; x < placed.right; ++x) rows->pixels.push_back(frame.pixels[(size_t)(y * frame.width + x)]);
    settled = rows->pixels == last;
    last = rows->pixels;
    if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(nvwin::WriteDeviceScreenPng(nvtest::DeviceRoot() + "/item-rows.png"));
  if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
    static int shot = 0;
    std::filesystem::copy_file(nvtest::DeviceRoot() + "/item-rows.png",
                               std::string(keep) + "/item-rows-" + std::to_string(++shot) + ".png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  ui->Run([&] { DestroyWindow(host.Window()); });
}

int DarkPixels(const ItemRows& rows, int fromRow, int toRow) {
  int dark = 0;
  for (int y = fromRow; y < toRow && y < rows.height; ++y)
    for (int x = 0; x < rows.width; ++x) {
      const uint32_t p = rows.pixels[(size_t)(y * rows.width + x)];
      dark += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 110;
    }
  return dark;
}

// The "Updated ..." line has a row of its own under the skin: a skin without a height line (here
// the shipped item skin without its own) shows every row it showed without the line, and the
// line comes below them.
TEST(ItemLastUpdateRow, TheLineGoesUnderTheSkinAndNeverClipsIt) {
  ASSERT_NO_FATAL_FAILURE(InstallWithHome());
  // The shipped item skin without its ";HEIGHT" block.
  std::ifstream in(std::string(NV_SOURCE_DIR) + "/data/skins/47001/47102.nvc", std::ios::binary);
  std::string skin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = skin.find(";HEIGHT");
  ASSERT_NE(at, std::string::npos);
  skin.erase(at, skin.find(";TITLE") - at);
  const std::string path = nvtest::DeviceRoot() + "/fs/skins/noheight.nvc";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << skin;
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename", u"\\skins\\noheight.nvc"));

  ItemRows without, with;
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DisplayLastUpdateTime", 0));
  ASSERT_NO_FATAL_FAILURE(ShowItem(&without));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DisplayLastUpdateTime", 1));
  ASSERT_NO_FATAL_FAILURE(ShowItem(&with));
  ASSERT_EQ(with.width, without.width);
  ASSERT_GT(with.height, without.height) << "the line has a row of its own";
  // Every row the skin showed without the line is there with it (the watermark's shading may
  // differ by a step; text that went or came differs by far more).
  int differ = 0;
  for (int y = 0; y < without.height; ++y)
    for (int x = 0; x < without.width; ++x) {
      const uint32_t a = with.pixels[(size_t)(y * with.width + x)], b = without.pixels[(size_t)(y * without.width + x)];
      int worst = 0;
      for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)));
      differ += worst > 48;
    }
  EXPECT_LT(differ, without.width / 2) << "the skin's rows were clipped or overdrawn";
  EXPECT_GT(DarkPixels(with, without.height, with.height), 20) << "the line's text under the skin";
}

INSTANTIATE_TEST_SUITE_P(Screens, ItemInHost, ::testing::ValuesIn(itemtest::kScreens), itemtest::ScreenName);

}  // namespace
