// Laying out and painting a skin: which objects are painted where for the records a location
// has. Each case paints a small skin of blocks of text into a DIB and reads back which columns
// hold ink, so a repetition of a forecast group shows as ink in its own 60-pixel column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drawing/AlphaImage.h"
#include "core/drawing/TouchTarget.h"
#include "core/registry/Registry.h"
#include "core/update/AutomaticUpdate.h"
#include "platform/registry/registry.h"
#include "core/tests/support/png_testutil.h"
#include "platform/draw/recording.h"
#include "platform/text/wtext.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/paint/SkinPlaceholderPages.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

using drawtest::Dib;

const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 10, 0);  // a Monday, 10:00 UTC

std::string Block(const std::string& text, const std::string& geometry) {
  return ";TEXT\n" + text + "\n" + geometry + "\nTahoma, 10, BOLD, 0-0-0\n\n";
}

// A skin: a current block, a forecast group of blocks 60 pixels apart (or as given), and a block
// after the group at y 100.
struct SkinShape {
  std::string groupCommand = ";FORECAST";
  std::string steps = "60,0,3";
  bool endMarker = true;
  bool skipFirst = false;
};

std::string MakeSkin(const SkinShape& shape) {
  std::string skin = ";CURRENT\n0\n\n" + Block("NOW", "0,0,50,12,L") + ";CUSTOM-ABSOLUTE\n0,40\n\n";
  if (shape.skipFirst)
    skin += ";SKIP-FIRST-FORE\n\n";
  skin += shape.groupCommand + "\n" + shape.steps + "\n\n" + Block("MM", "0,0,40,12,L");
  if (shape.endMarker)
    skin += ";FORECAST-END\n0\n\n;CUSTOM-ABSOLUTE\n0,0\n\n" + Block("AFTER", "0,100,60,12,L");
  return skin;
}

class SkinPaint : public testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    skintest::FixClock(kNow);
  }

  // Paints the skin for the location into a white DIB of the width.
  void Paint(const std::string& skin, CWeatherForecast* location, int width = 240) {
    skintest::WriteSkin("case.nvc", skin);
    // A new layout each time: the same file name would not be read again.
    m_Layout = std::make_unique<CSkinLayout>();
    ASSERT_TRUE(skintest::SetFile(*m_Layout, "case.nvc"));
    m_Dib = std::make_unique<Dib>(240, 320, RGB(255, 255, 255));
    SkinPaintRequest request;
    request.dc = m_Dib->dc();
    request.rect = RECT{0, 0, width, 320};
    request.location = location;
    request.targets = &m_Targets;
    DisplayCustomView(m_Layout.get(), request);
  }

  bool InkIn(int left, int top, int right, int bottom) const {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (m_Dib->At(x, y) != 0xFFFFFF)
          return true;
      }
    }
    return false;
  }

  // Which of the four 60-pixel columns of the group's row hold ink.
  std::string GroupColumns() const {
    std::string columns;
    for (int c = 0; c < 4; ++c)
      columns += InkIn(c * 60, 40, c * 60 + 60, 52) ? '#' : '.';
    return columns;
  }

  std::unique_ptr<CSkinLayout> m_Layout = std::make_unique<CSkinLayout>();
  CTouchTargetList m_Targets;
  std::unique_ptr<Dib> m_Dib;
};

