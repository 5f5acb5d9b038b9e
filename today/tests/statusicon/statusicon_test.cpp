// The item's update-status icon: where it sits by default and under a skin's ;SETTINGS button,
// which picture each state and update stage chooses, the pictures drawn for a location's data,
// the blink of an update with and without the separator, and the cache that is drawn again only
// when an input changed.
#include "today/statusicon/UpdateStatusIcon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "skin/layout/SkinLayout.h"
#include "today/tabbar/TodayTabBar.h"
#include "today/tests/today_pictures.h"
#include "today/tests/today_testutil.h"

namespace {

using namespace todaytest;
using namespace today;

// Each picture state has its own flat colour, so one pixel read from the middle of the icon tells
// which file was drawn. kBack fills what lies behind the icon and is what that pixel shows when no
// picture was drawn.
constexpr COLORREF kBack = RGB(200, 220, 240);
constexpr COLORREF kUpdated = RGB(0, 200, 0);
constexpr COLORREF kOutdated = RGB(220, 0, 0);
constexpr COLORREF kUpdating = RGB(0, 0, 220);
constexpr COLORREF kSkinPicture = RGB(250, 160, 0);

// Turns a device path into the host file that backs it: \icons\a.png becomes
// DeviceRoot()/fs/icons/a.png. Each character is cut to a char, so paths have to be plain ASCII.
std::string Host(const std::u16string& devicePath) {
  std::string path = nvtest::DeviceRoot() + "/fs";
  for (char16_t c : devicePath) path += c == u'\\' ? '/' : (char)c;
  return path;
}

// A square picture of one colour at the device path.
void WritePicture(const std::u16string& devicePath, int side, COLORREF colour) {
  // An ofstream creates no directories, so without this step the write below would fail silently
  // for a new folder.
  std::filesystem::create_directories(std::filesystem::path(Host(devicePath)).parent_path());
  // A COLORREF keeps red in its lowest byte while the PNG encoder is handed ARGB with blue lowest,
  // so the channels are moved one by one: RGB(0, 0, 220) becomes 0xFF0000DC. The top byte makes
  // the picture opaque.
  uint32_t argb = 0xFF000000u | ((uint32_t)GetRValue(colour) << 16) | ((uint32_t)GetGValue(colour) << 8) | GetBValue(colour);
  auto png = pngtest::EncodePng(side, side, std::vector<uint32_t>((size_t)side * side, argb));
  std::ofstream(Host(devicePath), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), (std::streamsize)png.size());
}

// The update stage, blink phase, icon place and picture cache live outside the fixture, so they
// are put back both before and after a test; otherwise one test's icon would decide the next one's
// result.
class TodayStatusIcon : public ::testing::Test {
 protected:
  todaytest::HoldItemOptions options_;
  void SetUp() override {
    ResetItemState();
    UseScreen(false);
    InitImagingFactory();
    DataPaths().m_IconPath.Set(u"\\icons");
    SetUpdateStage(0);
    TodayItem().view.busyPhase = 0;
    // An empty rectangle is a state with a meaning: the first cached draw takes it as not yet
    // computed and fills it in.
    StatusIconPlace().Lock()->iconSize = SIZE{};
    StatusIconPlace().Lock()->iconRect = RECT{};
    TodayItem().options.Lock()->SetDefaults();
  }
  void TearDown() override {
    // The cache goes on showing a picture after its file has changed, so it is dropped here rather
    // than carried into the next test.
    FreeStatusIconCache();
    TodayItem().view.busyPhase = 0;
    SetUpdateStage(0);
    ResetItemState();
    ReleaseImagingFactory();
    ForgetScreen();
  }
  // Writes the three default pictures under the names the current screen asks for: 16 pixels
  // square on QVGA, 32 pixels with the _vga suffix on VGA. The flag has to match the last
  // UseScreen call, or the icon looks for files that were not written.
  void DefaultPictures(bool vga) {
    const char16_t* suffix = vga ? u"_vga.PNG" : u".PNG";
    int side = vga ? 32 : 16;
    WritePicture(std::u16string(u"\\icons\\default\\settings_updated") + suffix, side, kUpdated);
    WritePicture(std::u16string(u"\\icons\\default\\settings_outdated") + suffix, side, kOutdated);
    WritePicture(std::u16string(u"\\icons\\default\\settings_updating") + suffix, side, kUpdating);
  }
  // The item's skin, loaded for a 240 x 80 item.
  CSkinLayout* LoadSkin(const std::string& text) {
    std::string host = nvtest::DeviceRoot() + "/fs/skins/icon.nvc";
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
    // The skin's name must be stored before the options are loaded, since Load takes it from the
    // registry; the layout is then parsed for the item's size.
    PutText(NV_REGISTRY_KEY, u"SkinFilename", u"\\skins\\icon.nvc");
    EXPECT_TRUE(TodayItem().options.Lock()->Load());
    CSkinLayout* layout = TodayItem().options.Lock()->SkinLayout();
    EXPECT_TRUE(layout->LoadSkin(RECT{0, 0, 240, 80}, false, false, false, false));
    return layout;
  }
};

