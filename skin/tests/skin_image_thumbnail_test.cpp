// Map thumbnails of image objects ("#RADAR-ALL" and "#RADAR-n"): which cached thumbnails are
// drawn where, which maps are passed over, when the age of the images hides them all, and the
// tap targets that open the Maps view on a map.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/registry/Registry.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/TouchTarget.h"
#include "core/locations/MapImage.h"
#include "core/settings/BaseOptions.h"
#include "skin/objects/SkinMapsView.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 10, 0);
constexpr int kThumb = 20;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// A 24-bit BMP of one colour (0xRRGGBB), rows bottom-up and padded to four bytes.
std::string Bmp(int width, int height, uint32_t rgb) {
  const int row = (width * 3 + 3) / 4 * 4;
  const uint32_t fileSize = 54 + static_cast<uint32_t>(row * height);
  std::string out(54, '\0');
  auto put32 = [&out](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, fileSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  out[26] = 1;
  out[28] = 24;
  for (int y = 0; y < height; ++y) {
    std::string line(static_cast<size_t>(row), '\0');
    for (int x = 0; x < width; ++x) {
      line[x * 3] = static_cast<char>(rgb & 0xFF);
      line[x * 3 + 1] = static_cast<char>((rgb >> 8) & 0xFF);
      line[x * 3 + 2] = static_cast<char>((rgb >> 16) & 0xFF);
    }
    out += line;
  }
  return out;
}

// The cached thumbnail of a map, where the map's own file name puts it.
void WriteThumbnail(const CMapImage& map, uint32_t rgb) {
  SharedString name;
  map.GetThumbnailFileName(name, nullptr);
  ASSERT_FALSE(name.IsEmpty());
  std::string relative;
  for (const char16_t* c = name.GetText() + 1; *c; ++c)
    relative += *c == u'\\' ? '/' : static_cast<char>(*c);
  std::filesystem::path path = std::filesystem::path(nvtest::DeviceRoot()) / "fs" / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << Bmp(kThumb, kThumb, rgb);
}

// Lisbon, location 3 of the list, with five maps: 0 red, 1 green but switched off, 2 switched
// on without a thumbnail, 3 blue and 4 yellow; its images were fetched ten minutes ago.
std::unique_ptr<CWeatherForecast> MakeLocationWithMaps() {
  auto location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 3, 24);
  location->m_Index = 3;
  location->m_ImageTimeStamp = timetest::Plus(kNow, -10);
  const struct {
    bool enabled;
    uint32_t colour;
    bool thumbnail;
  } maps[] = {{true, kRed, true},
              {false, kGreen, true},
              {true, 0, false},
              {true, kBlue, true},
              {true, kYellow, true}};
  for (const auto& m : maps) {
    CMapImage* map = location->AddMap();
    EXPECT_NE(map, nullptr);
    if (!map) return location;
    // Stored as another program stores a map's address and switch.
    map->m_URL.Set(u"http://maps.example/radar.gif");
    map->m_Enable = m.enabled;
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, map->GetKeyPath(), u"RadarImageURL",
                                  map->m_URL.GetText());
    (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, map->GetKeyPath(), u"Enable",
                                 map->m_Enable ? 1 : 0);
    if (m.thumbnail) WriteThumbnail(*map, m.colour);
  }
  return location;
}

struct Painted {
  std::vector<uint32_t> colours;
  std::vector<const CTouchTarget*> targets;
};

class SkinThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    skintest::FixClock(kNow);
    InitImagingFactory();
    DataPaths().Load();
    BaseOptions().m_ThumbnailSize = kThumb;
    g_SkinMapsViewIndex = &m_MapsView;
    m_Location = MakeLocationWithMaps();
  }
  void TearDown() override { g_SkinMapsViewIndex = nullptr; }

  // Paints an image object of the name and geometry; the colours at the points and the map
  // thumbnail targets.
  Painted Paint(const std::string& name, const std::string& geometry,
                const std::vector<POINT>& points) {
    skintest::WriteSkin("thumbs.nvc", ";IMAGE\n" + name + "\n" + geometry + "\n");
    CSkinLayout layout;
    EXPECT_TRUE(skintest::SetFile(layout, "thumbs.nvc"));
    drawtest::Dib dib(100, 60, RGB(255, 255, 255));
    SkinPaintRequest request;
    request.dc = dib.dc();
    request.rect = RECT{0, 0, 100, 60};
    request.location = m_Location.get();
    request.targets = &m_Targets;
    m_Targets.Clear();
    DisplayCustomView(&layout, request);
    Painted painted;
    for (const POINT& p : points) painted.colours.push_back(dib.At(p.x, p.y));
    for (int i = 0; i < m_Targets.GetCount(); ++i) {
      if (m_Targets.GetItem(i)->m_nCommand == 2) painted.targets.push_back(m_Targets.GetItem(i));
    }
    return painted;
  }

  int m_MapsView = 5;
  std::unique_ptr<CWeatherForecast> m_Location;
  CTouchTargetList m_Targets;
};