TEST_F(SkinPaint, ForecastGroupsRepeatWhileRecordsRepetitionsAndRoomLast) {
  struct Case {
    const char* name;
    SkinShape shape;
    int days;
    int width;
    const char* columns;
    bool after;
  } cases[] = {
      {"three repetitions, then the objects after the end marker", {}, 5, 240, "###.", true},
      {"a narrower view stops after the repetition that no longer fits", {}, 5, 150, "##..", true},
      {"no more records ends the group", {}, 2, 240, "##..", true},
      {"no limit fills the width", {";FORECAST", "60,0"}, 9, 240, "####", true},
      {"skip-first starts with tomorrow", {";FORECAST", "60,0", true, true}, 3, 240, "##..", true},
      {"a fixed day opens no group", {";FORECAST-2", "60,0,3"}, 5, 240, "#...", true},
      {"current forecast is today's record", {";CURRENT-FORECAST", "60,0,3"}, 1, 240, "#...", true},
      {"the end of the list loops back until the records run out", {";FORECAST", "60,0", false}, 3,
       240, "###.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto location = skintest::MakeLocation(u"AAAA", u"Alpha", kNow, c.days, 20);
    Paint(MakeSkin(c.shape), location.get(), c.width);
    EXPECT_TRUE(InkIn(0, 0, 50, 12));  // the current block
    EXPECT_EQ(GroupColumns(), c.columns);
    EXPECT_EQ(InkIn(0, 100, 60, 112), c.after);
  }
}

TEST_F(SkinPaint, AGroupWithoutAStepStartsEachRepetitionAtTheRightMostEdge) {
  SkinShape shape;
  shape.steps = "";
  auto location = skintest::MakeLocation(u"AAAA", u"Alpha", kNow, 3, 20);
  std::string skin = MakeSkin(shape);
  // No step line at all: the group's select object ends at the empty line.
  size_t at = skin.find(";FORECAST\n\n");
  ASSERT_NE(at, std::string::npos);
  Paint(skin, location.get());
  // Each block is 40 pixels wide, so the three repetitions start at 0, 40 and 80.
  EXPECT_TRUE(InkIn(0, 40, 40, 52));
  EXPECT_TRUE(InkIn(40, 40, 80, 52));
  EXPECT_TRUE(InkIn(80, 40, 120, 52));
  EXPECT_FALSE(InkIn(120, 40, 240, 52));
}

TEST_F(SkinPaint, NoDataAndNoSkinPagesStandInForTheSkin) {
  struct Case {
    const char* name;
    int forecastSource, currentSource;
    bool file;
    bool objects;
  } cases[] = {
      {"both sources without data", 1, CC_SOURCE_OWN_RECORD, true, false},
      {"only the forecast source: objects without a record", 1, 0, true, true},
      {"no sources at all", 0, 0, true, true},
      {"no skin file", 1, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto location = skintest::MakeLocation(u"AAAA", u"Alpha", kNow, 0, 20);
    location->m_ForecastSource = c.forecastSource;
    location->m_CurrentConditionsSource = c.currentSource;
    CSkinLayout layout;
    if (c.file) {
      skintest::WriteSkin("page.nvc", Block("NOW", "0,0,50,12,L"));
      ASSERT_TRUE(skintest::SetFile(layout, "page.nvc"));
    }
    Dib dib(240, 320, RGB(255, 255, 255));
    SkinPaintRequest request;
    request.dc = dib.dc();
    request.rect = RECT{0, 0, 240, 320};
    request.location = location.get();
    DisplayCustomView(&layout, request);
    drawtest::Ink object = drawtest::Find(dib, [](uint32_t p) { return p != 0xFFFFFF; });
    ASSERT_GT(object.count, 0);
    // The pages centre their text; the object sits at the left edge.
    EXPECT_EQ(object.box.left < 10, c.objects);
  }
}

// The texts drawn since watching began, one a line; the watch ends.
std::string DrawnTexts() {
  std::string texts;
  for (const nvgdi::DrawnText& drawn : nvgdi::TakeDrawnTexts())
    texts += nvtext::ToUtf8(drawn.text) + "\n";
  nvgdi::WatchDrawnTexts(false);
  return texts;
}

// A skin with a value far beyond any screen once overflowed the sums painting made of it, or was
// drawn with the value cut down. Now it is refused whole: its view shows the no-skin page with the
// file and line of the first such value, whichever file of the skin holds it and whenever that
// file is read (a sub-view's at its first paint).
TEST_F(SkinPaint, ASkinWithAValueBeyondItsRangeIsRefusedWithItsFileAndLine) {
  const std::string window = ";WINDOW-1\n0,0,20,20\n#VOID#\npage.nvc\n0,0,240,100\nINITIAL\n\n";
  struct Case {
    const char* name;
    std::string skin;
    std::string page;  // page.nvc
    const char* where;  // null: not refused
  } cases[] = {
      {"the largest value draws", Block("NOW", "0,0,4096,12,L"), "", nullptr},
      {"a geometry line", Block("NOW", "0,0,2147483647,2147483647,L"), "", "case.nvc, line 3:"},
      {"a height", ";HEIGHT\n5000\n\n" + Block("NOW", "0,0,50,12,L"), "", "case.nvc, line 2:"},
      {"a width", ";WIDTH\n-99999999999\n\n" + Block("NOW", "0,0,50,12,L"), "",
       "case.nvc, line 2:"},
      {"a window's page size",
       ";WINDOW-1\n0,0,20,20\n#VOID#\npage.nvc\n0,0,240,100000\nINITIAL\n\n" +
           Block("NOW", "0,0,50,12,L"),
       Block("P", "0,0,20,12,L"), "case.nvc, line 5:"},
      {"a page's own file", window + Block("NOW", "0,0,50,12,L"),
       "\n" + Block("P", "10,10,50%+5000,12,L"), "page.nvc, line 4:"},
      {"a forecast step", ";FORECAST\n60,4097\n\n" + Block("NOW", "0,0,50,12,L"), "",
       "case.nvc, line 2:"},
      {"a forecast day", ";FORECAST-2147483647\n60,0\n\n" + Block("NOW", "0,0,50,12,L"), "",
       "case.nvc, line 1:"},
      {"a graph's days", ";GRAPH\nTEMP 99999999DAYS\n0,0,100,50\n\n", "", "case.nvc, line 2:"},
      {"a pen", ";DRAW\nRECT PENCOLOR-0-0-0 WIDTH-1000000\n0,0,10,10\n\n", "",
       "case.nvc, line 2:"},
      {"a sub-view, read at its paint",
       ";SUBVIEW\npage.nvc\n0,0,100,40\n\n\n" + Block("NOW", "0,0,50,12,L"),
       Block("P", "W-9999,0,20,12,L"), "page.nvc, line 3:"},
  };
  auto location = skintest::MakeLocation(u"AAAA", u"Alpha", kNow, 5, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.page.empty()) skintest::WriteSkin("page.nvc", c.page);
    nvgdi::WatchDrawnTexts(true);
    Paint(c.skin, location.get());
    std::string texts = DrawnTexts();
    if (!c.where) {
      EXPECT_NE(texts.find("NOW"), std::string::npos) << texts;
      EXPECT_EQ(texts.find("line"), std::string::npos) << texts;
      EXPECT_EQ(m_Layout->SizeFault().line, 0);
      continue;
    }
    EXPECT_NE(texts.find(std::string(c.where) + " a size or position beyond 4096 pixels."),
              std::string::npos)
        << texts;
    EXPECT_GT(m_Layout->SizeFault().line, 0);
    // Painted again, the view shows the page again, not the skin.
    nvgdi::WatchDrawnTexts(true);
    SkinPaintRequest again;
    again.dc = m_Dib->dc();
    again.rect = RECT{0, 0, 240, 320};
    again.location = location.get();
    DisplayCustomView(m_Layout.get(), again);
    texts = DrawnTexts();
    EXPECT_NE(texts.find(c.where), std::string::npos) << texts;
    EXPECT_EQ(texts.find("NOW"), std::string::npos) << texts;
  }
}

// The no-data page says why the location holds nothing: the latest of what was recorded, a
// failed download (one without a connection, or the location's own) or its weather cleared.
TEST_F(SkinPaint, TheNoDataPageTellsTheLatestOfAFailureAndAClear) {
  struct Case {
    const char* name;
    const char16_t* connection;  // when the last download had no connection
    const char16_t* forecast;    // when the location's forecast failed
    const char16_t* cleared;     // when its weather was cleared
    const char* told;            // null: neither
  } cases[] = {
      {"cleared after a failed connection", u"2026/06/15 08:00:00", nullptr, u"2026/06/15 09:00:00",
       "was cleared"},
      {"a failed connection after a clear", u"2026/06/15 09:30:00", nullptr, u"2026/06/15 09:00:00",
       "failed"},
      {"the forecast failed after a clear", nullptr, u"2026/06/15 09:30:00", u"2026/06/15 09:00:00",
       "failed"},
      {"cleared alone", nullptr, nullptr, u"2026/06/15 09:00:00", "was cleared"},
      {"nothing recorded", nullptr, nullptr, nullptr, nullptr},
  };
  auto location = skintest::MakeLocation(u"AAAA", u"Alpha", kNow, 0, 20);
  location->m_ForecastSource = 1;
  location->m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  const LPCWSTR key = location->GetRegistryKey();
  auto put = [](LPCWSTR where, LPCWSTR name, const char16_t* when, const char16_t* why) {
    if (!when) {
      (void)RegDeleteValueByName(HKEY_CURRENT_USER, where, name);
      return;
    }
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, where, name, (std::u16string(when) + why).c_str()));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(NV_REGISTRY_KEY, NV_DOWNLOAD_CONNECTION_FAILURE, c.connection, u" no connection could be made");
    put(key, LOCATION_VALUE_FORECAST_FAILURE, c.forecast, u" the page was not found");
    put(key, LOCATION_VALUE_WEATHER_CLEARED, c.cleared, u"");
    nvgdi::WatchDrawnTexts(true);
    Paint(Block("NOW", "0,0,50,12,L"), location.get());
    const std::string texts = DrawnTexts();
    EXPECT_EQ(texts.find("NOW"), std::string::npos) << "the no-data page, not the skin\n" << texts;
    EXPECT_EQ(texts.find("was cleared") != std::string::npos, c.told && std::string(c.told) == "was cleared")
        << texts;
    EXPECT_EQ(texts.find("download failed") != std::string::npos, c.told && std::string(c.told) == "failed")
        << texts;
  }
  // The page stands under the location's heading: its times are the location's, not the
  // device's (before, a New York location cleared at 09:00 UTC on a UTC device was told 9:00).
  nvtest::SetDeviceText(u"TimeZone", u"Etc/UTC");
  location->m_TimeZoneID = 35;  // Eastern: New York's clock is UTC - 4 in June
  put(NV_REGISTRY_KEY, NV_DOWNLOAD_CONNECTION_FAILURE, nullptr, u"");
  put(key, LOCATION_VALUE_FORECAST_FAILURE, nullptr, u"");
  put(key, LOCATION_VALUE_WEATHER_CLEARED, u"2026/06/15 09:00:00", u"");
  nvgdi::WatchDrawnTexts(true);
  Paint(Block("NOW", "0,0,50,12,L"), location.get());
  const std::string texts = DrawnTexts();
  EXPECT_NE(texts.find("was cleared"), std::string::npos) << texts;
  EXPECT_NE(texts.find("5:00"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("9:00"), std::string::npos) << texts;
}