TEST_F(TodayStatusIcon, WithoutASkinButtonTheIconIsASquareAsHighAsTheTabBarAtTheItemsTopLeft) {
  for (bool vga : {false, true}) {
    SCOPED_TRACE(vga ? "VGA" : "QVGA");
    UseScreen(vga);
    StatusIconPlace().Lock()->iconSize = SIZE{};
    // The corner starts off zero so that the checks below prove the reset moved it to 0,0 and did
    // not just find it there.
    StatusIconPlace().Lock()->iconRect = RECT{7, 9, 0, 0};
    int h = TodayItem().options.Lock()->GetTabBarHeight();
    UpdateStatusIconRect(true);
    EXPECT_EQ(StatusIconPlace().Lock()->iconRect.left, 0);
    EXPECT_EQ(StatusIconPlace().Lock()->iconRect.top, 0);
    // The rectangle is one scaled pixel larger than the tab bar both ways, while the picture
    // inside keeps its own 16 or 32 pixels.
    EXPECT_EQ(StatusIconPlace().Lock()->iconRect.right, h + ScaleX(1));
    EXPECT_EQ(StatusIconPlace().Lock()->iconRect.bottom, h + ScaleY(1));
    int side = vga ? 32 : 16;
    EXPECT_EQ(StatusIconPlace().Lock()->iconSize.cx, side);
    EXPECT_EQ(StatusIconPlace().Lock()->boxRect.right, side + ScaleY(4)) << "the default touch rectangle";
    EXPECT_EQ(StatusIconPlace().Lock()->boxRect.bottom, side + ScaleY(5));
    // Without reset the corner stays where it was put.
    StatusIconPlace().Lock()->iconRect.left = 50;
    UpdateStatusIconRect(false);
    // The right edge is derived from the left one, so a moved corner carries the whole square with
    // it: 50 plus the same width as before.
    EXPECT_EQ(StatusIconPlace().Lock()->iconRect.right, 50 + h + ScaleX(1));
  }
}

TEST_F(TodayStatusIcon, ASkinSettingsButtonPlacesTheIconBelowTheTabBarAndSizesIt) {
  CSkinLayout* layout = LoadSkin(";SETTINGS\n100,5,40,20\n");
  ASSERT_TRUE(layout->HasSettingsButton());
  layout->SetSettingsButtonRect(RECT{100, 5, 140, 25});  // as its paint leaves it
  // The skin's coordinates begin below the tab bar and its one-pixel line, the icon's at the top
  // of the item. Only the vertical edges are shifted by d: top 5 becomes 5 + d, bottom 25 becomes
  // 25 + d.
  int d = TodayItem().options.Lock()->GetTabBarHeight() + ScaleY(1);
  UpdateStatusIconRect(true);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.left, 100);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.top, 5 + d);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.right, 140);
  EXPECT_EQ(StatusIconPlace().Lock()->iconRect.bottom, 25 + d);
  // With a button the size is the button's own 40 by 20, from the last two numbers of its geometry
  // line, not the default square.
  EXPECT_EQ(StatusIconPlace().Lock()->iconSize.cx, 40);
  EXPECT_EQ(StatusIconPlace().Lock()->iconSize.cy, 20);
}

