// Nested windows, sub-views and touch areas of a skin: how ";WINDOW" blocks become pages, which
// page shows and how a selector switches it, the touch targets a paint registers, the keys'
// walk over touchable objects, presses, and what a page's own objects do to the whole skin
// (location buttons, icon-size words).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/drawing/AlphaImage.h"
#include "core/drawing/TouchTarget.h"
#include "core/locations/LocationList.h"
#include "core/tests/support/autoupdate_testutil.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/png_testutil.h"
#include "platform/text/wtext.h"
#include "skin/layout/SkinNestedWindow.h"
#include "skin/objects/SkinConditionalObject.h"
#include "skin/objects/SkinSubViewWithTouchObject.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/tests/support/skin_testutil.h"
#include "skin/touch/SkinObjectPress.h"

namespace {

const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 10, 0);

// A ";WINDOW" block: selector geometry, selector image, page file, window geometry, options.
std::string Window(const std::string& id, const std::string& selector, const std::string& image,
                   const std::string& file, const std::string& geometry,
                   const std::string& options = "-") {
  return ";WINDOW" + id + "\n" + selector + "\n" + image + "\n" + file + "\n" + geometry + "\n" +
         options + "\n\n";
}

std::string Touch(const std::string& geometry, const std::string& command) {
  return ";TOUCH\n" + geometry + "\n" + command + "\n\n";
}

// A solid rectangle in the colour ("r-g-b") over the area; its outline takes the right and
// bottom edge pixels too, so a width of 99 covers 100 pixels.
std::string Fill(const std::string& colour, const std::string& geometry) {
  return ";DRAW\nRECT BRUSHCOLOR-" + colour + " PENCOLOR-" + colour + "\n" + geometry + "\n\n";
}

// A 10 x 10 picture of one colour in the device's Skins folder.
void WritePicture(const std::string& name, uint32_t argb) {
  std::vector<uint32_t> pixels(100, argb);
  auto png = pngtest::EncodePng(10, 10, pixels);
  skintest::WriteSkin(name, std::string(png.begin(), png.end()));
}

std::string Utf8(const char16_t* text) {
  return text ? nvtext::ToUtf8(text) : std::string();
}

// One line per target: action, rectangle, third parameter and text.
std::string Dump(const CTouchTargetList& targets) {
  std::ostringstream out;
  for (int i = 0; i < targets.GetCount(); ++i) {
    const CTouchTarget* t = targets.GetItem(i);
    out << t->m_nCommand << " " << t->m_Rect.left << "," << t->m_Rect.top << "," << t->m_Rect.right
        << "," << t->m_Rect.bottom << " " << t->m_nParam3 << " \"" << Utf8(t->m_Text.GetText())
        << "\"\n";
  }
  return out.str();
}

class SkinNested : public testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    skintest::FixClock(kNow);
    // A program makes its imaging factory at start; selector pictures need it.
    InitImagingFactory();
    m_Location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 3, 24);
  }

  // Loads the file as a fresh root layout.
  bool Load(const std::string& name) {
    m_Layout = std::make_unique<CSkinLayout>();
    return skintest::SetFile(*m_Layout, name) &&
           m_Layout->LoadSkin(RECT{0, 0, 240, 320}, false, false, false, false);
  }

  // Paints the root layout into a white DIB with a fresh touch list.
  void Paint(int width = 240, int height = 320, int selectedObject = -1,
             CWeatherForecast* location = nullptr) {
    m_Dib = std::make_unique<drawtest::Dib>(width, height, RGB(255, 255, 255));
    m_Targets.Clear();
    // The console's paint rectangle, as it passes it.
    m_Exclusion = RECT{0, 0, width, height};
    SkinPaintRequest request;
    request.dc = m_Dib->dc();
    request.rect = RECT{0, 0, width, height};
    request.exclusion = &m_Exclusion;
    request.location = location ? location : m_Location.get();
    request.targets = &m_Targets;
    request.selectedObject = selectedObject;
    DisplayCustomView(m_Layout.get(), request);
    SavePicture();
  }

  // With NV_TEST_PICTURES set, each painted picture is kept there as a PNG to look at.
  void SavePicture() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    pngtest::KeepTestPicture(*m_Dib, std::string("nested_") + info->name() + "_" + std::to_string(++m_Pictures));
  }

  // The pixels of exactly the colour.
  drawtest::Ink InkOf(uint32_t colour) const {
    return drawtest::Find(*m_Dib, [colour](uint32_t p) { return p == colour; });
  }

  CSkinNestedWindow* WindowOf(CSkinLayout* layout, int index) {
    return index < layout->NestedWindowCount() ? layout->NestedWindow(index) : nullptr;
  }

  std::unique_ptr<CWeatherForecast> m_Location;
  std::unique_ptr<CSkinLayout> m_Layout;
  std::unique_ptr<drawtest::Dib> m_Dib;
  CTouchTargetList m_Targets;
  RECT m_Exclusion{};
  int m_Pictures = 0;
};

