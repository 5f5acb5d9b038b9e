// CTouchTargetList: adding, hit tests over the three passes and the nearest-point fallback (a
// table of taps), and appending one list to another with an offset.
#include <gtest/gtest.h>

#include <string>

#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/tests/support/fonts_testutil.h"

namespace {

RECT R(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

TEST(TouchTargets, NewTargetsAndTheListsArray) {
  CTouchTarget blank;
  EXPECT_EQ(blank.m_nPointX, 0);
  EXPECT_EQ(blank.m_nPointY, 0);
  EXPECT_EQ(blank.m_nCommand, 0);
  EXPECT_EQ(blank.m_nParam1, -1);
  EXPECT_EQ(blank.m_nParam4, -1);
  EXPECT_FALSE(blank.m_bFirstPass);
  EXPECT_FALSE(blank.m_bSecondPass);
  EXPECT_TRUE(blank.m_Text.IsEmpty());

  CTouchTargetList list;
  EXPECT_EQ(list.GetItem(0), nullptr);
  CTouchTarget* a = list.AddTarget(R(0, 0, 10, 10), 7, 1, 2, 3, 4, true, false, 99, true,
                                   SharedString(u"label"));
  CTouchTarget* b = list.Add(30, 40, 8, -1, -1, -1, -1, false, true, 0, false, SharedString(u"x"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetItem(0), a);
  EXPECT_EQ(list.GetItem(1), b);
  EXPECT_EQ(list.GetItem(2), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);

  EXPECT_EQ(a->m_nCommand, 7);
  EXPECT_EQ(a->m_nParam3, 3);
  EXPECT_TRUE(a->m_bSecondPass);
  EXPECT_FALSE(a->m_bFirstPass);
  EXPECT_EQ(a->m_nExtraValue, 99);
  EXPECT_TRUE(a->m_bExtraFlag);
  EXPECT_EQ(a->m_nPointX, 0);
  // The adding operations do not keep the text.
  EXPECT_TRUE(a->m_Text.IsEmpty());
  EXPECT_EQ(b->m_nPointX, 30);
  EXPECT_EQ(b->m_nPointY, 40);
  EXPECT_EQ(b->m_Rect.right, 0);
  EXPECT_TRUE(b->m_bFirstPass);

  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetItem(0), nullptr);
  EXPECT_NE(list.Add(1, 1, 0, 0, 0, 0, 0, false, false, 0, false, SharedString()), nullptr);
  EXPECT_EQ(list.GetCount(), 1);
}

struct Tap {
  int x, y;
  int command;  // 0: no hit
};

TEST(TouchTargets, HitTestTable) {
  drawtest::SetScreenDpi(96);
  CTouchTargetList list;
  // Plain targets; 2 overlaps 1 and was added later.
  list.AddTarget(R(0, 0, 100, 50), 1, -1, -1, -1, -1, false, false, 10, false, SharedString());
  list.AddTarget(R(50, 0, 150, 50), 2, -1, -1, -1, -1, false, false, 20, true, SharedString());
  // A first-pass target added before a plain one that covers it too.
  list.AddTarget(R(0, 100, 40, 140), 3, -1, -1, -1, -1, false, true, 30, false, SharedString());
  list.AddTarget(R(0, 100, 100, 150), 4, -1, -1, -1, -1, false, false, 40, false, SharedString());
  // A second-pass target under a later plain one; a first-pass one wins over both.
  list.AddTarget(R(200, 0, 260, 60), 5, -1, -1, -1, -1, true, false, 0, false, SharedString());
  list.AddTarget(R(200, 0, 260, 60), 6, -1, -1, -1, -1, false, false, 0, false, SharedString());
  list.AddTarget(R(230, 30, 260, 60), 7, -1, -1, -1, -1, false, true, 0, false, SharedString());
  // Point targets for the fallback: two at the same distance from (300, 210), one at 0, 0.
  list.Add(300, 200, 8, -1, -1, -1, -1, false, false, 0, false, SharedString());
  list.Add(300, 220, 9, -1, -1, -1, -1, false, false, 0, false, SharedString());
  list.Add(0, 0, 10, -1, -1, -1, -1, false, false, 0, false, SharedString());
  list.Add(0, 300, 11, -1, -1, -1, -1, false, false, 0, false, SharedString());

  const Tap taps[] = {
      {10, 10, 1},    // only target 1
      {60, 10, 2},    // overlap: the one added last
      {149, 49, 2},   // right and bottom edges are outside, the pixel before is inside
      {150, 10, 0},   // just right of target 2, far from every point
      {100, 10, 2},   // target 1's right edge is outside it
      {10, 110, 3},   // a first-pass target beats a later plain one
      {60, 110, 4},   // outside the first-pass target
      {210, 10, 5},   // a second-pass target beats a later plain one
      {240, 40, 7},   // first pass beats second pass
      {300, 210, 8},  // no rectangle: nearest point, the first of two equals
      {301, 217, 9},  // nearer to the second point
      {5, 5, 1},      // inside a rectangle: points do not matter
      {3, 300, 11},   // a point on the left edge (x 0) still counts through its y
      {-3, -3, 0},    // next to the 0, 0 target, which never takes part
      {600, 600, 0},  // empty space: nothing runs
      {300, 240, 9},  // 20 pixels from the nearest point: within the margin
      {300, 250, 0},  // 30 pixels: too far
  };
  for (const Tap& t : taps) {
    int command = -5, p1 = -5, p2 = -5, p3 = -5, p4 = -5, extra = -5;
    bool flag = false;
    CTouchTarget* hit = list.HitTest(t.x, t.y, &command, &p1, &p2, &p3, &p4, &extra, &flag);
    SCOPED_TRACE(testing::Message() << "tap " << t.x << "," << t.y);
    if (t.command == 0) {
      EXPECT_EQ(hit, nullptr);
      EXPECT_EQ(command, -5);  // outputs untouched
      EXPECT_EQ(extra, -5);
    } else {
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(hit->m_nCommand, t.command);
      EXPECT_EQ(command, t.command);
      EXPECT_EQ(p1, -1);
      EXPECT_EQ(extra, hit->m_nExtraValue);
      EXPECT_EQ(flag, hit->m_bExtraFlag);
    }
  }
}

TEST(TouchTargets, PointMarginGrowsWithTheScreen) {
  CTouchTargetList list;
  list.Add(100, 100, 1, -1, -1, -1, -1, false, false, 0, false, SharedString());
  drawtest::SetScreenDpi(96);
  EXPECT_NE(list.HitTest(100, 124, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(list.HitTest(100, 125, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  drawtest::SetScreenDpi(192);
  EXPECT_NE(list.HitTest(100, 148, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(list.HitTest(100, 149, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST(TouchTargets, AppendCopiesWithTheOffset) {
  CTouchTargetList source;
  CTouchTarget* boxed = source.AddTarget(R(10, 20, 30, 40), 1, 11, 12, 13, 14, true, false, 5,
                                         true, SharedString());
  boxed->m_Text.Set(u"Forecast");
  source.Add(50, 60, 2, -1, -1, -1, -1, false, true, 0, false, SharedString());
  // Neither a rectangle nor a point: stays where it is.
  source.Add(0, 0, 3, -1, -1, -1, -1, false, false, 0, false, SharedString());
  // A point with only y set still moves.
  source.Add(0, 7, 4, -1, -1, -1, -1, false, false, 0, false, SharedString());

  CTouchTargetList list;
  list.AddTarget(R(0, 0, 5, 5), 9, -1, -1, -1, -1, false, false, 0, false, SharedString());
  POINT offset = {100, 200};
  EXPECT_EQ(list.AppendList(&source, &offset), 4);
  ASSERT_EQ(list.GetCount(), 5);

  const CTouchTarget* a = list.GetItem(1);
  EXPECT_NE(a, boxed);
  EXPECT_EQ(a->m_Rect.left, 110);
  EXPECT_EQ(a->m_Rect.top, 220);
  EXPECT_EQ(a->m_Rect.right, 130);
  EXPECT_EQ(a->m_Rect.bottom, 240);
  EXPECT_EQ(a->m_nPointX, 0);  // no point: not moved
  EXPECT_EQ(a->m_nPointY, 0);
  EXPECT_EQ(a->m_nParam2, 12);
  EXPECT_EQ(a->m_nParam4, 14);
  EXPECT_TRUE(a->m_bSecondPass);
  EXPECT_EQ(a->m_nExtraValue, 5);
  EXPECT_TRUE(a->m_bExtraFlag);
  EXPECT_EQ(std::u16string(a->m_Text.GetText()), u"Forecast");
  EXPECT_EQ(a->m_Text.GetText(), boxed->m_Text.GetText());  // shared, not copied

  const CTouchTarget* b = list.GetItem(2);
  EXPECT_EQ(b->m_nPointX, 150);
  EXPECT_EQ(b->m_nPointY, 260);
  EXPECT_EQ(b->m_Rect.right, 0);  // an all-zero rectangle stays
  EXPECT_TRUE(b->m_bFirstPass);
  const CTouchTarget* c = list.GetItem(3);
  EXPECT_EQ(c->m_nPointX, 0);
  EXPECT_EQ(c->m_nPointY, 0);
  const CTouchTarget* d = list.GetItem(4);
  EXPECT_EQ(d->m_nPointX, 100);
  EXPECT_EQ(d->m_nPointY, 207);

  // Without an offset the copies keep their places; the source is unchanged.
  CTouchTargetList plain;
  EXPECT_EQ(plain.AppendList(&source, nullptr), 4);
  EXPECT_EQ(plain.GetItem(0)->m_Rect.left, 10);
  EXPECT_EQ(source.GetCount(), 4);
  EXPECT_EQ(source.GetItem(0)->m_Rect.left, 10);

  // Nothing to append.
  CTouchTargetList empty;
  EXPECT_EQ(list.AppendList(&empty, &offset), 0);
  EXPECT_EQ(list.AppendList(nullptr, &offset), 0);
  EXPECT_EQ(list.GetCount(), 5);

  // Appending a list to itself doubles it.
  EXPECT_EQ(plain.AppendList(&plain, &offset), 4);
  ASSERT_EQ(plain.GetCount(), 8);
  EXPECT_EQ(plain.GetItem(4)->m_Rect.left, 110);
  EXPECT_EQ(plain.GetItem(0)->m_Rect.left, 10);
}

TEST(TouchTargets, AppendedTargetsHitInTheirNewPlace) {
  drawtest::SetScreenDpi(96);
  CTouchTargetList panel;
  panel.AddTarget(R(0, 0, 20, 20), 42, 1, 2, 3, 4, false, false, 0, false, SharedString());
  CTouchTargetList screen;
  POINT at = {200, 100};
  ASSERT_EQ(screen.AppendList(&panel, &at), 1);
  int command = 0, p4 = 0;
  EXPECT_EQ(screen.HitTest(5, 5, &command, nullptr, nullptr, nullptr, &p4, nullptr, nullptr),
            nullptr);
  ASSERT_NE(screen.HitTest(210, 110, &command, nullptr, nullptr, nullptr, &p4, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(command, 42);
  EXPECT_EQ(p4, 4);
}

}  // namespace
