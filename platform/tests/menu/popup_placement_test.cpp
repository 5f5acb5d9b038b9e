// Where popup menus and sub-menus go: the alignment flags against the caller's point, and the
// screen's edges, which a menu never crosses.
#include <gtest/gtest.h>

#include "platform/menu/menu.h"
#include "platform/menu/popup_placement.h"

namespace {

// Feeds tables of cases to two placement functions that work on plain sizes and rectangles, so the
// tests create no window. Each row's result goes through SameRect, which compares its four edges
// with the expected ones. Sub-menu rows use the portrait screen throughout.
const RECT kQvga{0, 0, 240, 320};
const RECT kVgaLandscape{0, 0, 640, 480};

::testing::AssertionResult SameRect(const RECT& got, const RECT& want) {
  if (got.left == want.left && got.top == want.top && got.right == want.right &&
      got.bottom == want.bottom) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got {" << got.left << "," << got.top << ","
                                       << got.right << "," << got.bottom << "}";
}

}  // namespace

// The expected values align first and then shift: right-aligned at x 30, a 100-wide menu would
// start at -70, so it moves to 0 and keeps its width. Size is lost only when the menu exceeds the
// screen.
TEST(PopupPlacement, AlignmentFlagsAndScreenEdges) {
  struct Case {
    const char* what;
    SIZE size;
    int x, y;
    // TPM_LEFTALIGN and TPM_TOPALIGN are zero, so a direction left unnamed means left or top.
    UINT flags;
    RECT screen;
    RECT want;
  } cases[] = {
      {"top-left at the point", {100, 60}, 20, 30, TPM_LEFTALIGN | TPM_TOPALIGN, kQvga, {20, 30, 120, 90}},
      {"right-aligned ends at the point", {100, 60}, 200, 30, TPM_RIGHTALIGN, kQvga, {100, 30, 200, 90}},
      {"centred on the point", {100, 60}, 120, 30, TPM_CENTERALIGN, kQvga, {70, 30, 170, 90}},
      {"bottom-aligned ends at the point", {100, 60}, 20, 294, TPM_BOTTOMALIGN, kQvga, {20, 234, 120, 294}},
      {"vertically centred", {100, 60}, 20, 100, TPM_VCENTERALIGN, kQvga, {20, 70, 120, 130}},
      {"past the right edge moves left", {100, 60}, 200, 30, TPM_LEFTALIGN, kQvga, {140, 30, 240, 90}},
      {"past the bottom moves up", {100, 60}, 20, 300, TPM_TOPALIGN, kQvga, {20, 260, 120, 320}},
      {"before the left edge moves right", {100, 60}, 30, 30, TPM_RIGHTALIGN, kQvga, {0, 30, 100, 90}},
      {"above the top moves down", {100, 60}, 20, 10, TPM_BOTTOMALIGN, kQvga, {20, 0, 120, 60}},
      {"taller than the screen is cut to it", {100, 400}, 20, 50, 0, kQvga, {20, 0, 120, 320}},
      {"wider than the screen is cut to it", {300, 60}, 20, 50, 0, kQvga, {0, 50, 240, 110}},
      {"a landscape screen is wider", {100, 60}, 500, 30, TPM_LEFTALIGN, kVgaLandscape, {500, 30, 600, 90}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameRect(nvmenu::PlacePopup(c.size, c.x, c.y, c.flags, c.screen), c.want)) << c.what;
  }
}

// The right side is tried first: 80 wide from 230 would reach 310 of 240, so the sub-menu ends at
// the parent's left, 130. With no room on either side it overlaps the parent, at 240 - 200 = 40.
TEST(PopupPlacement, SubmenusOpenBesideTheirItem) {
  struct Case {
    const char* what;
    SIZE size;
    RECT parent;
    RECT item;
    RECT want;
  } cases[] = {
      {"right of the parent at the item's top", {80, 40}, {10, 50, 110, 150}, {10, 70, 110, 90}, {110, 70, 190, 110}},
      {"left of the parent when the right has no room", {80, 40}, {130, 50, 230, 150}, {130, 70, 230, 90}, {50, 70, 130, 110}},
      {"no room on either side: kept on the screen", {200, 40}, {20, 50, 220, 150}, {20, 70, 220, 90}, {40, 70, 240, 110}},
      {"an item near the bottom moves the sub-menu up", {80, 100}, {10, 200, 110, 310}, {10, 290, 110, 310}, {110, 220, 190, 320}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameRect(nvmenu::PlaceSubmenu(c.size, c.parent, c.item, kQvga), c.want)) << c.what;
  }
}
