// Command buttons of a skin: which code a command line gives and what it marks on the layout
// chain, how picture lines are read, and the touch targets a painted button registers.
#include <gtest/gtest.h>

#include <string>

#include "core/drawing/TouchTarget.h"
#include "skin/objects/SkinCommandObject.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

// Each test writes a small skin file, loads it into a fresh layout and checks what comes out: the
// button object and the flags its word sets on the layout, or the touch targets left behind by
// painting. The reading tests go through LoadButton, while the painting tests hand
// DisplayCustomView a request that carries the bitmap, the location and an empty target list.
// Screen density and clock are shared settings, so they are set before the load or paint that
// depends on them.
const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 10, 0);

// Gives null when any step fails or the first object is not a command, so callers assert on the
// result before using it. The count and null checks must come before TypeId(), and the type check
// is what makes the cast valid. The layout keeps the object, so the pointer is only good while the
// caller's layout lives.
CSkinCommandObject* LoadButton(CSkinLayout& layout, const std::string& skin) {
  skintest::WriteSkin("cmd.nvc", skin);
  if (!skintest::SetFile(layout, "cmd.nvc") ||
      !layout.LoadSkin(RECT{0, 0, 240, 320}, false, false, false, false) ||
      layout.ObjectCount() < 1 || !layout.Object(0) ||
      layout.Object(0)->TypeId() != SkinObjectType::Command)
    return nullptr;
  return static_cast<CSkinCommandObject*>(layout.Object(0));
}

}  // namespace

TEST(SkinCommand, CommandWords) {
  drawtest::SetScreenDpi(96);
  struct Case {
    const char* line;
    int code;
    bool settings;
    bool locationButtons;
  } cases[] = {
      {";RELOAD", 7, false, false},
      {";REFRESH-WEATHER", 4, false, false},
      {";REFRESH-IMAGES", 5, false, false},
      {";REFRESH", 3, false, false},
      {";SETTINGS", 6, true, false},
      {";UP", 2, false, true},
      {";DOWN", 1, false, true},
      {";ROTATE", 0, false, false},
      {";RESTART", 0, false, false},
  };
  // A fresh layout for each word keeps a flag set by ";SETTINGS" or ";UP" from showing up in a
  // later case. Words without a code of their own here, such as ";ROTATE", still load as a command
  // and give 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CSkinLayout layout;
    CSkinCommandObject* button = LoadButton(layout, std::string(c.line) + "\n10,20,30,40\n");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetCode(), c.code);
    EXPECT_EQ(layout.HasSettingsButton(), c.settings);
    EXPECT_EQ(layout.HasLocationButtons(), c.locationButtons);
    EXPECT_EQ(button->X(), 10);
    EXPECT_EQ(button->Height(), 40);
  }
}

TEST(SkinCommand, PictureLines) {
  drawtest::SetScreenDpi(96);
  // The content is no picture on purpose: the file only has to exist for its name to be taken as a
  // file name, giving -1 instead of 4.
  skintest::WriteSkin("keep#4.png", "not a picture");
  struct Case {
    const char* line;
    std::u16string name;
    int resource;
  } cases[] = {
      {"low.png,high.png", u"\\SKINS\\LOW.PNG", -1},
      {"low.png,", u"\\SKINS\\LOW.PNG", -1},
      {"#141", u"#141", 141},
      {"set#3.png", u"\\SKINS\\SET#3.PNG", 3},
      // An existing file wins over the number in its name.
      {"keep#4.png", u"\\SKINS\\KEEP#4.PNG", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CSkinLayout layout;
    CSkinCommandObject* button = LoadButton(layout, std::string(";ROTATE\n") + c.line + "\n");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->Picture(0).has_value());
    EXPECT_EQ(*button->Picture(0), c.name);
    EXPECT_EQ(button->ResourceNumber(), c.resource);
  }
  // The same kind of line now gives its second name: at 96 DPI the part before the comma is used,
  // at 192 DPI the part after it.
  drawtest::SetScreenDpi(192);
  CSkinLayout vga;
  CSkinCommandObject* button = LoadButton(vga, ";ROTATE\nlow.png,high.png\n");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(*button->Picture(0), u"\\SKINS\\HIGH.PNG");
  drawtest::SetScreenDpi(96);
}

