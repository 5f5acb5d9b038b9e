// The item's skins beyond the tab bar: texts that start in the home screen's text colour at the
// item's font size, the tab bar's defaults when another skin file is taken, the image objects'
// icon size and wind arrow from the item's options, maps drawn from their cached icons (only
// those shown on the home screen count for "#RADAR-n"), images too old for a map row, and
// current conditions switched off for the whole item.
#include "today/skin/TodaySkinDirectives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/registry/Registry.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/SkinServices.h"
#include "core/drawing/TouchTarget.h"
#include "core/locations/MapImage.h"
#include "core/settings/BaseOptions.h"
#include "platform/draw/gdi.h"
#include "skin/geometry/SkinTextStyleLine.h"
#include "skin/objects/SkinImageObject.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/tests/support/skin_testutil.h"
#include "today/builder/PanelDrawing.h"
#include "today/locations/TodayLocationExtras.h"
#include "today/tests/today_testutil.h"

namespace {

using namespace todaytest;

// The skin clock, the forecasts and the image ages count from this one moment, except in the map
// row test, which has to use the device's time.
const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 10, 0);
// Side of the square icon files and also the icon size set in the options. The sample points in
// the tests are worked out from it, so they change together.
constexpr int kIcon = 20;
// Written as 0xRRGGBB to compare with Dib::At. A COLORREF has red in the low byte, so these must
// not be mixed with RGB() values.
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// A 24-bit BMP of one colour (0xRRGGBB).
std::string Bmp(int side, uint32_t rgb) {
  // BMP rows are padded to a multiple of 4 bytes: a side of 20 gives 60 with no padding, a side of
  // 5 gives 15 rounded up to 16.
  const int row = (side * 3 + 3) / 4 * 4;
  // The 14-byte file header and the 40-byte info header. Fields not set below stay 0, which for
  // the compression field means plain pixels.
  std::string out(54, '\0');
  // Writes the low byte first, as BMP requires, whatever the byte order of the machine running the
  // test.
  auto put32 = [&out](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  out[0] = 'B';
  out[1] = 'M';
  // The whole file's size: for a side of 20 that is 54 + 60 * 20 = 1254 bytes.
  put32(2, 54 + static_cast<uint32_t>(row * side));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(side));
  // A positive height means the rows are stored bottom-up, which makes no difference to a picture
  // of one colour.
  put32(22, static_cast<uint32_t>(side));
  out[26] = 1;
  out[28] = 24;
  for (int y = 0; y < side; ++y) {
    std::string line(static_cast<size_t>(row), '\0');
    for (int x = 0; x < side; ++x) {
      // BMP pixels are stored blue, green, red, the reverse of the 0xRRGGBB argument.
      line[x * 3] = static_cast<char>(rgb & 0xFF);
      line[x * 3 + 1] = static_cast<char>((rgb >> 8) & 0xFF);
      line[x * 3 + 2] = static_cast<char>((rgb >> 16) & 0xFF);
    }
    out += line;
  }
  return out;
}

// Writes a one-colour BMP at a device path.
void WriteDeviceBmp(const std::u16string& devicePath, uint32_t rgb) {
  // Drops the leading backslash and turns the others round, so \cache\icon0.bmp lands in
  // fs/cache/icon0.bmp under the device root. The path must not be empty, as substr(1) would
  // throw, and must be plain ASCII, since each character is cut to one byte.
  std::string relative;
  for (char16_t c : devicePath.substr(1)) relative += c == u'\\' ? '/' : static_cast<char>(c);
  std::filesystem::path path = std::filesystem::path(nvtest::DeviceRoot()) / "fs" / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << Bmp(kIcon, rgb);
}

// The map itself gives the file name, so the icon is written under the name the map builds rather
// than one spelled out in the test. A failed ASSERT leaves only this helper; the calling test goes
// on.
void WriteIcon(const CMapImage& map, LPCWSTR folder, uint32_t rgb) {
  SharedString name;
  map.GetImageFileName(name, folder, u"icon", u"bmp", 0);
  ASSERT_FALSE(name.IsEmpty());
  WriteDeviceBmp(name.GetText(), rgb);
}

