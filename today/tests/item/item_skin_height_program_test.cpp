// The home-screen item in the home-screen host running as a program of the device, showing the
// console's default skin (which gives no height of its own) and the shipped item skin at QVGA and
// VGA: the item is as high as the lowest row the skin draws, so that all of it shows, and the
// "Updated" line, when it is on, has a row of its own under the skin. The screen is read from the
// device tool's screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/registry/Registry.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/tests/support/png_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "today/tests/item/item_test_support.h"

namespace {

using itemtest::Screen;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A shipped skin, the rows it draws and where its forecast days show their lows (96-DPI pixels):
// the first day's column, the step to the next, the number of days.
struct SkinCase {
  const char* name;
  const char16_t* file;
  int rows;
  int firstColumn, step, days;
};

const SkinCase kConsoleSkin{"console", u"\\program files\\quelmor\\nimbova\\Skins\\47002\\47139.nvc", 258, 0, 60, 4};
const SkinCase kItemSkin{"item", u"\\program files\\quelmor\\nimbova\\Skins\\47001\\47102.nvc", 76, 120, 40, 3};

// The text colours of both skins; the lows of the forecast days (40-96-176) are the only texts of
// theirs in a strong blue.
constexpr uint32_t kSkinColours[] = {0x183860, 0x607088, 0xD65A18, 0x283040, 0x2860B0};

struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  [[nodiscard]] uint32_t At(int x, int y) const { return pixels[(size_t)(y * width + x)] & 0xFFFFFF; }
};

// What one screenshot tells of the item: the rows the skin's texts take, the lows shown per
// forecast day, and the dark pixels (the "Updated" line's text, black) inside and under the skin.
struct Reading {
  int skinTop = -1, skinBottom = -1;
  std::vector<int> lowsPerDay;
  int darkInSkin = 0, darkUnderSkin = 0;
};

bool IsSkinColour(uint32_t p) {
  return std::find(std::begin(kSkinColours), std::end(kSkinColours), p) != std::end(kSkinColours);
}

bool IsDark(uint32_t p) { return ((p >> 16) & 0xFF) < 40 && ((p >> 8) & 0xFF) < 40 && (p & 0xFF) < 40; }

// The lows' blue, also where small, thin text leaves it blended half with the watermark.
bool IsLowsBlue(uint32_t p) {
  const int r = (int)((p >> 16) & 0xFF), b = (int)(p & 0xFF);
  return b - r > 90 && r < 140;
}