TEST_F(TodayStatusIcon, EachStateAndStageHasItsDefaultPictureAndBuiltInNumber) {
  struct Case {
    int state, stage, number;
    const char16_t* file;
    int stageAfter;
  } cases[] = {
      {kStatusUpdated, 4, 150, u"\\icons\\default\\settings_updated.PNG", 0},
      {kStatusOutdated, 4, 152, u"\\icons\\default\\settings_outdated.PNG", 0},
      {kStatusUpdating, 1, 121, u"\\icons\\default\\settings_updating.PNG", 1},
      {kStatusUpdating, 2, 160, u"\\icons\\default\\settings_updating.PNG", 2},
      {kStatusUpdating, 3, 107, u"\\icons\\default\\settings_updating.PNG", 3},
      {kStatusUpdating, 4, 124, u"\\icons\\default\\settings_updating.PNG", 4},
      {kStatusUpdating, 5, 104, u"\\icons\\default\\settings_updating.PNG", 5},
      {kStatusUpdating, 6, 127, u"\\icons\\default\\settings_updating.PNG", 6},
      {kStatusUpdating, 9, 153, u"\\icons\\default\\settings_updating.PNG", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " stage " << c.stage);
    // The stage is an input and an output of the call: it selects the number while updating, and
    // is cleared when the state is another one. The first two cases therefore start at stage 4 and
    // expect 0 afterwards.
    SetUpdateStage(c.stage);
    int number = 0;
    std::u16string file;
    GetUpdateStatusIconFile(c.state, &number, &file);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(GetUpdateStage(), c.stageAfter);
  }
  UseScreen(true);
  int number = 0;
  std::u16string file;
  GetUpdateStatusIconFile(kStatusOutdated, &number, &file);
  EXPECT_EQ(file, u"\\icons\\default\\settings_outdated_vga.PNG");
}

TEST_F(TodayStatusIcon, ASkinsSlotsGiveTheirNumberOrFileAndAMissingFileFallsBackToTheDefault) {
  // This is the one picture of the skin that exists, so slot 8 can be resolved while missing.png
  // cannot.
  WritePicture(u"\\skins\\busy2.png", 16, kSkinPicture);
  // Lines 1 to 9 are slots 0 to 8 (a geometry line takes its slot too): the updated state's
  // number, the outdated state's missing file, and stage 2's file in slot 8.
  CSkinLayout* layout = LoadSkin(";SETTINGS\n#141\n0,0,16,16\nmissing.png\n0,0,16,16\n0,0,16,16\n0,0,16,16\n"
                                 "0,0,16,16\n0,0,16,16\nbusy2.png\n");
  ASSERT_TRUE(layout->HasSettingsButton());
  int number = 0;
  std::u16string file;
  // number and file are reused through the test, so every call must set both: a slot with a number
  // has to empty the file, and a slot with a file has to put the number back to 0.
  GetUpdateStatusIconFile(kStatusUpdated, &number, &file);
  EXPECT_EQ(number, 141);
  EXPECT_EQ(file, u"");
  GetUpdateStatusIconFile(kStatusOutdated, &number, &file);
  EXPECT_EQ(number, 152) << "the missing file gives the default";
  EXPECT_EQ(file, u"\\icons\\default\\settings_outdated.PNG");
  SetUpdateStage(2);
  GetUpdateStatusIconFile(kStatusUpdating, &number, &file);
  // A bare file name in a skin is looked up in the skin's own folder, and the resulting path comes
  // back in upper case.
  EXPECT_EQ(file, u"\\SKINS\\BUSY2.PNG");
  EXPECT_EQ(number, 0);
  EXPECT_EQ(GetUpdateStage(), 2);
}

// Stale data shows the outdated picture, a location without sources always the updated one, an
// update the updating one; blinked off, nothing but the separator stays.
TEST_F(TodayStatusIcon, ThePictureFollowsTheLocationsDataAndTheUpdatesBlink) {
  for (bool vga : {false, true}) {
    SCOPED_TRACE(vga ? "VGA" : "QVGA");
    UseScreen(vga);
    DefaultPictures(vga);
    ResetItemState();
    AddLocation(1, u"OLD");
    AddLocation(2, u"NONE");
    PutText(LocationKey(u"NONE"), u"dummy", u"");
    // Both sources set to 0 make this a location with nothing to download, so it counts as updated
    // although it has no data.
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, LocationKey(u"NONE").c_str(), u"CurrentConditionsSource", 0));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, LocationKey(u"NONE").c_str(), u"ForecastSource", 0));
    // The locations are read from the registry here, so they must all be written before this call.
    today::LoadCityIDs(true);
    UpdateStatusIconRect(true);
    RECT icon = StatusIconPlace().Lock()->iconRect;
    // The reset put the corner at 0,0, so right and bottom are also the width and height.
    int w = icon.right;
    int h = icon.bottom;
    struct Case {
      int location, phase;
      bool separator;
      COLORREF centre;
      const char* name;
    } cases[] = {
        {0, 0, false, kOutdated, "outdated"},   {1, 0, false, kUpdated, "updated"},
        {-1, 0, false, kUpdated, "nolocation"}, {0, 1, false, kUpdating, "updating"},
        {0, 2, false, kBack, "blinkedoff"},     {0, 2, true, kBack, "blinkedoff_separator"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Picture p(w, h, kBack);
      // The phase is passed in: 0 is no update, 1 an update with its picture shown, 2 the same
      // update blinked off. Phase 1 wins over the data, as location 0 is outdated and still shows
      // the updating picture.
      DrawUpdateStatusIcon(p.dc(), c.location, c.phase, c.separator, icon);
      p.Keep(std::string("today_status_") + c.name + (vga ? "_vga" : "_qvga"));
      EXPECT_EQ(p.Pixel(w / 2 - 1, h / 2 - 1), c.centre);
      // None of the pictures nor the background holds pure black, so a black pixel can come only
      // from the separator; it must be there exactly when asked for, even while the picture is
      // blinked off.
      EXPECT_EQ(p.Count(RGB(0, 0, 0), RECT{0, 0, w, h}) > 0, c.separator) << "the separator in the theme colour";
    }
  }
}