// The item's options and the skin's text colour are global and outlive a test. SetUp therefore
// installs the directives, font, DPI and clock before any skin is read, and TearDown puts back
// what the tests change directly.
class TodaySkinObjects : public ::testing::Test {
 protected:
  todaytest::HoldItemOptions options_;
  void SetUp() override {
    ResetItemState();
    InstallTodaySkinDirectives();
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    skintest::FixClock(kNow);
    InitImagingFactory();
    DataPaths().Load();
    BaseOptions().m_ThumbnailSize = kIcon;
    // Kept because the first test replaces this global colour, which later tests would otherwise
    // inherit.
    savedColour_ = GetSkinTodayTextColour();
  }
  void TearDown() override {
    SetSkinTodayTextColour(savedColour_);
    // These are the values a record takes when nothing is stored, set by hand because the tests
    // write the fields without going through the registry.
    O().ForecastFontSize = 7.0f;
    O().SelectedIcons = 1;
    O().DisplayWindArrowWeatherIconOverlay = false;
    ResetItemState();
  }
  // No builder runs in these tests: the options are this thread's alone.
  CTodayItemOptions& O() { return *TodayItem().options.Lock(); }
  // Reads the skin into the layout (a root unless it was made as a child).
  void Read(CSkinLayout& layout, const std::string& text) {
    // Each call overwrites the same o.nvc, so a layout read earlier no longer matches the file on
    // disk. The ASSERTs only leave this helper, which is why tests check ObjectCount before using
    // an object.
    skintest::WriteSkin("o.nvc", text);
    ASSERT_TRUE(skintest::SetFile(layout, "o.nvc"));
    ASSERT_TRUE(layout.LoadSkin(RECT{0, 0, 100, 60}, false, false, false, false));
  }
  DWORD savedColour_ = 0;
};

TEST_F(TodaySkinObjects, TextsStartInTheHomeScreensTextColourAtTheItemsFontSize) {
  SetSkinTodayTextColour(RGB(10, 20, 30));
  O().ForecastFontSize = 9.5f;
  CSkinLayout layout;
  Read(layout, ";TEXT\n#CITY#\n0,0,100,16\n\n");
  ASSERT_GE(layout.ObjectCount(), 1);
  ASSERT_NE(layout.Object(0), nullptr);
  const SkinTextStyle& plain = layout.Object(0)->Style();
  EXPECT_TRUE(plain.themeColour);
  EXPECT_EQ(plain.textColour, RGB(10, 20, 30));
  EXPECT_FLOAT_EQ(plain.size, 9.5f);
  // The root's parse also put the settings button in its corner.
  EXPECT_EQ(layout.SettingsButtonRect().right, 16);
  EXPECT_EQ(layout.SettingsButtonRect().bottom, 16);

  // A style line keeps the home screen's colour unless it gives one of its own.
  struct {
    const char16_t* line;
    bool theme;
    DWORD colour;
  } cases[] = {{u"Tahoma, 13, BOLD", true, RGB(10, 20, 30)},
               {u"Tahoma, 13, BOLD, 0-0-0", false, RGB(0, 0, 0)},
               {u"Tahoma, 13, BOLD, 255,0,0", false, RGB(255, 0, 0)},
               {u"Tahoma, 13, BOLD, TODAY", true, RGB(10, 20, 30)}};
  for (const auto& c : cases) {
    std::u16string line = c.line;
    SkinTextStyle style;
    // A colour none of the rows expects: if the parser left the field alone, the check would fail
    // instead of passing by chance.
    style.textColour = RGB(1, 1, 1);
    (void)ParseTextStyle(&line, &style);
    EXPECT_EQ(style.themeColour, c.theme) << nvtext::ToUtf8(line);
    EXPECT_EQ(style.textColour, c.colour) << nvtext::ToUtf8(line);
  }
}