// The layouts read below and with a layout: itself, its window pages and its sub-views' layouts.
int CountLayouts(const CSkinLayout* layout) {
  if (!layout->IsLoaded())
    return 0;
  int count = 1;
  for (int w = 0; w < layout->NestedWindowCount(); ++w)
    for (int p = 0; p < layout->NestedWindow(w)->PageCount(); ++p)
      count += CountLayouts(layout->NestedWindow(w)->Page(p));
  for (int o = 0; o < layout->ObjectCount(); ++o)
    if (auto* sub = dynamic_cast<CSkinSubViewWithTouchObject*>(layout->Object(o)))
      count += CountLayouts(sub->SubLayout());
  return count;
}

std::string Box(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

}  // namespace

// A ";WINDOW" block among an open object's lines is read as a window all the same, and the
// object takes the lines after it from its first line on again (found by the skin fuzz target:
// the line count started again tripped the object's check and ended the program).
TEST_F(SkinNested, AWindowBlockInsideAnObjectStartsItsLinesAgain) {
  skintest::WriteSkin("w/a.nvc", ";TEXT\na\n");
  skintest::WriteSkin("w/root.nvc",
                      ";TEXT\nfirst\n;WINDOW-5\n0,0,10,10\n#VOID#\na.nvc\n10,20,100,50\nINITIAL\n"
                      "second\n0,0,100,20\n\n;TEXT\nafter\n0,40,100,20\n");
  ASSERT_TRUE(Load("w/root.nvc"));
  ASSERT_EQ(m_Layout->NestedWindowCount(), 1);
  EXPECT_EQ(m_Layout->NestedWindow(0)->PageCount(), 1);
  ASSERT_GE(m_Layout->ObjectCount(), 2);
  const std::vector<std::u16string>& lines = m_Layout->Object(0)->Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), u"0,0,100,20");
  EXPECT_EQ(m_Layout->Object(1)->Lines().back(), u"0,40,100,20");
  Paint();
}

TEST_F(SkinNested, WindowBlocksOfOneIdGatherPagesOnce) {
  skintest::WriteSkin("n/a.nvc", ";TEXT\na\n");
  skintest::WriteSkin("n/b.nvc", ";TEXT\nb\n");
  skintest::WriteSkin("n/c.nvc", ";TEXT\nc\n");
  skintest::WriteSkin("n/root.nvc",
                      ";TEXT\nroot\n\n" + Window("-5", "0,0,10,10", "#VOID#", "a.nvc", "10,20,100,50") +
                          Window("-5", "10,0,10,10", "#VOID#", "b.nvc", "30,40,100,60", "INITIAL") +
                          // The same file again is refused.
                          Window("-5", "20,0,10,10", "#VOID#", "a.nvc", "0,0,100,50", "INITIAL") +
                          Window("-6", "0,0,10,10", "#VOID#", "c.nvc", "0,0,100,50") +
                          Window("-6", "0,0,10,10", "#VOID#", "b.nvc", "0,0,100,50"));
  ASSERT_TRUE(Load("n/root.nvc"));
  ASSERT_EQ(m_Layout->NestedWindowCount(), 2);
  CSkinNestedWindow* five = m_Layout->NestedWindow(0);
  EXPECT_EQ(five->Id(), 5);
  EXPECT_EQ(five->TypeId(), SkinObjectType::NestedWindow);
  ASSERT_EQ(five->PageCount(), 2);
  EXPECT_EQ(five->Page(0)->GetName(), u"\\Skins\\n\\a.nvc");
  EXPECT_EQ(five->Page(1)->GetName(), u"\\Skins\\n\\b.nvc");
  // "INITIAL" on the second block makes its page current; the first page decides the position.
  EXPECT_EQ(five->CurrentPageIndex(), 1);
  EXPECT_EQ(five->X(), 10);
  EXPECT_EQ(five->Y(), 20);
  CSkinNestedWindow* six = m_Layout->NestedWindow(1);
  ASSERT_EQ(six->PageCount(), 2);
  EXPECT_EQ(six->CurrentPageIndex(), 0);

  // The content height: the lowest page bottom of the windows (20 + 60), or the layout's own.
  EXPECT_EQ(m_Layout->GetContentHeight(), 80);
  skintest::WriteSkin("n/tall.nvc", ";HEIGHT\n300\n;TEXT\nt\n\n" + Window("-5", "0,0,1,1", "#VOID#", "a.nvc",
                                                              "0,20,100,50"));
  ASSERT_TRUE(Load("n/tall.nvc"));
  EXPECT_EQ(m_Layout->GetContentHeight(), 300);
}