TEST_F(TodayStatusIcon, TheCacheIsDrawnAgainOnlyWhenAnInputChanges) {
  DefaultPictures(false);
  // The first draw finds the rectangle empty and computes it.
  StatusIconPlace().Lock()->iconRect = RECT{};
  Picture first_draw(60, 40, RGB(255, 255, 255));
  Picture background(60, 40, kBack);
  DrawStatusIconCached(first_draw.dc(), background.dc(), POINT{}, StatusIconPlace().Lock()->iconRect, -1, false, false, 0);
  // Read back only after the first draw, which is what filled the rectangle in.
  RECT icon = StatusIconPlace().Lock()->iconRect;
  ASSERT_GT(icon.right, 0);
  int w = icon.right;
  int h = icon.bottom;
  POINT origin{10, 5};
  // Each call draws into a new bitmap, so pixels the cache did not touch keep the fill colour. The
  // icon lands at 10,5, which is why the checks add 10 and 5 to positions within it.
  auto draw = [&](bool selected, bool separator, COLORREF fill = RGB(255, 255, 255)) {
    auto p = std::make_unique<Picture>(60, 40, fill);
    DrawStatusIconCached(p->dc(), background.dc(), origin, StatusIconPlace().Lock()->iconRect, -1, selected, separator, RGB(0, 0, 160));
    return p;
  };
  auto first = draw(false, false);
  EXPECT_EQ(first->Pixel(10 + w / 2, 5 + h / 2), kUpdated);
  EXPECT_EQ(first->Pixel(10 + 1, 5 + 1), kBack) << "over the background's pixels";
  EXPECT_EQ(first->Pixel(5, 2), RGB(255, 255, 255)) << "nothing outside the icon";

  // The picture's file changes: the cache still shows the one drawn.
  WritePicture(u"\\icons\\default\\settings_updated.PNG", 16, RGB(90, 90, 90));
  EXPECT_EQ(draw(false, false)->Pixel(10 + w / 2, 5 + h / 2), kUpdated);
  // A stale mark or another input draws it again.
  InvalidateStatusIconCache();
  EXPECT_EQ(draw(false, false)->Pixel(10 + w / 2, 5 + h / 2), RGB(90, 90, 90));
  // No stale mark is set here: the changed selection alone has to make the cache draw again.
  auto selected = draw(true, false);
  EXPECT_EQ(selected->Pixel(10 + 1, 5 + 1), RGB(0, 0, 160)) << "the highlight under a selected item";

  // Blinked off the cache is not copied at all, unless the separator must stay.
  TodayItem().view.busyPhase = 2;
  // The fill RGB(1, 2, 3) occurs nowhere else, so finding it in all 60 * 40 = 2400 pixels proves
  // that nothing was copied.
  auto off = draw(false, false, RGB(1, 2, 3));
  EXPECT_EQ(off->Count(RGB(1, 2, 3), RECT{0, 0, 60, 40}), 60 * 40);
  auto separator = draw(false, true, RGB(1, 2, 3));
  // The background is copied along with the separator, which stands in the icon's last column, at
  // w - 1.
  EXPECT_EQ(separator->Pixel(10 + 1, 5 + 1), kBack);
  EXPECT_EQ(separator->Pixel(10 + w - 1, 5 + 2), RGB(0, 0, 0));

  // Without a background the icon goes straight onto the DC.
  TodayItem().view.busyPhase = 1;
  Picture direct(60, 40, RGB(255, 255, 255));
  // With no background there is nothing to compose the cache over; the picture of phase 1 has to
  // reach the target all the same.
  DrawStatusIconCached(direct.dc(), nullptr, POINT{}, icon, -1, false, false, 0);
  EXPECT_EQ(direct.Pixel(w / 2, h / 2), kUpdating);
}

}  // namespace