// The tab bar options return to their defaults only when a root layout gets a file other than its
// current one. The options are first moved off their defaults, so that a reset at any step would
// show.
TEST_F(TodaySkinObjects, AnotherSkinFileStartsFromTheTabBarDefaultsTheSameOneDoesNot) {
  CSkinLayout root;
  std::u16string a = skintest::DevicePath("a.nvc"), b = skintest::DevicePath("b.nvc");
  ASSERT_TRUE(root.SetSkinFile(&a, false, false));
  O().DrawTabs = false;
  O().TabFillOpacity = 50;
  ASSERT_TRUE(root.SetSkinFile(&a, false, false));
  EXPECT_FALSE(O().DrawTabs) << "the same file again";
  // A page of the skin is no root: its file leaves the item's tab bar alone.
  CSkinLayout page(&root);
  // The page now has b.nvc while the root still has a.nvc, so the root's own move to b.nvc further
  // down still counts as a change.
  ASSERT_TRUE(page.SetSkinFile(&b, false, false));
  EXPECT_FALSE(O().DrawTabs);
  // Its own folder was cleared with the new file: it resolves against the root's.
  ASSERT_TRUE(root.SetSkinFolderFromFile(a));
  EXPECT_EQ(page.GetSkinFolder(), root.GetSkinFolder());
  EXPECT_FALSE(page.GetSkinFolder().empty());
  ASSERT_TRUE(root.SetSkinFile(&b, false, false));
  EXPECT_TRUE(O().DrawTabs);
  EXPECT_EQ(O().TabFillOpacity, 0);
}

