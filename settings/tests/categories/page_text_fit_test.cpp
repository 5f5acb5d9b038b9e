// Every text of the General and Schedule pages, tab by tab, drawn where it fits at the screen
// sizes a handheld has (240 x 320 at 96 DPI and 480 x 640 at 192 DPI) in the program's own
// fonts: none runs past its control or is cut short, and no control lies over another. The
// tabs' strip is one of the controls, so a tab title too long for it shows here too.
#include <functional>

#include "category_test_support.h"
#include "core/drawing/ScreenDpi.h"
#include "platform/controls/tab.h"
#include "platform/draw/screen.h"
#include "platform/shell/shell_ui.h"
#include "platform/testing/text_fit.h"
#include "settings/pages/categories/GeneralPage.h"
#include "settings/pages/categories/SchedulePage.h"

using nvcategories::CategoryPageTest;

namespace {

struct ScreenSize {
  const char* name;
  DWORD width, height, dpi;
};
constexpr ScreenSize kScreens[] = {{"qvga", 240, 320, 96}, {"vga", 480, 640, 192}};

// The settings program's fonts: Tahoma 12 pixels at 96 DPI, normal and bold.
HFONT ProgramFont(LONG weight) {
  LOGFONTW font{};
  font.lfHeight = ScaleX(12);
  font.lfWeight = weight;
  font.lfCharSet = 1;
  wcscpy(font.lfFaceName, u"Tahoma");
  return CreateFontIndirectW(&font);
}

class PageTextFit : public CategoryPageTest {
 protected:
  void TearDown() override {
    CategoryPageTest::TearDown();
    ScreenDpi().x = ScreenDpi().y = ScreenDpi().base = 0;
    ScreenDpi().highRes = false;
    for (HFONT font : {normal_, bold_})
      if (font) DeleteObject(font);
  }

  // The page made as the shell makes it: over the work area, in the program's fonts.
  template <class Page>
  void OpenAt(const ScreenSize& screen) {
    ui_.Run([&] { page_.reset(); });
    for (HFONT font : {normal_, bold_})
      if (font) DeleteObject(font);
    nvtest::SetDeviceDword(u"ScreenWidth", screen.width);
    nvtest::SetDeviceDword(u"ScreenHeight", screen.height);
    nvtest::SetDeviceDword(u"DpiX", screen.dpi);
    nvtest::SetDeviceDword(u"DpiY", screen.dpi);
    ScreenDpi().x = ScreenDpi().y = ScreenDpi().base = 0;
    DetectScreenDpi();
    screen_ = screen.width;
    normal_ = ProgramFont(0);
    bold_ = ProgramFont(700);
    LoadRecords();
    ui_.Run([&] {
      // The shell's own menu bar is up, made for this screen: the page lies above it, as over
      // the category list.
      if (menuBar_) DestroyWindow(menuBar_);
      {
        SHMENUBARINFO info{};
        info.cbSize = sizeof info;
        info.hwndParent = ui_.Main();
        info.dwFlags = SHCMBF_EMPTYBAR;
        ASSERT_TRUE(SHCreateMenuBar(&info));
        menuBar_ = info.hwndMB;
      }
      RECT work{};
      ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
      page_ = std::make_unique<Page>();
      ASSERT_TRUE(page_->Create(ui_.Main(), u"Page", nullptr, normal_, bold_, 0, work.top, (int)screen.width,
                                work.bottom - work.top));
    });
    ASSERT_TRUE(ui_.Idle());
  }

  // Each tab shown in turn, as a tap on it shows it, and its texts and controls looked at.
  void ExpectEveryTabFits(const char* page) {
    int tabs = 0;
    ui_.Run([&] { tabs = (int)SendMessageW(page_->GetTabStrip(), TCM_GETITEMCOUNT, 0, 0); });
    ASSERT_GT(tabs, 1);
    for (int tab = 0; tab < tabs; ++tab) {
      ui_.Run([&] {
        HWND strip = page_->GetTabStrip();
        NMHDR header{strip, 0, (UINT)TCN_SELCHANGING};
        SendMessageW(page_->GetWindow(), WM_NOTIFY, 0, (LPARAM)&header);
        SendMessageW(strip, TCM_SETCURSEL, (WPARAM)tab, 0);
        header.code = (UINT)TCN_SELCHANGE;
        SendMessageW(page_->GetWindow(), WM_NOTIFY, 0, (LPARAM)&header);
      });
      ASSERT_TRUE(ui_.Idle());
      ui_.SaveScreen((unsigned)(screen_ * 10 + tab));
      // The tab strip is drawn after the switch, before anything is painted again here.
      RECT strip{};
      ui_.Run([&] { GetWindowRect(page_->GetTabStrip(), &strip); });
      const nvtest::ScreenPixels pixels;
      EXPECT_GT(pixels.Count(strip, GetSysColor(COLOR_BTNFACE)),
                (strip.right - strip.left) * (strip.bottom - strip.top) / 4)
          << page << " tab " << tab << ": the tab strip shows";
      std::vector<std::string> faults, overlaps;
      size_t drawn = 0;
      ui_.Run([&] {
        const std::vector<nvgdi::DrawnText> texts = nvtest::PaintWatched(page_->GetWindow());
        drawn = texts.size();
        faults = nvtest::TextsThatDoNotFit(texts);
        overlaps = nvtest::OverlappingControls(page_->GetHost());
      });
      EXPECT_GT(drawn, (size_t)tabs) << page << " tab " << tab << ": the tab titles and the controls drew texts";
      for (const std::string& fault : faults) ADD_FAILURE() << page << " tab " << tab << ": " << fault;
      for (const std::string& overlap : overlaps) ADD_FAILURE() << page << " tab " << tab << ": " << overlap;
    }
  }

  HFONT normal_ = nullptr;
  HFONT bold_ = nullptr;
  HWND menuBar_ = nullptr;
  // Which screen size, numbering the screenshots.
  unsigned screen_ = 0;
};

}  // namespace

TEST_F(PageTextFit, TheGeneralPageFitsQvgaAndVga) {
  for (const ScreenSize& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    OpenAt<CGeneralPage>(screen);
    ExpectEveryTabFits("General");
  }
}

TEST_F(PageTextFit, TheSchedulePageFitsQvgaAndVga) {
  for (const ScreenSize& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    OpenAt<CSchedulePage>(screen);
    ExpectEveryTabFits("Schedule");
  }
}
