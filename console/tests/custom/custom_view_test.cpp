// The custom skin view without the console around it: a skin taller than the view scrolled by
// the keys and then walked by its touchable objects, taps on page selectors and command areas,
// the dirty rule, the skin's title and tab image, flicks and the default skin.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/tests/support/listed_locations_testutil.h"
#include "console/views/custom/NVConsoleViewCustom.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/signalling/Signalling.h"
#include "platform/testing/testing.h"
#include "platform/window/window.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinNestedWindow.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

// One fixed instant serves both as the clock and as the base of the forecast made in SetUp, so
// results do not depend on the day the tests run.
const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 10, 0);
const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";
constexpr int kWidth = 240;
// The view's height sets the lowest scroll offset the tests expect, kHeight minus the skin's
// height: 200 - 600 = -400 for the tall skin, 200 - 500 = -300 for the dragged one.
constexpr int kHeight = 200;

// Pen and brush share a colour, so the box has no edge of another colour and any pixel inside it
// can be compared. Geometry is left, top and two extents; the tests write 239 to cover the view's
// 240 columns.
std::string Fill(const std::string& colour, const std::string& geometry) {
  return ";DRAW\nRECT BRUSHCOLOR-" + colour + " PENCOLOR-" + colour + "\n" + geometry + "\n\n";
}

// The command is the word the tap acts on, here a skin file's name or a keyword. The blank line
// ends the block, so blocks can be joined with +.
std::string Touch(const std::string& geometry, const std::string& command) {
  return ";TOUCH\n" + geometry + "\n" + command + "\n\n";
}

// The id follows ;WINDOW directly, so "-5" gives ;WINDOW-5. Blocks that repeat an id are pages of
// one nested window, each with its own selector rectangle and page file.
std::string Window(const std::string& id, const std::string& selector, const std::string& file,
                   const std::string& geometry) {
  return ";WINDOW" + id + "\n" + selector + "\n#VOID#\n" + file + "\n" + geometry + "\n-\n\n";
}

LRESULT CALLBACK Quiet(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Drives the view as a shell would, but by direct calls: Open makes the view without rendering it,
// Generate renders it and collects its touch targets, and the tests then call key and stylus
// handlers and look at offsets, flags or painted pixels. The selected object is a global outside
// the view, so it is reset on both sides of each test; otherwise a selection left by one test
// would change what the keys do in the next.
class CustomView : public ::testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    skintest::FixClock(kNow);
    InitImagingFactory();
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll", kInstall + u"\\NV_ENU.dll"));
    DataPaths().Load();
    g_nSelectedSkinObject = -1;
    location_ = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 3, 24);
    // The dirty rule compares its reason with this index:
    // OnlyItsOwnLocationOrAWholeResetMarksItDirty uses 5 as the view's own location and 3 as a
    // foreign one.
    location_->m_Index = 5;
    listed_ = std::make_unique<consoletest::ListedLocations>(std::vector<CWeatherForecast*>{location_.get()});
    ASSERT_TRUE(reference_.Init(nullptr, 4, 4, true, RGB(255, 255, 255)));
  }

  void TearDown() override {
    // The view goes here, not with the other members: those are destroyed in reverse order of
    // declaration, which would take reference_ away before view_.
    view_.reset();
    g_nSelectedSkinObject = -1;
  }

  void Open(const std::string& name) {
    view_ = std::make_unique<CNVConsoleViewCustom>(skintest::DevicePath(name).c_str());
    view_->m_nViewIndex = 0;
    view_->m_rcView = RECT{0, 0, kWidth, kHeight};
  }

  // What the shell does before each paint: rebuild what is missing.
  void Generate() {
    CWeatherForecast* locations[] = {location_.get()};
    int state = 0;
    // The list outlives a rendering, so it is emptied first; otherwise targets of the previous
    // skin or page would stay beside the new ones.
    targets_.Clear();
    view_->GenerateCache(nullptr, nullptr, reference_.GetDC(), RECT{0, 0, kWidth, kHeight}, &state,
                         false, locations, 1, &targets_);
  }

  HWND MakeWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Quiet;
    wc.lpszClassName = u"CustomViewTestWindow";
    // The result is not checked: a second registration of the same name fails, but the class from
    // the first one still serves CreateWindowW.
    RegisterClassW(&wc);
    return CreateWindowW(u"CustomViewTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }

  // Declared before listed_, which is given a raw pointer to it, so that the forecast is destroyed
  // after the list.
  std::unique_ptr<CWeatherForecast> location_;
  std::unique_ptr<consoletest::ListedLocations> listed_;
  std::unique_ptr<CNVConsoleViewCustom> view_;
  CTouchTargetList targets_;
  TMyHdc reference_;
};