// A plain #CURRENTICON takes its size from SelectedIcons and its arrow from the option. The
// suffixes -WIND and -NOWIND override the option either way, and -SMALL and -LARGE fix the size at
// 0 and 2 whatever SelectedIcons holds.
TEST_F(TodaySkinObjects, ImagesTakeTheItemsIconSizeAndWindArrowChoice) {
  O().SelectedIcons = 3;
  struct {
    const char* name;
    bool optionOn;
    int size;
    bool wind;
  } cases[] = {
      {"#CURRENTICON", false, 3, false},       {"#CURRENTICON", true, 3, true},
      {"#CURRENTICON-NOWIND", true, 3, false}, {"#CURRENTICON-WIND", false, 3, true},
      {"#ICON-SMALL", true, 0, true},          {"#ICON-LARGE-NOWIND", false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    O().DisplayWindArrowWeatherIconOverlay = c.optionOn;
    CSkinLayout layout;
    Read(layout, std::string(";IMAGE\n") + c.name + "\n0,0,32,32\n\n");
    ASSERT_GE(layout.ObjectCount(), 1);
    auto* image = dynamic_cast<CSkinImageObject*>(layout.Object(0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->IconSize(), c.size);
    EXPECT_EQ(image->DrawsWindArrow(), c.wind);
  }
}

// Numbered maps count only those shown on the home screen. With maps 0 and 2 shown, #RADAR-1 is
// map 2 and #RADAR-2 finds nothing, while #RADAR-ALL also draws map 1.
TEST_F(TodaySkinObjects, MapsAreDrawnFromTheirIconsAndOnlyThoseShownCountForANumberedMap) {
  auto location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 3, 24);
  location->m_Index = 2;
  // Ten minutes old, well short of the age at which images count as outdated.
  location->m_ImageTimeStamp = timetest::Plus(kNow, -10);
  // Map 0 red and shown, 1 green but not shown on the home screen, 2 blue and shown.
  const struct {
    uint32_t colour;
    bool shown;
  } maps[] = {{kRed, true}, {kGreen, false}, {kBlue, true}};
  for (const auto& m : maps) {
    CMapImage* map = location->AddMap();
    ASSERT_NE(map, nullptr);
    // Stored as another program stores a map's address and switch.
    map->m_URL.Set(u"http://maps.example/radar.gif");
    map->m_Enable = true;
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, map->GetKeyPath(), u"RadarImageURL",
                                  map->m_URL.GetText());
    (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, map->GetKeyPath(), u"Enable",
                                 map->m_Enable ? 1 : 0);
    // All three maps are enabled and have an icon, so this switch alone decides which ones a
    // numbered map can reach.
    map->SetDisplayRadarImage(m.shown);
    WriteIcon(*map, nullptr, m.colour);
  }
  struct {
    const char* name;
    // The icons are 20 wide with a gap of 2, so they start at 0, 22 and 44 and their centres are
    // at 10, 32 and 54.
    std::vector<uint32_t> colours;  // at 10, 32 and 54 across
    std::vector<int> maps;
  } cases[] = {{"#RADAR-0", {kRed, kWhite, kWhite}, {0}},
               {"#RADAR-1", {kBlue, kWhite, kWhite}, {2}},
               {"#RADAR-2", {kWhite, kWhite, kWhite}, {}},
               {"#RADAR-ALL", {kRed, kGreen, kBlue}, {0, 1, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSkinLayout layout;
    Read(layout, std::string(";IMAGE\n") + c.name + "\n0,0,100,20\n\n");
    drawtest::Dib dib(100, 60, RGB(255, 255, 255));
    CTouchTargetList targets;
    SkinPaintRequest request;
    request.dc = dib.dc();
    request.rect = RECT{0, 0, 100, 60};
    request.location = location.get();
    request.targets = &targets;
    DisplayCustomView(&layout, request);
    EXPECT_EQ((std::vector<uint32_t>{dib.At(10, 10), dib.At(32, 10), dib.At(54, 10)}), c.colours);
    std::vector<int> tapped;
    for (int i = 0; i < targets.GetCount(); ++i) {
      const CTouchTarget* t = targets.GetItem(i);
      // Targets with other commands are passed over, so only taps on maps are compared.
      if (t->m_nCommand != 2) continue;
      // This is the map's index within the location, not its place among those shown: #RADAR-1 has
      // to give 2 here.
      tapped.push_back(t->m_nParam3);
      // A tap opens the console's maps view of the location on that map.
      EXPECT_EQ(t->m_nParam1, 2);
      EXPECT_EQ(t->m_nParam2, 3);
      EXPECT_EQ(t->m_nParam4, -1);
    }
    EXPECT_EQ(tapped, c.maps);
  }
}

// The null key stands for a map that belongs to no location, so the name is just the folder, the
// prefix, the index and the extension.
TEST_F(TodaySkinObjects, AGlobalMapsIconIsNamedAfterItsIndexAlone) {
  CMapImage global;
  global.SetRegistryKey(nullptr, 0);
  SharedString name;
  global.GetImageFileName(name, u"\\cache", u"icon", u"bmp", 0);
  EXPECT_EQ(std::u16string(name.GetText()), u"\\cache\\icon0.bmp");
  WriteDeviceBmp(u"\\cache\\icon0.bmp", kGreen);
  drawtest::Dib dib(40, 40, RGB(255, 255, 255));
  // The folder has a trailing backslash here and none in the name lookup above; both must lead to
  // the same file.
  EXPECT_TRUE(DrawTodayMapIcon(global, dib.dc(), RECT{5, 5, 25, 25}, u"\\cache\\"));
  EXPECT_EQ(dib.At(15, 15), kGreen);
  CMapImage unnamed;  // no index: no file name, nothing drawn
  EXPECT_FALSE(DrawTodayMapIcon(unnamed, dib.dc(), RECT{5, 5, 25, 25}, u"\\cache"));
  CMapImage missing;
  // Unlike the unnamed map this one has a file name, icon7.bmp, but no such file was written, so
  // the failure comes from loading it.
  missing.SetRegistryKey(nullptr, 7);
  EXPECT_FALSE(DrawTodayMapIcon(missing, dib.dc(), RECT{5, 5, 25, 25}, u"\\cache"));
}

// Age counts only once a location has a map: without one, or with no location, the answer is
// false. With a map, 10 minutes is recent enough and 60 * 24 * 30 minutes, or 30 days, is too old.
TEST_F(TodaySkinObjects, ImagesOfTheOldestAgeClassAreOutdated) {
  auto location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 1, 24);
  EXPECT_FALSE(HasOutdatedImages(location.get(), kNow)) << "no map at all";
  CMapImage* map = location->AddMap();
  ASSERT_NE(map, nullptr);
  // Stored as another program stores a map's address and switch.
  map->m_URL.Set(u"http://maps.example/radar.gif");
  map->m_Enable = true;
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, map->GetKeyPath(), u"RadarImageURL",
                                map->m_URL.GetText());
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, map->GetKeyPath(), u"Enable",
                               map->m_Enable ? 1 : 0);
  location->m_ImageTimeStamp = timetest::Plus(kNow, -10);
  EXPECT_FALSE(HasOutdatedImages(location.get(), kNow));
  location->m_ImageTimeStamp = timetest::Plus(kNow, -60 * 24 * 30);
  EXPECT_TRUE(HasOutdatedImages(location.get(), kNow));
  EXPECT_FALSE(HasOutdatedImages(nullptr, kNow));
}

