// The option pages as a person sees them on the screen sizes a handheld has (240 x 320 at
// 96 DPI and 480 x 640 at 192 DPI): the page made as the shell makes it, over the work area above
// the shell's menu bar, in the program's own fonts, with the taps that reach it through the
// screen.
#pragma once

#include "category_test_support.h"
#include "core/drawing/ScreenDpi.h"
#include "platform/controls/tab.h"
#include "platform/draw/screen.h"
#include "platform/shell/shell_ui.h"
#include "settings/shell/SettingsShell.h"

namespace nvcategories {

struct ScreenSize {
  const char* name;
  DWORD width, height, dpi;
};
inline constexpr ScreenSize kScreens[] = {{"qvga", 240, 320, 96}, {"vga", 480, 640, 192}};


class PageAtScreenTest : public CategoryPageTest {
 protected:
  void TearDown() override {
    CategoryPageTest::TearDown();
    ScreenDpi().x = ScreenDpi().y = ScreenDpi().base = 0;
    ScreenDpi().highRes = false;
    for (HFONT font : {normal_, bold_})
      if (font) DeleteObject(font);
  }

  // The device's screen becomes that size, and the program's fonts are made for it.
  void UseScreen(const ScreenSize& screen) {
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
    normal_ = MakeProgramFont(0);
    bold_ = MakeProgramFont(700);
  }

  // The page made as the shell makes it: over the work area, in the program's fonts.
  template <class Page>
  Page* OpenAt(const ScreenSize& screen) {
    UseScreen(screen);
    LoadRecords();
    Page* made = nullptr;
    ui_.Run([&] {
      // The shell's own menu bar is up, made for this screen: the page lies above it, as over
      // the category list. The input panel comes with it, down.
      if (menuBar_) DestroyWindow(menuBar_);
      {
        SHMENUBARINFO info{};
        info.cbSize = sizeof info;
        info.hwndParent = ui_.Main();
        info.dwFlags = SHCMBF_EMPTYBAR;
        ASSERT_TRUE(SHCreateMenuBar(&info));
        menuBar_ = info.hwndMB;
      }
      ShowWindow(FindWindowW(u"SipWndClass", nullptr), SW_HIDE);
      RECT work{};
      ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
      auto page = std::make_unique<Page>();
      made = page.get();
      page_ = std::move(page);
      ASSERT_TRUE(page_->Create(ui_.Main(), u"Page", nullptr, normal_, bold_, 0, work.top, (int)screen.width,
                                work.bottom - work.top));
    });
    EXPECT_TRUE(ui_.Idle());
    return made;
  }

  // Shows a tab as a tap on it does, by the strip's notifications.
  void ShowTab(int tab) {
    ui_.Run([&] {
      HWND strip = page_->GetTabStrip();
      NMHDR header{strip, 0, (UINT)TCN_SELCHANGING};
      SendMessageW(page_->GetWindow(), WM_NOTIFY, 0, (LPARAM)&header);
      SendMessageW(strip, TCM_SETCURSEL, (WPARAM)tab, 0);
      header.code = (UINT)TCN_SELCHANGE;
      SendMessageW(page_->GetWindow(), WM_NOTIFY, 0, (LPARAM)&header);
    });
    EXPECT_TRUE(ui_.Idle());
  }

  // A window's rectangle on the screen.
  RECT ScreenRect(HWND window) {
    RECT r{};
    ui_.Run([&] { GetWindowRect(window, &r); });
    return r;
  }
  RECT TabRect(int tab) {
    RECT item{};
    ui_.Run([&] {
      SendMessageW(page_->GetTabStrip(), TCM_GETITEMRECT, (WPARAM)tab, (LPARAM)&item);
      MapWindowPoints(page_->GetTabStrip(), nullptr, reinterpret_cast<POINT*>(&item), 2);
    });
    return item;
  }
  // A tap through the screen at the middle of a rectangle.
  void TapAt(const RECT& r) {
    ui_.Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_TRUE(ui_.Idle());
  }

  HFONT normal_ = nullptr;
  HFONT bold_ = nullptr;
  HWND menuBar_ = nullptr;
  // Which screen size, numbering the screenshots.
  unsigned screen_ = 0;
};

}  // namespace nvcategories