TEST_F(CustomView, KeysScrollATallSkinThenWalkItsTouchAreas) {
  // Both touch areas lie in the last 200 rows (450 to 479 and 540 to 569), so they are out of view
  // at the start and both in view once the skin is scrolled to its bottom.
  skintest::WriteSkin("tall/tall.nvc", ";HEIGHT\n600\n" + Fill("255-0-0", "0,0,239,99") +
                                           Fill("0-0-255", "0,500,239,99") +
                                           Touch("10,450,50,30", "first.nvc") +
                                           Touch("10,540,50,30", "second.nvc"));
  Open("tall/tall.nvc");
  Generate();
  ASSERT_TRUE(view_->HasCache());
  EXPECT_EQ(view_->GetContentHeight(), 600);
  const int first = view_->GetLayout()->FindEdgeTouchObject(true);
  const int second = view_->GetLayout()->FindNextTouchObject(first, true);
  ASSERT_GE(first, 0);
  ASSERT_GT(second, first);

  int state = 0;
  // Down scrolls ten pixels at a time down to the skin's bottom, selecting nothing.
  for (int step = 1; step <= 40; ++step) {
    ASSERT_TRUE(view_->OnKeyDown(&state, 0));
    ASSERT_EQ(view_->GetScrollY(), -10 * step);
    ASSERT_EQ(g_nSelectedSkinObject, -1);
  }
  // At the bottom it walks the touch areas; each change asks for a new rendering.
  EXPECT_TRUE(view_->OnKeyDown(&state, 0));
  EXPECT_EQ(view_->GetScrollY(), -400);
  EXPECT_EQ(g_nSelectedSkinObject, first);
  EXPECT_FALSE(view_->HasCache());
  Generate();
  EXPECT_TRUE(view_->OnKeyDown(&state, 0));
  EXPECT_EQ(g_nSelectedSkinObject, second);

  // Up at the bottom walks back; once nothing is selected it scrolls up again.
  EXPECT_TRUE(view_->OnKeyUp(&state, 0));
  EXPECT_EQ(g_nSelectedSkinObject, first);
  EXPECT_EQ(view_->GetScrollY(), -400);
  EXPECT_TRUE(view_->OnKeyUp(&state, 0));
  // A single press does both: it drops the selection and scrolls ten pixels, from -400 to -390.
  EXPECT_EQ(g_nSelectedSkinObject, -1);
  EXPECT_EQ(view_->GetScrollY(), -390);

  // The skin is as wide as the view: Left and Right have nothing to scroll.
  EXPECT_FALSE(view_->OnKeyLeft(&state, 0));
  EXPECT_FALSE(view_->OnKeyRight(&state, 0));
}