TEST_F(TodaySkinObjects, ThePanelsMapRowIsLeftOutWhileTheImagesAreTooOld) {
  // The panel reads the device's clock.
  SYSTEMTIME now{};
  // The clock fixed in SetUp does not serve here, so the forecast and both image ages are counted
  // from the real time.
  GetSystemTime(&now);
  auto location = skintest::MakeLocation(u"PTLIS", u"Lisbon", now, 1, 24);
  CMapImage* map = location->AddMap();
  ASSERT_NE(map, nullptr);
  // Stored as another program stores a map's address and switch.
  map->m_URL.Set(u"http://maps.example/radar.gif");
  map->m_Enable = true;
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, map->GetKeyPath(), u"RadarImageURL",
                                map->m_URL.GetText());
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, map->GetKeyPath(), u"Enable",
                               map->m_Enable ? 1 : 0);
  map->SetDisplayRadarImage(true);
  WriteIcon(*map, nullptr, kRed);
  // The size is a global that TearDown does not restore. An ASSERT added between here and the last
  // line would return early and leave it changed.
  const int saved = BaseOptions().m_DownloadedIconSize;
  BaseOptions().m_DownloadedIconSize = kIcon;
  struct {
    const char* what;
    int minutesOld;
    uint32_t colour;
    int targets;
  } cases[] = {{"fresh images", 10, kRed, 1}, {"images of the oldest age class", 60 * 24 * 30, kWhite, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    location->m_ImageTimeStamp = timetest::Plus(now, -c.minutesOld);
    drawtest::Dib dib(60, 40, RGB(255, 255, 255));
    CTouchTargetList targets;
    const int next = DrawMapIcons(dib.dc(), 2, 0, 40, kIcon, location.get(), nullptr, &targets);
    // DrawMapIcons returns where the next icon would start. A row that is left out returns the
    // starting 2 unchanged, so whatever follows can use the space.
    EXPECT_EQ(next > 2, c.targets > 0);
    // The middle of the first icon: it starts at 2, so the sample is at 12 across, and at 20,
    // halfway down the 40-pixel row.
    EXPECT_EQ(dib.At(2 + kIcon / 2, 20), c.colour);
    EXPECT_EQ(targets.GetCount(), c.targets);
  }
  BaseOptions().m_DownloadedIconSize = saved;
}

// The switch hides the observation without removing it. The location is not touched after the
// setup, yet its answers change as soon as the options are loaded again.
TEST_F(TodaySkinObjects, CurrentConditionsSwitchedOffAreMissingEverywhereInTheItem) {
  auto location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 2, 24);
  skintest::SetCurrent(*location, timetest::Plus(kNow, -5), 17.0);
  ASSERT_TRUE(location->HasValidCurrentConditions());
  ASSERT_TRUE(location->IsCurrentObservation(location->GetCurrentConditions()));
  CSkinLayout layout;
  Read(layout, ";IF-CURRENT\n;DRAW\nRECT BRUSHCOLOR-255-0-0\n0,0,20,20\n\n");
  // Paints the layout read above without reading the skin again, so a different result shows that
  // IF-CURRENT is decided at each paint and not when the skin is parsed.
  auto paint = [&] {
    drawtest::Dib dib(100, 60, RGB(255, 255, 255));
    SkinPaintRequest request;
    request.dc = dib.dc();
    request.rect = RECT{0, 0, 100, 60};
    request.location = location.get();
    DisplayCustomView(&layout, request);
    return dib.At(10, 10);
  };
  EXPECT_EQ(paint(), kRed);

  PutDword(u"DisplayCurrentConditions", 0);
  // Writing the registry value alone does not change the record in memory; the location gives its
  // new answer after this Load.
  ASSERT_TRUE(O().Load());
  EXPECT_FALSE(location->HasValidCurrentConditions());
  EXPECT_FALSE(location->IsCurrentObservation(location->GetCurrentConditions()));
  EXPECT_EQ(paint(), kWhite) << "the skin's current-conditions branch is not taken";

  // Switching back on brings the same observation back, and leaves the shared options as the other
  // tests expect them.
  PutDword(u"DisplayCurrentConditions", 1);
  ASSERT_TRUE(O().Load());
  EXPECT_TRUE(location->HasValidCurrentConditions());
}

}  // namespace