// A skin had no totals: tens of thousands of objects over many pages, or pictures of hundreds
// of millions of pixels, were read (and the pictures decoded at every paint) for minutes. Now a
// skin passing a total of its objects, its layout files' bytes or its pictures' pixels, in
// whichever of its files, is refused with the file and line where it passed it.
TEST_F(SkinPaint, ASkinBeyondATotalIsRefusedWithItsFileAndLine) {
  auto blocks = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += Block("NOW", "0,0,50,12,L");
    return text;
  };
  const std::string window = ";WINDOW-1\n0,0,20,20\n#VOID#\npage.nvc\n0,0,240,100\nINITIAL\n\n";
  auto writePicture = [](const std::string& name, int width, int height) {
    const std::vector<uint8_t> png = pngtest::EncodeBlackPng(width, height);
    const std::filesystem::path folder = std::filesystem::path(nvtest::DeviceRoot()) / "fs" / "Skins";
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  };
  // The program's imaging factory, as the console makes one at its start.
  InitImagingFactory();
  writePicture("small.png", 2, 2);
  writePicture("large.png", 8192, 4096);
  const std::string image = ";IMAGE\nlarge.png\n0,0,10,10\n\n";
  // A comment line of 1000 bytes: 1049 of them pass the layout files' total.
  const std::string comment = "// " + std::string(996, 'x') + "\n";
  std::string comments;
  for (int i = 0; i < 1049; ++i) comments += comment;
  struct Case {
    const char* name;
    std::string skin;
    std::string page;   // page.nvc
    const char* where;  // null: not refused
  } cases[] = {
      {"objects up to the total draw", blocks(CSkinLayout::MaxObjectsPerSkin), "", nullptr},
      {"one object more", blocks(CSkinLayout::MaxObjectsPerSkin + 1), "",
       "case.nvc, line 50001: more than 10000 objects in the skin."},
      {"objects of a page and its skin together", window + blocks(5001), blocks(5000),
       "case.nvc, line 25008: more than 10000 objects in the skin."},
      {"the pictures of the largest size draw, each kept once", image + image + blocks(1), "",
       nullptr},
      {"a picture more",
       ";IMAGE\nsmall.png\n0,0,10,10\n\n" + image + blocks(1), "",
       "case.nvc, line 5: pictures of more than 33554432 pixels in all."},
      {"layout files beyond their total", window + blocks(1), blocks(1) + comments,
       "page.nvc, line 1054: more than 1048576 bytes of skin files."},
  };
  auto location = skintest::MakeLocation(u"AAAA", u"Alpha", kNow, 5, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.page.empty()) skintest::WriteSkin("page.nvc", c.page);
    nvgdi::WatchDrawnTexts(true);
    Paint(c.skin, location.get());
    std::string texts = DrawnTexts();
    if (!c.where) {
      EXPECT_NE(texts.find("NOW"), std::string::npos);
      EXPECT_EQ(texts.find("line"), std::string::npos);
      EXPECT_EQ(m_Layout->SizeFault().line, 0);
      EXPECT_LE(m_Layout->Pictures().Count(), 1u);
      continue;
    }
    EXPECT_NE(texts.find(c.where), std::string::npos) << texts.substr(0, 2000);
    // Painted again, the view shows the page again, not the skin.
    nvgdi::WatchDrawnTexts(true);
    SkinPaintRequest again;
    again.dc = m_Dib->dc();
    again.rect = RECT{0, 0, 240, 320};
    again.location = location.get();
    DisplayCustomView(m_Layout.get(), again);
    texts = DrawnTexts();
    EXPECT_NE(texts.find(c.where), std::string::npos);
    EXPECT_EQ(texts.find("NOW"), std::string::npos);
  }
  ReleaseImagingFactory();
}