TEST_F(CustomView, DraggingStaysInsideTheSkin) {
  skintest::WriteSkin("drag/tall.nvc", ";HEIGHT\n500\n" + Fill("0-128-0", "0,0,239,499"));
  Open("drag/tall.nvc");
  Generate();
  int state = 0;
  bool consumed = false;
  // An empty target list: the press becomes a drag.
  EXPECT_TRUE(view_->LButtonDown(nullptr, 100, 150, &state, &consumed));
  EXPECT_TRUE(view_->MouseMove(nullptr, 100, 50, &state));
  // The offset follows the stylus from where it was pressed: 50 - 150 = -100.
  EXPECT_EQ(view_->GetScrollY(), -100);
  // Far beyond the bottom: out of range until the next paint brings it back.
  (void)view_->MouseMove(nullptr, 100, -1000, &state);
  (void)view_->LButtonUp(nullptr, 100, -1000, &state);
  // Still measured from the press, not from the last move: -1000 - 150 = -1150. The handlers do
  // not limit it.
  EXPECT_EQ(view_->GetScrollY(), -1150);
  TMyHdc screen;
  ASSERT_TRUE(screen.Init(reference_.GetDC(), kWidth, kHeight, true, RGB(0, 0, 0)));
  view_->Paint(nullptr, nullptr, screen.GetDC(), RECT{0, 0, kWidth, kHeight}, 0);
  // Paint limits the offset to the skin's last screenful, 200 - 500 = -300, and stores it back in
  // the view.
  EXPECT_EQ(view_->GetScrollY(), kHeight - 500);
  // The view shows the skin's green.
  EXPECT_EQ(GetPixel(screen.GetDC(), 120, 100) & 0xFFFFFF, RGB(0, 128, 0));
}

TEST_F(CustomView, ASelectorTapSwitchesItsPageAndRendersAgain) {
  skintest::WriteSkin("sel/p0.nvc", Fill("255-0-0", "0,0,99,49"));
  skintest::WriteSkin("sel/p1.nvc", Fill("0-255-0", "0,0,99,49"));
  skintest::WriteSkin("sel/p2.nvc", Fill("0-0-255", "0,0,99,49"));
  skintest::WriteSkin("sel/root.nvc", Fill("255-255-0", "200,0,9,9") + Window("-5", "0,0,20,20", "p0.nvc", "0,40,100,50") +
                                          Window("-5", "20,0,20,20", "p1.nvc", "0,40,100,50") +
                                          Window("-5", "40,0,20,20", "p2.nvc", "0,40,100,50"));
  Open("sel/root.nvc");
  Generate();
  // The three blocks share the id -5, so they form one nested window, reached by index 0, with p0,
  // p1 and p2 as pages 0 to 2.
  CSkinNestedWindow* five = view_->GetLayout()->NestedWindow(0);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->CurrentPageIndex(), 0);
  int state = 0;
  bool consumed = false;
  // The third selector carries 5 x 4096 + 2.
  EXPECT_TRUE(view_->LButtonDown(nullptr, 50, 10, &state, &consumed));
  EXPECT_EQ(five->CurrentPageIndex(), 2);
  EXPECT_FALSE(view_->HasCache());
  Generate();
  TMyHdc screen;
  ASSERT_TRUE(screen.Init(reference_.GetDC(), kWidth, kHeight, true, RGB(0, 0, 0)));
  view_->Paint(nullptr, nullptr, screen.GetDC(), RECT{0, 0, kWidth, kHeight}, 0);
  // The window starts at row 40, so this is row 20 of the page, well inside its box. Blue is p2's
  // colour; p0 would give red and p1 green.
  EXPECT_EQ(GetPixel(screen.GetDC(), 50, 60) & 0xFFFFFF, RGB(0, 0, 255));
}