TEST(SkinCommand, PaintedButtonsRegisterTheirTargets) {
  drawtest::InstallTestFont();
  drawtest::SetScreenDpi(96);
  skintest::FixClock(kNow);
  auto location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 3, 24);
  struct Case {
    const char* skin;
    int kind, param1, param2;
    // The skin gives x, y, width and height, the target holds edges: 10,20,30,40 becomes right 10
    // + 30 = 40 and bottom 20 + 40 = 60. The kind is not the button's GetCode(): the three refresh
    // words have codes 3 to 5 but share kind 5 and differ only in their parameters.
    RECT rect;
  } cases[] = {
      {";REFRESH\n10,20,30,40\n", 5, -1, -1, {10, 20, 40, 60}},
      {";REFRESH-WEATHER\n10,20,30,40\n", 5, 99, -1, {10, 20, 40, 60}},
      {";REFRESH-IMAGES\n10,20,30,40\n", 5, 99, 99, {10, 20, 40, 60}},
      {";RELOAD\n5,5,20,20\n", 8, -1, -1, {5, 5, 25, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skin);
    skintest::WriteSkin("paint.nvc", c.skin);
    CSkinLayout layout;
    ASSERT_TRUE(skintest::SetFile(layout, "paint.nvc"));
    drawtest::Dib dib(100, 100, RGB(255, 255, 255));
    CTouchTargetList targets;
    SkinPaintRequest request;
    request.dc = dib.dc();
    request.rect = RECT{0, 0, 100, 100};
    request.location = location.get();
    request.targets = &targets;
    DisplayCustomView(&layout, request);
    ASSERT_EQ(targets.GetCount(), 1);
    const CTouchTarget* target = targets.GetItem(0);
    EXPECT_EQ(target->m_nCommand, c.kind);
    EXPECT_EQ(target->m_nParam1, c.param1);
    EXPECT_EQ(target->m_nParam2, c.param2);
    EXPECT_EQ(target->m_Rect.left, c.rect.left);
    EXPECT_EQ(target->m_Rect.top, c.rect.top);
    EXPECT_EQ(target->m_Rect.right, c.rect.right);
    EXPECT_EQ(target->m_Rect.bottom, c.rect.bottom);
  }
}

TEST(SkinCommand, ButtonsWinTapsOverTouchAreasPaintedLater) {
  drawtest::InstallTestFont();
  drawtest::SetScreenDpi(96);
  skintest::FixClock(kNow);
  auto location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 3, 24);
  for (const char* button : {";REFRESH\n", ";REFRESH-WEATHER\n", ";RELOAD\n"}) {
    SCOPED_TRACE(button);
    // The touch area comes second in the file and covers the whole bitmap, so the button's 10..40
    // by 20..60 lies entirely under it.
    skintest::WriteSkin(
        "over.nvc", std::string(button) + "10,20,30,40\n\n" + ";TOUCH\n0,0,100,100\nother.nvc\n\n");
    CSkinLayout layout;
    ASSERT_TRUE(skintest::SetFile(layout, "over.nvc"));
    drawtest::Dib dib(100, 100, RGB(255, 255, 255));
    CTouchTargetList targets;
    SkinPaintRequest request;
    request.dc = dib.dc();
    request.rect = RECT{0, 0, 100, 100};
    request.location = location.get();
    request.targets = &targets;
    DisplayCustomView(&layout, request);
    ASSERT_EQ(targets.GetCount(), 2);
    int kind = -1, p1 = 0, p2 = 0, p3 = 0, p4 = 0, extra = 0;
    bool flag = false;
    // The point (20, 30) lies in both targets, so the kind shows which one won; 6 is the touch
    // area's.
    ASSERT_NE(targets.HitTest(20, 30, &kind, &p1, &p2, &p3, &p4, &extra, &flag), nullptr);
    EXPECT_NE(kind, 6);
    // Beside the button the touch area still takes the tap.
    ASSERT_NE(targets.HitTest(80, 80, &kind, &p1, &p2, &p3, &p4, &extra, &flag), nullptr);
    EXPECT_EQ(kind, 6);
  }
}
