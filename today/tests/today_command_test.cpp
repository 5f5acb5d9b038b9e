// The item's build of skin command buttons and touch areas: the restart and rotation commands the
// console leaves empty, a forced rotation command acting while the skin loads, the targets the
// buttons add, and the touch-handling option that decides whether a skin may start programs.
#include <gtest/gtest.h>

#include <string>

#include "core/drawing/TouchTarget.h"
#include "core/signalling/Signalling.h"
#include "platform/testing/ui_thread.h"
#include "skin/host/SkinHomeScreen.h"
#include "skin/objects/SkinCommandObject.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/touch/SkinObjectPress.h"
#include "skin/tests/support/skin_testutil.h"
#include "today/options/TodayItemOptions.h"
#include "today/skin/TodaySkinDirectives.h"
#include "today/tests/today_testutil.h"

namespace {

// Writes short skin texts to cmd.nvc, loads them into a CSkinLayout and checks the objects, touch
// targets and messages that result. A test calls Load first and then, where it needs targets,
// Paint, which draws the layout into a memory bitmap and collects them in the caller's list. The
// hooks, the signalling program and the touch option are shared state, so the fixture sets them
// before each test and puts them back afterwards.
const RECT kArea{0, 0, 240, 320};

class TodayCommands : public ::testing::Test {
 protected:
  todaytest::HoldItemOptions options_;
  void SetUp() override {
    todaytest::ResetItemState();
    // At 96 dpi skin coordinates equal pixels, which lets the tests compare target rectangles with
    // the numbers in the skin text.
    drawtest::SetScreenDpi(96);
    InstallTodaySkinDirectives();
    SetSignallingProgram(NVProgram_Today);
    TodayItem().options.Lock()->EnableTodayScreenTouchHandling = true;
  }
  void TearDown() override {
    TodayItem().options.Lock()->EnableTodayScreenTouchHandling = true;
    SetSkinHomeScreenHooks(nullptr);
    SetSignallingProgram(NVProgram_Other);
  }
  // With the item's options locked first, as the item reads and paints its skin.
  bool Load(CSkinLayout& layout, const std::string& skin) {
    // Held only for its lifetime: the lock lasts until the return expression, and with it the
    // whole load, has finished.
    [[maybe_unused]] auto options = TodayItem().options.Lock();
    skintest::WriteSkin("cmd.nvc", skin);
    return skintest::SetFile(layout, "cmd.nvc") && layout.LoadSkin(kArea, false, false, false, false);
  }
  // Paints the layout for a location of the list and returns the targets it added.
  void Paint(CSkinLayout& layout, CTouchTargetList* targets) {
    [[maybe_unused]] auto options = TodayItem().options.Lock();
    auto location = skintest::MakeLocation(u"AAA", u"Harbourtown", timetest::Time(2026, 6, 15, 10, 0), 1, 20.0);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 240, 320);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SkinPaintRequest request;
    request.dc = dc;
    request.rect = kArea;
    // A borrowed pointer: the local location object must outlive the DisplayCustomView call.
    request.location = location.get();
    request.targets = targets;
    DisplayCustomView(&layout, request);
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

// ROTATE is a prefix of ROTATE-START and ROTATESTOP, so matching the short word first would give
// those lines the wrong code. Both spellings, with and without the hyphen, must give the same
// code.
TEST_F(TodayCommands, TheItemsCommandWordsLongestFirst) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {
      {";RESTART", CSkinCommandObject::Restart},       {";ROTATE-START", CSkinCommandObject::RotateStart},
      {";ROTATESTART", CSkinCommandObject::RotateStart}, {";ROTATE-STOP", CSkinCommandObject::RotateStop},
      {";ROTATESTOP", CSkinCommandObject::RotateStop},   {";ROTATE", CSkinCommandObject::Rotate},
      {";REFRESH-WEATHER", CSkinCommandObject::RefreshWeather},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CSkinLayout layout;
    ASSERT_TRUE(Load(layout, std::string(c.line) + "\n10,20,30,40\n\n"));
    ASSERT_GE(layout.ObjectCount(), 1);
    // Checked before the cast below, because static_cast does not verify the object's type at run
    // time.
    ASSERT_EQ(layout.Object(0)->TypeId(), SkinObjectType::Command);
    EXPECT_EQ(static_cast<CSkinCommandObject*>(layout.Object(0))->GetCode(), c.code);
  }
}

// The skin gives left, top, width and height, while a target holds left, top, right and bottom:
// 30,40,20,24 becomes 30,40,50,64, since 30 + 20 = 50 and 40 + 24 = 64.
TEST_F(TodayCommands, ButtonsAddTargetsWithTheItemsActions) {
  struct Case {
    const char* skin;
    int action;
    RECT rect;
  } cases[] = {
      {";ROTATE\n30,40,20,24\n", 12, {30, 40, 50, 64}},
      {";ROTATE-START\n0,0,20,20\n", 10, {0, 0, 20, 20}},
      {";ROTATE-STOP\n0,0,20,20\n", 11, {0, 0, 20, 20}},
      {";RESTART\n5,5,20,20\n", 9, {5, 5, 25, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skin);
    CSkinLayout layout;
    ASSERT_TRUE(Load(layout, std::string(c.skin) + "\n"));
    CTouchTargetList targets;
    Paint(layout, &targets);
    ASSERT_EQ(targets.GetCount(), 1);
    const CTouchTarget* target = targets.GetItem(0);
    EXPECT_EQ(target->m_nCommand, c.action);
    EXPECT_EQ(target->m_Rect.left, c.rect.left);
    EXPECT_EQ(target->m_Rect.top, c.rect.top);
    EXPECT_EQ(target->m_Rect.right, c.rect.right);
    EXPECT_EQ(target->m_Rect.bottom, c.rect.bottom);
    EXPECT_TRUE(target->m_bSecondPass);
    EXPECT_FALSE(target->m_bFirstPass);
  }
}

TEST_F(TodayCommands, AForcedRotationCommandActsWhileTheSkinLoadsAndIsNoButton) {
  nvtest::UiThread ui;  // a top-level window that sees the broadcast
  // Comes before the load, so that the broadcast and the lookup in the log below use the same
  // registered message number.
  RegisterWindowMessages();
  CSkinLayout layout;
  ASSERT_TRUE(Load(layout, ";ROTATE-STOP FORCE\n10,20,30,40\n\n;ROTATE-START\n0,0,10,10\n\n"));
  // The window belongs to another thread, so its log is read only once that thread has caught up.
  ASSERT_TRUE(ui.Idle());
  auto posted = ui.Logged(m_NV_Msg_LocationRotationCommand);
  // Exactly one message for two commands: the plain ROTATE-START sends nothing while loading.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wParam, 1u) << "the stop command";
  ASSERT_GE(layout.ObjectCount(), 1);
  auto* forced = static_cast<CSkinCommandObject*>(layout.Object(0));
  // The skin asks for 30 by 40, but a forced command keeps no area that could be pressed.
  EXPECT_EQ(forced->Width(), 0);
  EXPECT_EQ(forced->Height(), 0);
  CTouchTarget* ignored = nullptr;
  CTouchTargetList targets;
  Paint(layout, &targets);
  for (int i = 0; i < targets.GetCount(); ++i) {
    // Looks for the stop action, 11, instead of expecting an empty list, because the unforced
    // ROTATE-START in the same skin may add its own target with action 10.
    if (targets.GetItem(i)->m_nCommand == 11) ignored = targets.GetItem(i);
  }
  EXPECT_EQ(ignored, nullptr) << "the forced command adds no target";
}

TEST_F(TodayCommands, TheConsoleLeavesTheItemsCommandsEmpty) {
  // Takes away the hooks that SetUp installed, leaving the skin reader as the console has it. The
  // line still makes a command object, but its code stays None.
  SetSkinHomeScreenHooks(nullptr);
  CSkinLayout layout;
  ASSERT_TRUE(Load(layout, ";ROTATE-START FORCE\n10,20,30,40\n\n"));
  ASSERT_GE(layout.ObjectCount(), 1);
  EXPECT_EQ(static_cast<CSkinCommandObject*>(layout.Object(0))->GetCode(), CSkinCommandObject::None);
}

TEST_F(TodayCommands, WithTouchHandlingOffAPressStartsNoProgramButStillSwitchesTheSkin) {
  // A program the press would start, and a second skin of the skin's folder.
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_argument_recorder", u"\\tools\\rec.exe"));
  // The second skin has to exist on the device before the press that switches to it.
  skintest::WriteSkin("other.nvc", ";TEXT\nHi\n0,0,50,12,L\nTahoma, 10, BOLD, 0-0-0\n\n");
  CSkinLayout layout;
  ASSERT_TRUE(Load(layout, ";TOUCH\n0,0,100,100\n\\tools\\rec.exe\n\n;TOUCH\n0,100,100,100\nother.nvc\n\n"));
  CTouchTargetList targets;
  Paint(layout, &targets);
  ASSERT_GE(layout.ObjectCount(), 2);
  // Both indices are read before any press, because a successful skin press loads other.nvc into
  // this same layout and replaces its objects.
  const int program = layout.Object(0)->GetObjectIndex();
  const int skin = layout.Object(1)->GetObjectIndex();

  // Pressed with the options locked, as the item's window thread presses its skin.
  auto options = TodayItem().options.Lock();
  // Switched off only after loading and painting, so the refusal below comes from the press
  // itself.
  options->EnableTodayScreenTouchHandling = false;
  // The program is pressed first, while the layout still holds the skin that its index belongs to.
  EXPECT_FALSE(ObjectHasBeenPressed(&layout, program)) << "no program may start";
  EXPECT_TRUE(ObjectHasBeenPressed(&layout, skin)) << "switching the skin is no program";
  // The layout's new name proves that the switch took place, beyond the press merely returning
  // true.
  EXPECT_EQ(layout.GetName(), skintest::DevicePath("other.nvc"));
}

}  // namespace