TEST_F(SkinNested, SelectingPagesReachesWindowsInsideTheShownPage) {
  skintest::WriteSkin("s/inner0.nvc", ";TEXT\ni0\n");
  skintest::WriteSkin("s/inner1.nvc", ";TEXT\ni1\n");
  skintest::WriteSkin("s/p0.nvc", Window("-7", "0,0,5,5", "#VOID#", "inner0.nvc", "0,0,50,20") +
                                      Window("-7", "5,0,5,5", "#VOID#", "inner1.nvc", "0,0,50,20"));
  skintest::WriteSkin("s/p1.nvc", ";TEXT\np1\n");
  skintest::WriteSkin("s/p2.nvc", ";TEXT\np2\n");
  skintest::WriteSkin("s/root.nvc",
                      ";TEXT\nroot\n\n" + Window("-5", "0,0,10,10", "#VOID#", "p0.nvc", "0,20,100,50") +
                          Window("-5", "10,0,10,10", "#VOID#", "p1.nvc", "0,20,100,50") +
                          Window("-5", "20,0,10,10", "#VOID#", "p2.nvc", "0,20,100,50"));
  ASSERT_TRUE(Load("s/root.nvc"));
  CSkinNestedWindow* five = WindowOf(m_Layout.get(), 0);
  ASSERT_NE(five, nullptr);
  ASSERT_EQ(five->PageCount(), 3);
  CSkinNestedWindow* seven = WindowOf(five->Page(0), 0);
  ASSERT_NE(seven, nullptr);
  ASSERT_EQ(seven->Id(), 7);

  struct Step {
    int id, page;
    bool switched;
    int fivePage, sevenPage;
  } steps[] = {
      // Window 7 lies inside page 0 of window 5, which shows.
      {7, 1, true, 0, 1},
      {5, 2, true, 2, 1},
      // Page 2 holds no window 7: nothing to switch.
      {7, 0, false, 2, 1},
      {5, 3, false, 2, 1},
      {9, 0, false, 2, 1},
      {5, -1, false, 2, 1},
      {5, 0, true, 0, 1},
      {7, 0, true, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.id) + " page " + std::to_string(s.page));
    EXPECT_EQ(m_Layout->SelectWindowPage(s.id, s.page), s.switched);
    EXPECT_EQ(five->CurrentPageIndex(), s.fivePage);
    EXPECT_EQ(seven->CurrentPageIndex(), s.sevenPage);
  }
}