TEST_F(SkinPaint, TheNextUpdateSentenceIsFilledNotFormatted) {
  EXPECT_EQ(FillNextUpdateSentence(u"Next update %s.", u"Today 10:00"), u"Next update Today 10:00.");
  EXPECT_EQ(FillNextUpdateSentence(u"%s at 50%% %d %s", u"x"), u"x at 50%% %d %s");
  EXPECT_EQ(FillNextUpdateSentence(u"no placeholder", u"x"), u"no placeholder");
}

TEST_F(SkinPaint, ObjectsOverlappingAnActiveExclusionAreNotPainted) {
  auto location = skintest::MakeLocation(u"AAAA", u"Alpha", kNow, 1, 20);
  skintest::WriteSkin("ex.nvc", Block("LEFT", "0,0,50,12,L") + Block("RIGHT", "100,0,50,12,L"));
  ASSERT_TRUE(skintest::SetFile(*m_Layout, "ex.nvc"));
  struct Case {
    RECT exclusion;
    bool left, right;
  } cases[] = {
      {{0, 0, 240, 320}, true, true},     // a zero coordinate: not in force
      {{90, 1, 200, 40}, true, false},    // covers the right block
      {{1, 1, 40, 40}, false, true},      // covers the left block
  };
  for (const Case& c : cases) {
    Dib dib(240, 320, RGB(255, 255, 255));
    RECT exclusion = c.exclusion;
    SkinPaintRequest request;
    request.dc = dib.dc();
    request.rect = RECT{0, 0, 240, 320};
    request.location = location.get();
    request.exclusion = &exclusion;
    DisplayCustomView(m_Layout.get(), request);
    auto ink = [&dib](int l, int r) {
      for (int y = 0; y < 12; ++y)
        for (int x = l; x < r; ++x)
          if (dib.At(x, y) != 0xFFFFFF) return true;
      return false;
    };
    EXPECT_EQ(ink(0, 50), c.left);
    EXPECT_EQ(ink(100, 150), c.right);
  }
}

TEST_F(SkinPaint, AHeightRelativeSkinIsReadAgainWhenTheViewsHeightChanges) {
  auto location = skintest::MakeLocation(u"AAAA", u"Alpha", kNow, 1, 20);
  struct Case {
    const char* geometry;
    bool reloads;
  } cases[] = {{"0,H-20,50,12,L", true}, {"0,50%,50,12,L", true}, {"0,10,W-10,12,L", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry);
    CSkinLayout layout;
    skintest::WriteSkin("h.nvc", Block("TEXT", c.geometry));
    ASSERT_TRUE(skintest::SetFile(layout, "h.nvc"));
    ASSERT_TRUE(layout.LoadSkin(RECT{0, 0, 240, 300}, false, false, false, false));
    layout.SetPaintRect(RECT{0, 0, 240, 300});
    EXPECT_FALSE(layout.NeedsReload(RECT{0, 0, 240, 300}, false, false, false, false));
    EXPECT_EQ(layout.NeedsReload(RECT{0, 0, 240, 260}, false, false, false, false), c.reloads);
    EXPECT_TRUE(layout.NeedsReload(RECT{0, 0, 200, 300}, false, false, false, false));
  }
}

}  // namespace