TEST_F(CustomView, CommandAreasSwitchSkinsOnlyByTheSkinsOwnWords) {
  SetSignallingProgram(NVProgram_Skyloom);
  RegisterWindowMessages();
  // The id also has to be non-zero for the last check: PeekMessageW with a filter of 0 to 0 takes
  // any message, and would then succeed on an unrelated one.
  ASSERT_NE(m_NV_Msg_LocationAndSkinChanged, 0u);
  HWND window = MakeWindow();
  ASSERT_TRUE(window);
  skintest::WriteSkin("cmd/other.nvc", Fill("0-0-255", "0,0,239,199"));
  // This file must exist: without it, a switch by keyword would fail for want of a file, and the
  // check that the view stays on root.nvc would prove nothing.
  skintest::WriteSkin("cmd/third.nvc", Fill("255-0-0", "0,0,239,199"));
  // The location's name expands to a skin file name: a keyword may not choose the file.
  skintest::WriteSkin("cmd/root.nvc", Touch("0,0,100,50", "other.nvc") + Touch("0,100,100,50", "#CITY#"));
  location_->SetCityName(u"third.nvc");
  Open("cmd/root.nvc");
  Generate();
  int state = 0;
  bool consumed = false;
  EXPECT_TRUE(view_->LButtonDown(window, 20, 120, &state, &consumed));
  // LButtonDown returns true for both taps; only consumed tells a command that was carried out
  // from a press that was not.
  EXPECT_FALSE(consumed);
  EXPECT_FALSE(view_->m_bExternalSkin);
  EXPECT_EQ(view_->GetLayout()->GetName(), skintest::DevicePath("cmd/root.nvc"));

  // The skin's own word switches to the other skin, which the view then shows.
  EXPECT_TRUE(view_->LButtonDown(window, 20, 20, &state, &consumed));
  EXPECT_TRUE(consumed);
  EXPECT_TRUE(view_->m_bExternalSkin);
  EXPECT_EQ(view_->GetLayout()->GetName(), skintest::DevicePath("cmd/other.nvc"));
  Generate();
  TMyHdc screen;
  ASSERT_TRUE(screen.Init(reference_.GetDC(), kWidth, kHeight, true, RGB(0, 0, 0)));
  view_->Paint(nullptr, nullptr, screen.GetDC(), RECT{0, 0, kWidth, kHeight}, 0);
  EXPECT_EQ(GetPixel(screen.GetDC(), 120, 100) & 0xFFFFFF, RGB(0, 0, 255));

  // Enter with nothing that takes it on a skin not its own: the shell is asked to leave it.
  g_nSelectedSkinObject = 0;
  MSG msg{};
  EXPECT_TRUE(view_->OnAction(window, &state));
  // PeekMessageW returns posted messages only, so the request must be in the window's queue; one
  // sent directly would have gone to Quiet and left nothing to find.
  EXPECT_TRUE(PeekMessageW(&msg, window, m_NV_Msg_LocationAndSkinChanged, m_NV_Msg_LocationAndSkinChanged,
                           PM_REMOVE));
  DestroyWindow(window);
}

