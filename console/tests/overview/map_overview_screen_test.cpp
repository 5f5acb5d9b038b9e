// The map overview as the console shows it: one row per location with its name and the
// thumbnails of its enabled maps in map order (a disabled map leaves no gap), at QVGA and VGA in
// portrait and landscape. The screens are judged by their pixels and kept with
// NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/maps_testutil.h"
#include "console/views/NVConsoleView.h"
#include "platform/window/window.h"

namespace {

using namespace consoletest;

class MapOverviewScreen : public ConsoleProgram {
 protected:
  MapOverviewScreen() : ConsoleProgram("MapOverview") {}
};

// Pixels of the thumbnails' bright blob.
int BlobPixels(const Shot& shot, int top, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < shot.image.width; ++x) {
      const uint32_t p = shot.At(x, y);
      count += ((p >> 16) & 0xFF) == 255 && (p & 0xFF) == 30;
    }
  }
  return count;
}

TEST_P(MapOverviewScreen, EachLocationShowsItsEnabledThumbnails) {
  const int scale = Scale();
  // Oneton: maps 0 and 2 enabled, 1 not; Twoville: one map.
  mapstest::SetMapCount("XXON", 3);
  mapstest::WriteMap("XXON", 0, true);
  mapstest::WriteMap("XXON", 1, false);
  mapstest::WriteMap("XXON", 2, true);
  mapstest::SetMapCount("XXTW", 1);
  mapstest::WriteMap("XXTW", 0, true);
  StartConsole(u"0 5 0");
  Shot shot = ScreenWhen("rows", [scale](const Shot& s) {
    const int separator = s.SeparatorRow();
    if (separator <= 0) return false;
    int dark = 0, coloured = 0;
    s.Count(separator + 1, s.image.height * 3 / 4, &dark, &coloured);
    return dark > 80 * scale * scale && BlobPixels(s, separator + 1, s.image.height * 3 / 4) > 0;
  });
  // Three thumbnails in all, each with its blob.
  const int separator = shot.SeparatorRow();
  EXPECT_GT(BlobPixels(shot, separator + 1, shot.image.height * 3 / 4), 3 * 10);
}

// A single tap on a thumbnail opens the Maps tab of that location: its picture, with the same
// bright blob, fills the view.
TEST_P(MapOverviewScreen, ATapOnAThumbnailOpensItsMap) {
  const int scale = Scale();
  mapstest::SetMapCount("XXON", 1);
  mapstest::WriteMap("XXON", 0, true);
  mapstest::SetMapCount("XXTW", 1);
  mapstest::WriteMap("XXTW", 0, true);
  StartConsole(u"0 5 0");
  Shot shot = ScreenWhen("rows", [](const Shot& s) {
    const int separator = s.SeparatorRow();
    return separator > 0 && BlobPixels(s, separator + 1, s.image.height * 3 / 4) > 0;
  });
  const int separator = shot.SeparatorRow();
  const int thumbnails = BlobPixels(shot, separator + 1, shot.image.height);
  POINT blob{-1, -1};
  for (int y = separator + 1; y < shot.image.height && blob.x < 0; ++y) {
    for (int x = 0; x < shot.image.width; ++x) {
      const uint32_t p = shot.At(x, y);
      if (((p >> 16) & 0xFF) == 255 && (p & 0xFF) == 30) {
        blob = POINT{x, y};
        break;
      }
    }
  }
  ASSERT_GE(blob.x, 0);
  RunTool("tap Skyloom " + std::to_string(blob.x) + " " + std::to_string(blob.y));
  ScreenWhen("map", [thumbnails, scale](const Shot& s) {
    return BlobPixels(s, 0, s.image.height) > 4 * thumbnails + 40 * scale * scale;
  });
}

// Every row spans the list: its separator line (and with it its selection and the room a tap
// finds it in) runs to the list's right edge, less the scroll bar's room, at every screen size.
TEST_P(MapOverviewScreen, RowsSpanTheList) {
  mapstest::SetMapCount("XXON", 1);
  mapstest::WriteMap("XXON", 0, true);
  mapstest::SetMapCount("XXTW", 1);
  mapstest::WriteMap("XXTW", 0, true);
  StartConsole(u"0 5 0");
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  const uint32_t line =
      ((uint32_t)GetRValue(grey) << 16) | ((uint32_t)GetGValue(grey) << 8) | GetBValue(grey);
  // The row separators: the rows below the heading with the most pixels of the line's colour.
  auto separatorEnd = [line](const Shot& s) {
    int best = 0, end = -1;
    for (int y = s.SeparatorRow() + 1; y < s.image.height; ++y) {
      int count = 0, right = -1;
      for (int x = 0; x < s.image.width; ++x) {
        if (s.At(x, y) != line) continue;
        ++count;
        right = x;
      }
      if (count > best) best = count, end = right;
    }
    return best > s.image.width / 4 ? end : -1;
  };
  Shot shot = ScreenWhen("rows", [&](const Shot& s) {
    return s.SeparatorRow() > 0 && BlobPixels(s, s.SeparatorRow() + 1, s.image.height) > 0 &&
           separatorEnd(s) > 0;
  });
  EXPECT_GE(separatorEnd(shot), shot.image.width - GetSystemMetrics(SM_CXVSCROLL) - 1)
      << "screen " << shot.image.width << " wide";
}

INSTANTIATE_TEST_SUITE_P(Screens, MapOverviewScreen, AllScreens(), ScreenName);

}  // namespace
