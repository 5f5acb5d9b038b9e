// Every text of the General and Schedule pages, tab by tab, drawn where it fits at the screen
// sizes a handheld has (240 x 320 at 96 DPI and 480 x 640 at 192 DPI) in the program's own
// fonts: none runs past its control or is cut short, and no control lies over another. The
// tabs' strip is one of the controls, so a tab title too long for it shows here too.
#include <algorithm>
#include <functional>

#include "page_screen_support.h"
#include "platform/testing/text_fit.h"
#include "settings/pages/categories/ConnectionPage.h"
#include "settings/pages/categories/GeneralPage.h"
#include "settings/pages/categories/SchedulePage.h"

using namespace nvcategories;

namespace {

class PageTextFit : public PageAtScreenTest {
 protected:
  // Each tab shown in turn, as a tap on it shows it, and its texts and controls looked at.
  void ExpectEveryTabFits(const char* page) {
    int tabs = 0;
    ui_.Run([&] { tabs = (int)SendMessageW(page_->GetTabStrip(), TCM_GETITEMCOUNT, 0, 0); });
    ASSERT_GT(tabs, 1);
    for (int tab = 0; tab < tabs; ++tab) {
      ShowTab(tab);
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
        for (std::string& under : nvtest::TextsUnderOtherControls(texts, page_->GetHost()))
          faults.push_back(std::move(under));
        overlaps = nvtest::OverlappingControls(page_->GetHost());
      });
      EXPECT_GT(drawn, (size_t)tabs) << page << " tab " << tab << ": the tab titles and the controls drew texts";
      for (const std::string& fault : faults) ADD_FAILURE() << page << " tab " << tab << ": " << fault;
      for (const std::string& overlap : overlaps) ADD_FAILURE() << page << " tab " << tab << ": " << overlap;
    }
  }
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

TEST_F(PageTextFit, TheConnectionPageFitsQvgaAndVga) {
  for (const ScreenSize& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    OpenAt<CConnectionPage>(screen);
    ExpectEveryTabFits("Connection");
  }
}

namespace {

// What the file picker drew, looked at from inside its own modal loop, which then cancels it.
std::vector<std::string> g_pickerFaults;
size_t g_pickerTexts = 0;

void CALLBACK LookAtPicker(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND dialog = GetActiveWindow();
  const std::vector<nvgdi::DrawnText> texts = nvtest::PaintWatched(dialog);
  g_pickerTexts = texts.size();
  g_pickerFaults = nvtest::TextsThatDoNotFit(texts);
  for (std::string& under : nvtest::TextsUnderOtherControls(texts, dialog)) g_pickerFaults.push_back(std::move(under));
  for (std::string& overlap : nvtest::OverlappingControls(dialog)) g_pickerFaults.push_back(std::move(overlap));
  PostMessageW(dialog, WM_COMMAND, 2, 0);
}

}  // namespace

TEST_F(PageTextFit, TheFilePickerFitsQvgaAndVga) {
  // The picker waits for the person at the screen, who is the test's timer here.
  nvtest::SetDeviceDword(u"UserAtScreen", 1);
  for (const ScreenSize& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    UseScreen(screen);
    g_pickerFaults.clear();
    g_pickerTexts = 0;
    ui_.Run([&] {
      CFilePicker picker(PICKER_SAVE_FILE, 30152, u"Export Settings");
      picker.SetFileType(u"nvs", u"Nimbova Settings", u"nvsettings");
      SetTimer(nullptr, 0, 1, LookAtPicker);
      std::u16string path;
      EXPECT_FALSE(picker.Show(ui_.Main(), &path));
    });
    EXPECT_GT(g_pickerTexts, 3u) << "the labels, the fields and the path drew";
    for (const std::string& fault : g_pickerFaults) ADD_FAILURE() << "file picker: " << fault;
  }
}

// A proxy of the user's own, such as a local one with its port, shows whole in the proxy
// drop-down at both screen sizes.
TEST_F(PageTextFit, AProxyAddressShowsWholeInTheProxyList) {
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"WebProxy3", u"localhost:8080"));
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"WebProxySelected", 3));
  constexpr int kProxyList = 6;
  for (const ScreenSize& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    OpenAt<CConnectionPage>(screen);
    ShowTab(1);
    std::vector<nvgdi::DrawnText> texts;
    ui_.Run([&] { texts = nvtest::PaintWatched(page_->GetControl(kProxyList)); });
    ui_.SaveScreen(screen_ + 1);
    const auto shown = std::find_if(texts.begin(), texts.end(),
                                    [](const nvgdi::DrawnText& t) { return t.text == u"localhost:8080"; });
    ASSERT_NE(shown, texts.end()) << "the list shows the selected proxy";
    for (const std::string& fault : nvtest::TextsThatDoNotFit({*shown})) ADD_FAILURE() << fault;
  }
}