TEST(SkinNestedWindow, SelectorValuesPackTheWindowAndThePage) {
  struct Case {
    int id, page, value;
  } cases[] = {
      {5, 2, 5 * 4096 + 2},
      // A window without id has all twelve bits of its field set.
      {-1, 1, 0xFFF001},
      {0, 0, 0},
      // Each part is cut to its field.
      {4097, 4097, 4096 + 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CSkinNestedWindow::SelectorValue(c.id, c.page), c.value) << c.id << " " << c.page;
}

TEST_F(SkinNested, PaintRegistersPagesSelectorsAndCommands) {
  skintest::WriteSkin("t/p0.nvc", Touch("5,5,30,10", "p0cmd"));
  skintest::WriteSkin("t/p1.nvc", Touch("5,5,30,10", "p1cmd"));
  skintest::WriteSkin("t/p2.nvc", Touch("5,5,30,10", "p2cmd"));
  skintest::WriteSkin("t/sub.nvc", Touch("0,0,10,10", "inner"));
  skintest::WriteSkin("t/root.nvc",
                      Window("-5", "0,0,20,10", "#VOID#", "p0.nvc", "0,20,100,50") +
                          Window("-5", "20,0,20,10", "#VOID#", "p1.nvc", "0,20,100,50") +
                          Window("-5", "40,0,20,10", "#VOID#", "p2.nvc", "0,20,100,50") +
                          ";SUBVIEW\nsub.nvc\n0,100,100,40\n  go #CITY#  \n\n" +
                          Touch("110,100,50,40", "other.nvc") +
                          ";TOUCH\n110,150,50,40\n\n");
  ASSERT_TRUE(Load("t/root.nvc"));
  Paint();
  // The shown page's objects, the other pages' selectors, then the layout's own objects; a
  // touch area without a command registers nothing.
  EXPECT_EQ(Dump(m_Targets),
            "6 5,25,35,35 -1 \"p0cmd\"\n"
            "7 20,0,40,10 20481 \"\"\n"
            "7 40,0,60,10 20482 \"\"\n"
            "6 0,100,100,140 -1 \"go Lisbon\"\n"
            "6 0,100,10,110 -1 \"inner\"\n"
            "6 110,100,160,140 -1 \"other.nvc\"\n");
  auto* subView = static_cast<CSkinSubViewWithTouchObject*>(m_Layout->Object(0));
  ASSERT_EQ(subView->TypeId(), SkinObjectType::SubViewWithTouch);
  EXPECT_FALSE(subView->IsTouchOnly());
  EXPECT_EQ(subView->Command(), u"go #CITY#");
  EXPECT_EQ(Utf8(subView->EvaluatedCommand().GetText()), "go Lisbon");
  EXPECT_TRUE(subView->SubLayout()->IsLoaded());

  // The selector of page 2 of window 5 switches to that page: its objects show, and the
  // selectors are those of pages 0 and 1.
  ASSERT_TRUE(m_Layout->SelectWindowPage(5, 2));
  Paint();
  std::string dump = Dump(m_Targets);
  EXPECT_EQ(dump.substr(0, dump.find("6 0,100")),
            "6 5,25,35,35 -1 \"p2cmd\"\n"
            "7 0,0,20,10 20480 \"\"\n"
            "7 20,0,40,10 20481 \"\"\n");
}

TEST_F(SkinNested, ThePageFillsItsRectangleAndTheOtherPagesShowTheirSelectors) {
  WritePicture("px/sel0.png", 0xFFFF0000u);
  WritePicture("px/sel1.png", 0xFFFFFF00u);
  WritePicture("px/black.png", 0xFF000000u);
  skintest::WriteSkin("px/p0.nvc", Fill("0-0-255", "0,0,99,59"));
  skintest::WriteSkin("px/p1.nvc", Fill("0-255-0", "0,0,99,59"));
  skintest::WriteSkin("px/root.nvc",
                      Window("-5", "0,0,20,20", "sel0.png", "p0.nvc", "20,40,100,60") +
                          Window("-5", "30,0,20,20", "sel1.png", "p1.nvc", "20,40,100,60") +
                          // The first overlaps the page, whose area is taken; the second not.
                          ";IMAGE\nblack.png\n100,90,10,10\n\n" +
                          ";IMAGE\nblack.png\n130,110,10,10\n\n");
  ASSERT_TRUE(Load("px/root.nvc"));
  Paint(160, 140);
  EXPECT_EQ(Box(InkOf(0x0000FF).box), "20,40,120,100");
  EXPECT_EQ(InkOf(0x0000FF).count, 100 * 60);
  // Page 1's selector image at its place; page 0, shown, has none at the top.
  EXPECT_EQ(Box(InkOf(0xFFFF00).box), "30,0,40,10");
  EXPECT_EQ(InkOf(0xFF0000).count, 0);
  EXPECT_EQ(Box(InkOf(0x000000).box), "130,110,140,120");
  EXPECT_EQ(InkOf(0x000000).count, 100);

  ASSERT_TRUE(m_Layout->SelectWindowPage(5, 1));
  Paint(160, 140);
  EXPECT_EQ(Box(InkOf(0x00FF00).box), "20,40,120,100");
  EXPECT_EQ(InkOf(0x0000FF).count, 0);
  EXPECT_EQ(Box(InkOf(0xFF0000).box), "0,0,10,10");
  EXPECT_EQ(InkOf(0xFFFF00).count, 0);
}

// A window's page lays out in a flow of its own: the root's objects stay where their geometry
// puts them, whether the root begins with a select-current object (as the shipped skins do) or
// not, and a page of its own select-current object keeps to its rectangle. Painted before,
// the page left the root's select-current object starting at the page's corner: the root's
// marker at 0,0 went onto the page at 20,100 and the one at 0,200 to 20,300.
TEST_F(SkinNested, APageLeavesTheRootsObjectsWhereTheirGeometryPutsThem) {
  const std::string current = ";CURRENT\n0\n\n";
  for (const std::string& pageHead : {current, std::string()}) {
    for (const std::string& rootHead : {current, std::string()}) {
      SCOPED_TRACE("page " + std::string(pageHead.empty() ? "plain" : ";CURRENT") + ", root " +
                   (rootHead.empty() ? "plain" : ";CURRENT"));
      skintest::WriteSkin("flow/page.nvc", pageHead + Fill("0-0-255", "0,0,39,19"));
      skintest::WriteSkin("flow/root.nvc",
                          rootHead + Window("", "200,0,10,10", "#VOID#", "page.nvc", "20,100,100,40") +
                              Fill("255-0-0", "0,0,9,9") + Fill("0-255-0", "0,200,9,9"));
      ASSERT_TRUE(Load("flow/root.nvc"));
      Paint();
      EXPECT_EQ(Box(InkOf(0x0000FF).box), "20,100,60,120");
      EXPECT_EQ(Box(InkOf(0xFF0000).box), "0,0,10,10");
      EXPECT_EQ(InkOf(0xFF0000).count, 100);
      EXPECT_EQ(Box(InkOf(0x00FF00).box), "0,200,10,210");
      EXPECT_EQ(InkOf(0x00FF00).count, 100);
    }
  }
}

// A sub-view's layout lays out in a flow of its own too: placed before the root's select-current
// object, it left that object starting the root's objects at the sub-view's corner, so that the
// root's marker at 0,0 went to 20,100 (over the sub-view) and the one at 0,200 to 20,300.
TEST_F(SkinNested, ASubViewBeforeTheSelectCurrentObjectLeavesTheRootsObjectsInPlace) {
  const std::string current = ";CURRENT\n0\n\n";
  for (const std::string& subHead : {current, std::string()}) {
    SCOPED_TRACE("sub-view " + std::string(subHead.empty() ? "plain" : ";CURRENT"));
    skintest::WriteSkin("subflow/sub.nvc", subHead + Fill("0-0-255", "0,0,39,19"));
    skintest::WriteSkin("subflow/root.nvc", ";SUBVIEW\nsub.nvc\n20,100,100,40\n\n\n" + current +
                                                Fill("255-0-0", "0,0,9,9") +
                                                Fill("0-255-0", "0,200,9,9"));
    ASSERT_TRUE(Load("subflow/root.nvc"));
    Paint();
    EXPECT_EQ(Box(InkOf(0x0000FF).box), "20,100,60,120");
    EXPECT_EQ(Box(InkOf(0xFF0000).box), "0,0,10,10");
    EXPECT_EQ(Box(InkOf(0x00FF00).box), "0,200,10,210");
  }
}

TEST_F(SkinNested, SelectedSubViewIsHighlighted) {
  skintest::WriteSkin("h/sub.nvc", ";TEXT\nx\n0,0,1,1\n");
  skintest::WriteSkin("h/root.nvc", ";SUBVIEW\nsub.nvc\n10,10,50,30\ncmd\n\n" +
                                        Touch("100,10,50,30", "cmd2"));
  ASSERT_TRUE(Load("h/root.nvc"));
  int index = m_Layout->Object(0)->GetObjectIndex();
  Paint(240, 100, -1);
  EXPECT_EQ(InkOf(0xC0C0C0).count, 0);
  Paint(240, 100, index);
  EXPECT_EQ(Box(InkOf(0xC0C0C0).box), "10,10,60,40");
  // The touch area of the next index is not highlighted by its neighbour's selection.
  Paint(240, 100, m_Layout->Object(1)->GetObjectIndex());
  EXPECT_EQ(Box(InkOf(0xC0C0C0).box), "100,10,150,40");
}

TEST_F(SkinNested, KeysStepThroughTouchableObjectsBothWays) {
  skintest::WriteSkin("k/sv.nvc", Touch("0,0,10,10", "inner1") + Touch("20,0,10,10", "inner2"));
  skintest::WriteSkin("k/root.nvc",
                      ";TEXT\nplain\n0,0,10,10\n\n"                      // line 1
                      ";SUBVIEW\nsv.nvc\n0,20,100,40\ncmdA\n\n"          // line 5
                      ";TOUCH\n0,70,50,20\n\n"                           // line 10, no command
                      ";IF-NOT-RAIN-BEGIN\n"                             // line 13
                      ";TOUCH\n0,100,50,20\ncmdC\n"                      // line 14
                      ";ELSE\n;TOUCH\n0,130,50,20\ncmdD\n;END\n\n"       // line 17
                      ";TOUCH\n0,160,50,20\ncmdE\n\n"                    // line 23
                      ";TOUCH\n300,0,10,10\ncmdOut\n");                  // line 27, outside
  ASSERT_TRUE(Load("k/root.nvc"));
  Paint();
  ASSERT_GE(m_Layout->ObjectCount(), 6);
  auto* subView = static_cast<CSkinSubViewWithTouchObject*>(m_Layout->Object(1));
  auto* conditional = static_cast<CSkinConditionalObject*>(m_Layout->Object(3));
  ASSERT_EQ(conditional->TypeId(), SkinObjectType::Conditional);
  ASSERT_TRUE(conditional->LastResult());
  const int a = subView->GetObjectIndex();
  const int inner1 = subView->SubLayout()->Object(0)->GetObjectIndex();
  const int inner2 = subView->SubLayout()->Object(1)->GetObjectIndex();
  const int c = conditional->TrueBody()->Object(0)->GetObjectIndex();
  const int e = m_Layout->Object(4)->GetObjectIndex();
  EXPECT_EQ(a, 5 + 256);
  EXPECT_EQ(inner1, 1 + 512);
  EXPECT_EQ(e, 23 + 256);

  EXPECT_EQ(m_Layout->FindEdgeTouchObject(true), inner1);
  // The object beyond the paint rectangle's right edge is passed over.
  EXPECT_EQ(m_Layout->FindEdgeTouchObject(false), e);
  struct Move {
    int from;
    bool forward;
    int to;
  } moves[] = {
      {-1, true, inner1}, {inner1, true, inner2}, {inner2, true, c},  {c, true, e},
      {e, true, -1},      {-1, false, e},         {e, false, c},      {c, false, a},
      {a, false, -1},     {a, true, c},           {inner2, false, inner1},
      // An index nothing has.
      {12345, true, -1},
  };
  for (const Move& m : moves)
    EXPECT_EQ(m_Layout->FindNextTouchObject(m.from, m.forward), m.to)
        << m.from << (m.forward ? " forward" : " backward");

  EXPECT_TRUE(m_Layout->HasObjectIndex(inner2));
  EXPECT_TRUE(m_Layout->HasObjectIndex(c));
  // The else body was not chosen: its objects are not there for the keys.
  EXPECT_FALSE(m_Layout->HasObjectIndex(conditional->ElseBody()->Object(0)->GetObjectIndex()));
  EXPECT_FALSE(m_Layout->HasObjectIndex(-1));
}

TEST_F(SkinNested, NothingTouchableLeavesTheKeysNowhere) {
  skintest::WriteSkin("none/root.nvc", ";TEXT\nplain\n0,0,10,10\n\n;TOUCH\n0,20,10,10\n\n");
  ASSERT_TRUE(Load("none/root.nvc"));
  Paint();
  for (bool forward : {true, false}) {
    EXPECT_EQ(m_Layout->FindEdgeTouchObject(forward), -1);
    EXPECT_EQ(m_Layout->FindNextTouchObject(-1, forward), -1);
    EXPECT_EQ(m_Layout->FindNextTouchObject(m_Layout->Object(0)->GetObjectIndex(), forward), -1);
  }
  CSkinLayout empty;
  EXPECT_EQ(empty.FindNextTouchObject(5, true), -1);
  EXPECT_EQ(empty.FindEdgeTouchObject(false), -1);
}

TEST_F(SkinNested, PressesWithoutARunnableCommandAreNotHandled) {
  skintest::WriteSkin("p/root.nvc", ";TEXT\nplain\n0,0,10,10\n\n;TOUCH\n0,20,10,10\n\n");
  ASSERT_TRUE(Load("p/root.nvc"));
  Paint();
  int text = m_Layout->Object(0)->GetObjectIndex();
  int touch = m_Layout->Object(1)->GetObjectIndex();
  // A touch area without command, and without an object of a sub-layout under the index.
  EXPECT_FALSE(ObjectHasBeenPressed(m_Layout.get(), touch));
  // A text object takes no press.
  EXPECT_FALSE(ObjectHasBeenPressed(m_Layout.get(), text));
  EXPECT_FALSE(ObjectHasBeenPressed(m_Layout.get(), -1));
  CSkinLayout empty;
  EXPECT_FALSE(ObjectHasBeenPressed(&empty, touch));
  EXPECT_FALSE(ObjectHasBeenPressed(nullptr, touch));
}

TEST_F(SkinNested, LocationButtonsAndSizeWordsInsidePagesActOnTheWholeSkin) {
  loctest::AddLocation(1, u"XXAA");
  loctest::AddLocation(2, u"XXBB");
  loctest::AddLocation(3, u"XXCC");
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 3);
  skintest::WriteSkin("loc/btn.nvc", ";DOWN\n0,0,20,20\n\n;IMAGE\ndark-SMALL.png\n0,0,0,0\n");
  skintest::WriteSkin("loc/root.nvc",
                      ";TEXT\nroot\n\n" + Window("-1", "0,0,1,1", "#VOID#", "btn.nvc", "10,30,100,50"));
  ASSERT_TRUE(Load("loc/root.nvc"));
  EXPECT_TRUE(m_Layout->HasLocationButtons());
  // A size word in a page's picture name: the skin as a whole offers no size choice.
  EXPECT_FALSE(m_Layout->OffersSizeChoice());

  struct Case {
    int location, next;
  } cases[] = {{0, 1}, {1, 2}, {2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    CWeatherForecast* location = GetLocation(c.location);
    ASSERT_NE(location, nullptr);
    location->m_ForecastSource = 0;
    location->m_CurrentConditionsSource = 0;
    Paint(240, 320, -1, location);
    ASSERT_EQ(m_Targets.GetCount(), 1);
    const CTouchTarget* target = m_Targets.GetItem(0);
    EXPECT_EQ(target->m_nCommand, 0);
    EXPECT_EQ(target->m_nParam1, c.next);
    EXPECT_EQ(Box(target->m_Rect), "10,30,30,50");
  }
  ExitLocationList();
}

TEST_F(SkinNested, PressesRunTheCommandOfTheObjectUnderTheIndex) {
  skintest::WriteSkin("pr/other.nvc", ";TEXT\nother\n");
  skintest::WriteSkin("pr/47002/third.nvc", ";TEXT\nthird\n");
  skintest::WriteSkin("pr/inner.nvc", ";TEXT\ninner\n");
  skintest::WriteSkin("pr/sv.nvc", Touch("0,0,10,10", "inner.nvc"));
  skintest::WriteSkin("pr/root.nvc",
                      Touch("0,0,10,10", "other.nvc") +
                          ";IF-NOT-RAIN-BEGIN\n;TOUCH\n0,20,10,10\nthird.nvc\n;END\n\n" +
                          ";SUBVIEW\nsv.nvc\n0,40,50,20\nnothing-of-that-name\n\n");
  struct Case {
    const char* name;
    bool paintFirst;
    // Which object's index is pressed: 0 the touch area, 1 the object of the conditional's
    // body, 2 the object of the sub-view's layout.
    int which;
    bool handled;
    std::u16string file;
  } cases[] = {
      {"a touch area switches to a skin file of its folder", true, 0, true, u"\\Skins\\pr\\other.nvc"},
      {"through the chosen body, found in the 47002 folder", true, 1, true,
       u"\\Skins\\pr\\47002\\third.nvc"},
      {"the sub-view's own layout handles it first", true, 2, true, u"\\Skins\\pr\\inner.nvc"},
      // Before a paint nothing was evaluated: there is no command to run yet.
      {"not painted yet", false, 0, false, u"\\Skins\\pr\\root.nvc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load("pr/root.nvc"));
    if (c.paintFirst)
      Paint();
    auto* conditional = static_cast<CSkinConditionalObject*>(m_Layout->Object(1));
    auto* subView = static_cast<CSkinSubViewWithTouchObject*>(m_Layout->Object(2));
    ASSERT_EQ(conditional->TypeId(), SkinObjectType::Conditional);
    ASSERT_EQ(subView->TypeId(), SkinObjectType::SubViewWithTouch);
    int index = m_Layout->Object(0)->GetObjectIndex();
    if (c.which == 1)
      index = conditional->TrueBody()->Object(0)->GetObjectIndex();
    if (c.which == 2) {
      ASSERT_GT(subView->SubLayout()->ObjectCount(), 0);
      index = subView->SubLayout()->Object(0)->GetObjectIndex();
    }
    EXPECT_EQ(ObjectHasBeenPressed(m_Layout.get(), index), c.handled);
    EXPECT_EQ(m_Layout->GetName(), c.file);
    EXPECT_EQ(m_Layout->IsSwitched(), c.handled);
  }
  // A sub-view whose command names nothing that exists is not handled.
  ASSERT_TRUE(Load("pr/root.nvc"));
  Paint();
  EXPECT_FALSE(ObjectHasBeenPressed(m_Layout.get(), m_Layout->Object(2)->GetObjectIndex()));
}

TEST_F(SkinNested, SkinsThatIncludeThemselvesOrMultiplyStopWithALogLine) {
  autotest::EnableLog();
  // Eight files whose window pages name each other, and a chain of files that each show the next
  // three times as sub-views: thousands of layouts without the limits.
  for (int i = 0; i < 8; ++i) {
    std::string text = Fill("0-0-255", "0,0,9,9");
    for (int j = 0; j < 8; ++j)
      if (j != i)
        text += Window("-" + std::to_string(j + 1), "0,0,1,1", "#VOID#", "w" + std::to_string(j) + ".nvc",
                       "0,0,10,10");
    skintest::WriteSkin("m/w" + std::to_string(i) + ".nvc", text);
  }
  for (int i = 0; i <= 10; ++i) {
    const std::string next = ";SUBVIEW\ns" + std::to_string(i + 1) + ".nvc\n0,0,10,10\n\n\n";
    skintest::WriteSkin("m/s" + std::to_string(i) + ".nvc",
                        Fill("0-0-255", "0,0,9,9") + (i < 10 ? next + next + next : ""));
  }
  // A 110-byte skin that shows itself twice.
  skintest::WriteSkin("m/self.nvc", Fill("0-0-255", "0,0,9,9") + ";SUBVIEW\nself.nvc\n0,0,10,10\n\n\n" +
                                        ";SUBVIEW\nself.nvc\n10,0,10,10\n\n\n");
  struct Case {
    const char* file;
    int most;  // layouts
    const char* log;
  } cases[] = {
      {"m/self.nvc", 1, "Processing skin - \\Skins\\m\\self.nvc includes itself - not read"},
      {"m/w0.nvc", CSkinLayout::MaxLayoutsPerRoot, "includes itself - not read"},
      {"m/s0.nvc", CSkinLayout::MaxLayoutsPerRoot,
       "Processing skin - more than 256 layouts in \\Skins\\m\\s0.nvc - \\Skins\\m\\s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Load(c.file));
    Paint();
    const int layouts = CountLayouts(m_Layout.get());
    EXPECT_LE(layouts, c.most);
    EXPECT_GE(layouts, c.most == 1 ? 1 : 8);
    // The root's own object still paints.
    EXPECT_GT(InkOf(0x0000FF).count, 0);
    EXPECT_TRUE(autotest::WaitForLogText(c.log)) << autotest::ReadDeviceLog("NV_test.txt");
  }
  // The chain of sub-views stops at the limit exactly.
  EXPECT_EQ(CountLayouts(m_Layout.get()), CSkinLayout::MaxLayoutsPerRoot);
}

// Pages that include each other (a shows b in a window, b shows a in a window): only the
// repeated include of a is refused; b's own objects are drawn in a's window, and a's own objects
// around it. Before, b's window block with a's window id reached a's window and, marked INITIAL,
// made the refused page its current one: b and its objects were not drawn at all.
TEST_F(SkinNested, APageThatIncludesItsIncluderAgainLosesOnlyThatInclude) {
  autotest::EnableLog();
  struct Case {
    const char* name;
    std::string bWindowId;  // b's window: without id, with its own id, or a's id
    std::string options;
  } cases[] = {{"without id", "", "-"},     {"its own id", "-2", "-"},       {"a's id", "-1", "-"},
               {"without id, initial", "", "INITIAL"}, {"its own id, initial", "-2", "INITIAL"},
               {"a's id, initial", "-1", "INITIAL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    skintest::WriteSkin("cyc/b.nvc", Fill("0-0-255", "0,0,19,19") +
                                         Window(c.bWindowId, "0,0,1,1", "#VOID#", "a.nvc", "30,0,40,40", c.options));
    skintest::WriteSkin("cyc/a.nvc", Fill("255-0-0", "0,0,9,9") +
                                         Window("-1", "0,0,1,1", "#VOID#", "b.nvc", "50,50,100,100"));
    ASSERT_TRUE(Load("cyc/a.nvc"));
    Paint(240, 200);
    EXPECT_EQ(Box(InkOf(0xFF0000).box), "0,0,10,10") << "a's own object, once";
    EXPECT_EQ(Box(InkOf(0x0000FF).box), "50,50,70,70") << "b's own object in a's window";
    EXPECT_EQ(InkOf(0x0000FF).count, 400);
    EXPECT_TRUE(autotest::WaitForLogText("cyc\\a.nvc includes itself - not read"))
        << autotest::ReadDeviceLog("NV_test.txt");
  }
}