Reading Read(const Shot& shot, const SkinCase& skin, int scale) {
  Reading r;
  r.lowsPerDay.assign((size_t)skin.days, 0);
  // The skin begins with the location's name in bold; the tab bar above it is not the skin's.
  for (int y = 0; y < shot.height && r.skinTop < 0; ++y)
    for (int x = 0; x < shot.width && r.skinTop < 0; ++x)
      if (IsSkinColour(shot.At(x, y))) r.skinTop = y;
  for (int y = std::max(r.skinTop, 0); y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t p = shot.At(x, y);
      const bool lows = IsLowsBlue(p);
      if (!lows && !IsSkinColour(p)) continue;
      r.skinBottom = y;
      const int day = (x / scale - skin.firstColumn) / skin.step;
      if (lows && x / scale >= skin.firstColumn && day < skin.days) ++r.lowsPerDay[(size_t)day];
    }
  for (int y = std::max(r.skinTop, 0); y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (IsDark(shot.At(x, y))) ++(y <= r.skinBottom ? r.darkInSkin : r.darkUnderSkin);
  return r;
}

// The suite's files installed with a stand-in updater, and the home location with current
// conditions and a week of forecast.
class ItemSkinHeight : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    UseScreen(GetParam());
    ASSERT_NO_FATAL_FAILURE(itemtest::InstallWithHome());
    forecasttest::WriteCurrentConditions(u"HOME");
  }
  void TearDown() override { itemtest::EndProgram(&host_); }

  // The device's screen for the next home screen started.
  void UseScreen(const Screen& screen) {
    screen_ = screen;
    itemtest::UseScreen(screen);
    scale_ = screen.dpi > 139 ? 2 : 1;
  }

  // Shows the skin, with the line on or off, in a new home screen; the screenshot of the first
  // screen that shows what the test asks (or the last one taken when none did in time).
  // `ready` tells a screen that shows what the test asks; by default the whole skin (or down to
  // the screen's last rows) and the line.
  void Show(const SkinCase& skin, bool line, Shot* shot, Reading* reading,
            const std::function<bool(const Shot&, const Reading&)>& ready = nullptr) {
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename", skin.file));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DisplayLastUpdateTime", line ? 1 : 0));
    std::u16string command = u"nvtoday.exe";
    ASSERT_TRUE(CreateProcessW(u"\\windows\\nvtoday.exe", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &host_));
    const std::string file = nvtest::DeviceRoot() + "/screen.png";
    // The item shows a first panel at its first height, then grows to what the skin drew: the
    // screen is read again until it shows the whole skin, each read after the host had a moment.
    for (int attempt = 0; attempt < 80; ++attempt) {
      ASSERT_NE(WaitForSingleObject(host_.hProcess, 250), WAIT_OBJECT_0) << "the home screen ended";
      std::string out;
      if (Tool("screenshot nvtoday " + Quote(file), &out) != 0) continue;
      ASSERT_TRUE(pngtest::DecodePng(file, &shot->width, &shot->height, &shot->pixels));
      *reading = Read(*shot, skin, scale_);
      if (ready ? ready(*shot, *reading) : Shows(*reading, line, Fits(skin), shot->height)) break;
    }
    if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
      std::filesystem::copy_file(file,
                                 std::string(keep) + "/ItemSkinHeight-" + screen_.name + "-" +
                                     skin.name + (line ? "-line" : "") + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    itemtest::EndProgram(&host_);
  }

  // Whether the screen holds the skin with the tab bar and the line (some 40 rows together).
  [[nodiscard]] bool Fits(const SkinCase& skin) const {
    return (skin.rows + 40) * scale_ <= (int)screen_.height;
  }

  // Every forecast day's lows (or, for a skin the screen cannot hold, the skin down to the
  // screen's last rows), and the line (when on) in its own row under the skin.
  [[nodiscard]] bool Shows(const Reading& r, bool line, bool fits, int height) const {
    if (!fits && r.skinBottom < height - 30 * scale_) return false;
    for (int lows : r.lowsPerDay)
      if (fits && lows == 0) return false;
    return line ? r.darkUnderSkin > 0 && r.darkInSkin == 0 : true;
  }

  static int Tool(const std::string& args, std::string* out) {
    return nvtest::RunCommand(Quote(nvtest::BuildDir() + "/bin/nvdevice") + " " + args + " 2>&1", out);
  }

  Screen screen_{};
  int scale_ = 1;
  PROCESS_INFORMATION host_{};
};