// A target as "map@left,top-right,bottom location/view/double-tap".
std::string Describe(const CTouchTarget& t) {
  return std::to_string(t.m_nParam3) + "@" + std::to_string(t.m_Rect.left) + "," +
         std::to_string(t.m_Rect.top) + "-" + std::to_string(t.m_Rect.right) + "," +
         std::to_string(t.m_Rect.bottom) + " " + std::to_string(t.m_nParam1) + "/" +
         std::to_string(t.m_nParam2) + "/" + std::to_string(t.m_nParam4);
}

}  // namespace

TEST_F(SkinThumbnailTest, ThumbnailsAreDrawnInARowAndBecomeTargets) {
  // Points: the first square, the 2-pixel gap after it, the second square, and where a third
  // would start.
  const std::vector<POINT> points = {{15, 15}, {31, 15}, {40, 15}, {60, 15}};
  struct Case {
    const char* name;
    std::string geometry;
    std::vector<uint32_t> colours;
    std::vector<std::string> targets;
  } cases[] = {
      // Map 1 is off and map 2 has no thumbnail: map 3 follows map 0, 2 pixels on; map 4 would
      // pass the box's right edge at 70.
      {"#RADAR-ALL",
       "10,10,60,30",
       {kRed, kWhite, kBlue, kWhite},
       {"0@10,10-30,30 3/5/-1", "3@32,10-52,30 3/5/-1"}},
      // Right-aligned, the first square ends at the box's right edge and no other one fits.
      {"#RADAR-ALL", "10,10,60,30,R", {kWhite, kWhite, kWhite, kRed}, {"0@50,10-70,30 3/5/-1"}},
      // Room for three.
      {"#RADAR-ALL",
       "10,10,70,30",
       {kRed, kWhite, kBlue, kYellow},
       {"0@10,10-30,30 3/5/-1", "3@32,10-52,30 3/5/-1", "4@54,10-74,30 3/5/-1"}},
      // A box narrower than one thumbnail draws nothing.
      {"#RADAR-ALL", "10,10,15,30", {kWhite, kWhite, kWhite, kWhite}, {}},
      // The n-th switched-on map, counted from 0; one that cannot be drawn passes to the next.
      {"#RADAR", "10,10,15,30", {kRed, kWhite, kWhite, kWhite}, {"0@10,10-30,30 3/5/-1"}},
      {"#RADAR-1", "10,10,60,30", {kBlue, kWhite, kWhite, kWhite}, {"3@10,10-30,30 3/5/-1"}},
      {"#RADAR-3", "10,10,60,30", {kYellow, kWhite, kWhite, kWhite}, {"4@10,10-30,30 3/5/-1"}},
      {"#RADAR-4", "10,10,60,30", {kWhite, kWhite, kWhite, kWhite}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.geometry);
    Painted painted = Paint(c.name, c.geometry, points);
    EXPECT_EQ(painted.colours, c.colours);
    std::vector<std::string> targets;
    for (const CTouchTarget* t : painted.targets) targets.push_back(Describe(*t));
    EXPECT_EQ(targets, c.targets);
  }
  // Without a Maps view in the host the targets say so.
  g_SkinMapsViewIndex = nullptr;
  Painted painted = Paint("#RADAR", "10,10,60,30", {});
  ASSERT_EQ(painted.targets.size(), 1u);
  EXPECT_EQ(Describe(*painted.targets[0]), "0@10,10-30,30 3/-1/-1");
}

TEST_F(SkinThumbnailTest, ImagesTooOldOrSwitchedOffShowNoThumbnails) {
  struct Case {
    const char* what;
    int minutesAgo;
    bool enabled;
    bool drawn;
  } cases[] = {
      {"fresh", 10, true, true},
      // Older than the refresh rate (60 minutes) but within the expiry (360): still shown.
      {"due", 100, true, true},
      {"too old", 400, true, false},
      {"location switched off", 10, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Location->m_ImageTimeStamp = timetest::Plus(kNow, -c.minutesAgo);
    m_Location->m_Enabled = c.enabled;
    for (const char* name : {"#RADAR-ALL", "#RADAR"}) {
      SCOPED_TRACE(name);
      Painted painted = Paint(name, "10,10,60,30", {{15, 15}});
      EXPECT_EQ(painted.colours[0], c.drawn ? kRed : kWhite);
      EXPECT_EQ(painted.targets.size(), c.drawn ? (name[6] == '-' ? 2u : 1u) : 0u);
    }
  }
}
