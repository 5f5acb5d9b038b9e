// The tab strip as pictures: the strip drawn at QVGA (96 DPI) and VGA (192 DPI) with the fixed
// font file and the test's own pictures, compared by pixel statistics with the golden PNG files
// in core/tests/drawing/golden. Run with NV_REGENERATE_GOLDEN=1 to write the golden files anew (then look
// at them before committing); a mismatch leaves the picture drawn in the build folder under
// tabstrip_golden_out/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/tests/support/tabstrip_testutil.h"

using namespace striptest;

namespace {

struct Scenario {
  const char* name;
  int dpi;
  DWORD settings;
  int current;
  bool margin;  // a left margin as wide as the strip is high (the console's menu square)
};

struct Difference {
  double mean = 0;     // mean of the largest channel difference per pixel
  double farShare = 0;  // share of pixels whose largest channel difference is above 64
};

Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Difference d;
  size_t far = 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int worst = 0;
    for (int shift : {0, 8, 16}) {
      int x = (int)((a[i] >> shift) & 0xFF), y = (int)((b[i] >> shift) & 0xFF);
      worst = std::max(worst, std::abs(x - y));
    }
    sum += worst;
    far += worst > 64;
  }
  d.mean = a.empty() ? 0 : sum / (double)a.size();
  d.farShare = a.empty() ? 0 : (double)far / (double)a.size();
  return d;
}

class TabStripGolden : public testing::Test {
 protected:
  void Run(const Scenario& s) {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(s.dpi);
    InstallTestArt();
    LoadOneLocation();
    ConsoleSettings().m_dwViewSettings = s.settings;

    const bool vga = s.dpi > 139;
    const int width = vga ? 480 : 240;
    int height = vga ? 42 : 26;
    if (s.settings & SLVIEW_TAB_LABELS_BELOW) height = height * 3 / 2;

    // The console's kind of views: library pictures, default pictures by name, a custom view's
    // own file, a view without any picture and one not shown for this location.
    std::vector<std::unique_ptr<TestView>> views;
    views.push_back(std::make_unique<TestView>(u"Forecast", 0, u"Forecast_tab"));
    views.push_back(std::make_unique<TestView>(u"Maps", kPngPicture));
    views.push_back(std::make_unique<TestView>(u"Radar", kPngPicture));
    views.back()->m_available = false;
    views.push_back(std::make_unique<TestView>(u"Quakes", kBitmapPicture));
    views.push_back(std::make_unique<TestView>(u"METAR"));
    views.push_back(std::make_unique<TestView>(
        u"Custom", 0, u"\\program files\\quelmor\\nimbova\\skins\\custom_tab.png"));
    views.push_back(std::make_unique<TestView>(u"Alerts", kPngPicture));
    views.push_back(std::make_unique<TestView>(u"Details", 0, u"Forecast_tab"));
    CConsoleTabBar bar;
    for (auto& v : views) ASSERT_TRUE(TabStripAddTab(&bar, v.get()));
    if (s.margin) bar.m_nLeftMargin = height;

    drawtest::Dib screen(width, height, RGB(255, 0, 255));
    ASSERT_TRUE(screen.ok());
    RECT strip = {0, 0, width, height};
    CTouchTargetList targets;
    DrawConsoleTabs(&bar, nullptr, screen.dc(), &strip, s.current, GetLocation(0), &targets);
    ASSERT_NE(bar.m_pStripCache, nullptr);
    EXPECT_EQ(targets.GetCount(), 6);  // seven tabs shown, the current one has none

    std::vector<uint32_t> drawn((size_t)width * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) drawn[(size_t)y * width + x] = 0xFF000000u | screen.At(x, y);
    }
    // Nothing of the screen's own colour shows through: the strip covers its rectangle.
    for (uint32_t p : drawn) ASSERT_NE(p & 0xFFFFFF, 0xFF00FFu);

    const std::string golden = std::string(NV_TEST_DATA_DIR) + "/golden/tabstrip_" + s.name + ".png";
    const char* regenerate = std::getenv("NV_REGENERATE_GOLDEN");
    if (regenerate && *regenerate && std::string(regenerate) != "0") {
      WriteFile(golden, EncodePng(width, height, drawn));
      std::printf("wrote %s\n", golden.c_str());
      return;
    }

    int goldenWidth = 0, goldenHeight = 0;
    std::vector<uint32_t> expected;
    ASSERT_TRUE(DecodePng(golden, &goldenWidth, &goldenHeight, &expected))
        << "missing golden " << golden << " (NV_REGENERATE_GOLDEN=1 writes it)";
    ASSERT_EQ(goldenWidth, width);
    ASSERT_EQ(goldenHeight, height);
    Difference d = Compare(drawn, expected);
    // Text smoothing may differ a little between FreeType builds; layout changes do not pass.
    bool same = d.mean < 1.5 && d.farShare < 0.005;
    if (!same) {
      const std::string out = nvtest::BuildDir() + "/tabstrip_golden_out/" + s.name + ".png";
      WriteFile(out, EncodePng(width, height, drawn));
      ADD_FAILURE() << s.name << ": mean difference " << d.mean << ", " << d.farShare * 100
                    << "% of pixels far off; the drawing is in " << out;
    }
  }
};

const DWORD kLabels = SLVIEW_TAB_LABELS;
const DWORD kBelow = SLVIEW_TAB_LABELS_BELOW;

// Labels beside the icons; the fourth tab is current, so the strip scrolls.
TEST_F(TabStripGolden, QvgaLabelsScrolled) { Run({"qvga_labels", 96, kLabels, 4, false}); }
TEST_F(TabStripGolden, VgaLabelsScrolled) { Run({"vga_labels", 192, kLabels, 4, false}); }

// Icons only, the first tab current.
TEST_F(TabStripGolden, QvgaIconsOnly) { Run({"qvga_icons", 96, 0, 0, false}); }
TEST_F(TabStripGolden, VgaIconsOnly) { Run({"vga_icons", 192, 0, 0, false}); }

// Labels under double-width icon cells in a taller strip with the menu square's margin; the
// last tab current, scrolled to the strip's end.
TEST_F(TabStripGolden, QvgaLabelsBelowWithMargin) {
  Run({"qvga_below_margin", 96, kLabels | kBelow, 7, true});
}
TEST_F(TabStripGolden, VgaLabelsBelowWithMargin) {
  Run({"vga_below_margin", 192, kLabels | kBelow, 7, true});
}

}  // namespace