// The console's skin, which gives no height: before, the item stayed 65 pixels high and cut the
// skin through its big temperature; with the line on it drew "Updated ..." over the skin's rows.
// The shipped item skin gives its height, and the line goes under that. A landscape screen does
// not hold the console's skin: the item goes down to the screen's bottom, the line still in a row
// of its own there.
TEST_P(ItemSkinHeight, TheItemShowsTheWholeSkinAndTheUpdatedLineInARowOfItsOwn) {
  for (const SkinCase& skin : {kConsoleSkin, kItemSkin}) {
    for (bool line : {false, true}) {
      SCOPED_TRACE(std::string(skin.name) + (line ? " with the line" : " without the line"));
      Shot shot;
      Reading r;
      ASSERT_NO_FATAL_FAILURE(Show(skin, line, &shot, &r));
      ASSERT_GE(r.skinTop, 0) << "the skin's texts";
      if (Fits(skin)) {
        for (int day = 0; day < skin.days; ++day)
          EXPECT_GT(r.lowsPerDay[(size_t)day], 0) << "the lows of forecast day " << day + 1;
        EXPECT_LT(r.skinBottom, shot.height - 1) << "the skin goes on beyond the screen";
      } else {
        EXPECT_GE(r.skinBottom, shot.height - 30 * scale_) << "the skin down to the screen's last rows";
      }
      EXPECT_EQ(r.darkInSkin, 0) << "the line is drawn over the skin's rows";
      if (line) {
        EXPECT_GT(r.darkUnderSkin, 20 * scale_) << "the line's text under the skin";
      } else {
        EXPECT_EQ(r.darkUnderSkin, 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ItemSkinHeight, ::testing::ValuesIn(itemtest::kScreens), itemtest::ScreenName);

// The pixels of exactly the colour: the inside of a text's strokes, the same whatever lies under
// them. Rows further apart than `gap` start a new run; the runs from `firstRun` on are counted.
int Exactly(const Shot& shot, uint32_t colour, int gap, int firstRun) {
  int count = 0, run = -1, lastRow = -1;
  for (int y = 0; y < shot.height; ++y) {
    int inRow = 0;
    for (int x = 0; x < shot.width; ++x) inRow += shot.At(x, y) == colour;
    if (inRow == 0) continue;
    if (lastRow < 0 || y - lastRow > gap) ++run;
    lastRow = y;
    if (run >= firstRun) count += inRow;
  }
  return count;
}

// The forecast days' highs (the runs of their orange under the present temperature's) and lows.
struct ForecastRows {
  int highs = 0, lows = 0;
};

ForecastRows ReadForecastRows(const Shot& shot, int scale) {
  return ForecastRows{Exactly(shot, 0xD65A18, 20 * scale, 1),
                      Exactly(shot, 0x2860B0, 20 * scale, 0)};
}

// A row of texts shown whole, or not at all. A row cut through by the rows the item gave the skin
// kept at most two thirds of its pixels; the item's very last pixel row, which on a busy machine
// was at times left under the item's edge, is not that fault and is let pass.
bool WholeOrNone(int shown, int whole) { return shown == 0 || shown * 10 >= whole * 9; }

class ItemSkinCut : public ItemSkinHeight {};

// A turned screen holds no whole console skin: the item shows the skin's rows that fit whole and
// no part of one more, with the line on or off; each row of forecast highs or lows is shown as
// the upright screen of the same DPI shows it, or not at all. Before, the skin was cut at the
// rows the item could give it: without the line the lows were cut through, and with the line in
// a larger font the highs were, the line drawn where their lower part belongs.
TEST_P(ItemSkinCut, ATurnedScreenShowsTheSkinsRowsWholeOrNotAtAll) {
  const Screen upright{"upright", GetParam().height, GetParam().width, GetParam().dpi};
  Shot shot;
  Reading r;
  UseScreen(upright);
  ASSERT_NO_FATAL_FAILURE(Show(kConsoleSkin, false, &shot, &r));
  const ForecastRows whole = ReadForecastRows(shot, scale_);
  ASSERT_GT(whole.highs, 0);
  ASSERT_GT(whole.lows, 0);
  UseScreen(GetParam());
  // The line's font size, in tenths of a point (0: the default); a larger one leaves the skin
  // fewer rows.
  const struct {
    bool line;
    DWORD fontSize;
  } cases[] = {{false, 0}, {true, 0}, {true, 140}};
  for (const auto& c : cases) {
    const bool line = c.line;
    SCOPED_TRACE(std::string(line ? "with the line" : "without the line") + ", font size " +
                 std::to_string(c.fontSize));
    if (c.fontSize > 0) {
      ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"ForecastFontSize",
                                         c.fontSize));
    }
    // The first panel is some 65 rows high; the item then grows to the rows the skin drew, and
    // a panel made while it grew may show fewer: the screen is taken once two in a row agree.
    const int scale = scale_;
    std::vector<uint32_t> last;
    ASSERT_NO_FATAL_FAILURE(
        Show(kConsoleSkin, line, &shot, &r, [&](const Shot& now, const Reading& read) {
          const bool settled = now.pixels == last;
          last = now.pixels;
          return settled && read.skinBottom > 150 * scale && (!line || read.darkUnderSkin > 0);
        }));
    const ForecastRows shown = ReadForecastRows(shot, scale_);
    EXPECT_TRUE(WholeOrNone(shown.highs, whole.highs)) << shown.highs << " of " << whole.highs;
    EXPECT_TRUE(WholeOrNone(shown.lows, whole.lows)) << shown.lows << " of " << whole.lows;
    EXPECT_EQ(r.darkInSkin, 0) << "the line is drawn over the skin's rows";
    if (line) {
      EXPECT_GT(r.darkUnderSkin, 20 * scale_) << "the line's text under the skin";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TurnedScreens, ItemSkinCut,
                         ::testing::Values(itemtest::kScreens[2], itemtest::kScreens[3]),
                         itemtest::ScreenName);

}  // namespace