TEST_F(CustomView, OnlyItsOwnLocationOrAWholeResetMarksItDirty) {
  skintest::WriteSkin("d/root.nvc", Fill("0-0-0", "0,0,9,9"));
  Open("d/root.nvc");
  // A view not yet rendered becomes dirty even for a foreign location. Once rendered, it reacts to
  // its own index 5 and to -1, -2, -5 and -7, while 3, -3, -4 and -6 leave it as it was.
  struct Case {
    int reason;
    bool rendered;
    bool dirty;
  } cases[] = {
      {3, false, true},  {5, false, true},  {3, true, false}, {5, true, true},   {-1, true, true},
      {-2, true, true},  {-5, true, true},  {-7, true, true}, {-3, true, false}, {-4, true, false},
      {-6, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // A rendered case keeps the view of the case before it, so the order of the table matters: the
    // first rendered case needs the view opened by an unrendered one. The other branch opens a
    // fresh view that has no cache.
    if (c.rendered) Generate();
    else view_ = nullptr, Open("d/root.nvc");
    // Clears the flag first, so that IsDirty shows the effect of the next call alone.
    view_->SetDirty(false, -2);
    view_->SetDirty(true, c.reason);
    EXPECT_EQ(view_->IsDirty(), c.dirty);
  }
}

TEST_F(CustomView, TitleAndTabImageComeFromTheSkin) {
  // A # followed by a number is looked up as a language string, while #A1 stays literal text. At
  // 192 DPI only ;ICONVGA counts: a skin with just ;ICON falls back to Summary_tab, not to its
  // smaller image.
  struct Case {
    const char* name;
    std::string skin;
    bool hiRes;
    std::u16string title;
    std::u16string image;  // relative to the skin's folder; "Summary_tab" alone
  } cases[] = {
      {"a language string by number", ";TITLE\n#47101\n", false, u"Summary", u"Summary_tab"},
      {"a hash and a letter", ";TITLE\n#A1\n", false, u"#A1", u"Summary_tab"},
      {"no title", "", false, u"Summary", u"Summary_tab"},
      {"its own words", ";TITLE\nMy weather\n;ICON\ntab.png\n", false, u"My weather", u"tab.png"},
      {"VGA without a VGA image", ";ICON\ntab.png\n", true, u"Summary", u"Summary_tab"},
      {"VGA with one", ";ICON\ntab.png\n;ICONVGA\ntab_vga.png\n", true, u"Summary", u"tab_vga.png"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The DPI is set before the view is opened, and SetUp puts it back to 96 for the next test.
    drawtest::SetScreenDpi(c.hiRes ? 192 : 96);
    const std::string file = "t" + std::to_string(++n) + "/skin.nvc";
    skintest::WriteSkin(file, c.skin + Fill("0-0-0", "0,0,9,9"));
    Open(file);
    SharedString title, image;
    ASSERT_TRUE(view_->GetTitle(title));
    ASSERT_TRUE(view_->GetTabImageName(image));
    EXPECT_EQ(std::u16string(title.GetText()), c.title);
    // The digit is built from a single character, so this holds for at most nine cases. The fourth
    // case gives \Skins\t4\, to which tab.png is added.
    const std::u16string folder = u"\\Skins\\t" + std::u16string(1, (char16_t)(u'0' + n)) + u"\\";
    EXPECT_EQ(std::u16string(image.GetText()), c.image == u"Summary_tab" ? c.image : folder + c.image);
  }
}

TEST_F(CustomView, OnlyQuickSidewaysStrokesAreFlicks) {
  skintest::WriteSkin("f/root.nvc", Fill("0-0-0", "0,0,9,9"));
  Open("f/root.nvc");
  Generate();
  struct Case {
    int x, y, dx;
  } cases[] = {{150, 100, 1}, {70, 100, -1}, {120, 100, 0}, {100, 10, 0}, {100, 190, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // 7 is a value DetectFlick is not expected to give, so the checks for 0 show that it writes
    // both outputs even when it finds no flick.
    int state = 0, dx = 7, dy = 7;
    bool consumed = false;
    (void)view_->LButtonDown(nullptr, 100, 100, &state, &consumed);
    EXPECT_EQ(view_->DetectFlick(c.x, c.y, &dx, &dy, 0), c.dx != 0);
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dy, 0);
    (void)view_->LButtonUp(nullptr, 100, 100, &state);
  }
}

TEST_F(CustomView, AnEmptySkinPathShowsTheDefaultSkinWhenItExists) {
  view_ = std::make_unique<CNVConsoleViewCustom>(u"");
  // This relies on the default skin not being on the device yet, so its installation below cannot
  // move into SetUp.
  EXPECT_FALSE(view_->IsAvailable(nullptr)) << "no default skin installed yet";
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_SOURCE_DIR) + "/data/skins/47002/47139.nvc",
                                        kInstall + u"\\Skins\\47002\\47139.nvc"));
  view_ = std::make_unique<CNVConsoleViewCustom>(u"");
  EXPECT_TRUE(view_->IsAvailable(nullptr));
  EXPECT_EQ(std::u16string(view_->GetSkinPath().GetText()), kInstall + u"\\Skins\\47002\\47139.nvc");
  EXPECT_TRUE(view_->IsAvailable(location_.get()));
}

}  // namespace
