// The one-tab category pages (units, icons, images) and the home-screen item's page on a fixture
// device: what each shows of the stored values, what its switches store at once and what its
// Apply stores, and the updater command lines its buttons start.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/icons/IconSet.h"

#include "category_test_support.h"
#include "settings/pages/categories/IconsPage.h"
#include "settings/pages/categories/ImagesPage.h"
#include "settings/pages/categories/TodayPage.h"
#include "settings/pages/categories/UnitsPage.h"

using namespace nvcategories;

namespace {

void PutDword(const char16_t* name, DWORD value) { ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, name, value)); }
void PutText(const char16_t* name, const char16_t* text) {
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, name, text));
}

// An icon set the registry names, with its first icon on the device.
void InstallIconSet(const char16_t* name, const std::string& folder) {
  const std::string host = nvtest::DeviceRoot() + "/fs/icons/" + folder;
  std::filesystem::create_directories(host);
  std::ofstream(host + "/1.PNG") << "icon";
  ASSERT_TRUE(WriteSettingString(nullptr, NV_ICONS_KEY, name, nvtext::FromUtf8("\\icons\\" + folder).c_str()));
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_ICONS_SIZES_KEY, name, 32));
}

}  // namespace

using UnitsPageTest = CategoryPageTest;
using IconsPageTest = CategoryPageTest;
using ImagesPageTest = CategoryPageTest;
using TodayPageTest = CategoryPageTest;

TEST_F(UnitsPageTest, ShowsTheStoredUnitsAndStoresOnlyChangedChoices) {
  PutDword(u"TemperatureUnits", 1);
  PutDword(u"ElevationUnits", 4);
  PutDword(u"WindVector", 1);
  PutDword(u"TempMaxMinLayout", 7);
  PutDword(u"DateFormat", 1);
  Open<CUnitsPage>();
  EXPECT_EQ(Selection(1), 1);
  EXPECT_EQ(Selection(9), 1) << "elevation 4 is the list's second item";
  EXPECT_EQ(Selection(13), 1);
  EXPECT_EQ(Selection(15), 1);
  EXPECT_EQ(ItemCount(5), 12);
  EXPECT_EQ(Selection(5), 7);
  EXPECT_EQ(ItemText(5, 7), "High/Low") << "the second six put the high value first";
  EXPECT_EQ(ItemText(5, 2), "Low\\High");

  Choose(9, 0);
  Choose(13, 0);
  Choose(3, 0);
  Choose(3, 2);
  Choose(11, 4);
  ASSERT_TRUE(Apply());
  const struct {
    const char16_t* name;
    DWORD value;
  } stored[] = {{u"ElevationUnits", 3}, {u"WindVector", 0}, {u"PressureUnits", 2}, {u"SpeedUnits", 4},
                {u"TemperatureUnits", 1}, {u"TempMaxMinLayout", 7}, {u"DateFormat", 1}};
  for (const auto& s : stored) EXPECT_EQ(StoredDword(s.name), s.value) << nvtext::ToUtf8(s.name);
  EXPECT_EQ(UnitSettings().m_ElevationUnits, 3);
}

TEST_F(UnitsPageTest, TheTwoSwitchesStoreWhenThePageCloses) {
  Open<CUnitsPage>();
  const DWORD fullBefore = StoredDword(u"DisplayFullTimeStampDate");
  const DWORD dewBefore = StoredDword(u"DisplayDewPoint");
  Click(16);
  Click(17);
  EXPECT_EQ(StoredDword(u"DisplayFullTimeStampDate"), fullBefore) << "nothing before the Close";
  EXPECT_EQ(StoredDword(u"DisplayDewPoint"), dewBefore);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"DisplayFullTimeStampDate"), 1u);
  EXPECT_EQ(StoredDword(u"DisplayDewPoint"), 1u);
  Click(17);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"DisplayDewPoint"), 0u);
}

TEST_F(IconsPageTest, ListsTheInstalledSetsAndStoresAChangedChoice) {
  InstallIconSet(u"Alpha", "alpha");
  InstallIconSet(u"Beta", "beta");
  PutText(u"SelectedIcons0", u"Beta");
  PutText(u"SelectedIcons1", u"ALPHA");
  Open<CIconsPage>();
  for (int list : {1, 3, 5, 7}) EXPECT_EQ(ItemCount(list), 2) << list;
  EXPECT_EQ(ItemText(1, Selection(1)), "Beta");
  EXPECT_EQ(Selection(3), -1) << "a name in other letters is another set";

  Choose(3, 0);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredText(u"SelectedIcons0"), "Beta") << "an unchanged choice is not stored again";
  EXPECT_EQ(StoredText(u"SelectedIcons1"), ItemText(3, 0));
}

// Without a stored choice each size uses the set of its size that loading the options found:
// the lists show those sets, and Apply stores nothing that was not changed.
TEST_F(IconsPageTest, WithoutAStoredChoiceTheListsShowTheSetsInUse) {
  const struct {
    const char16_t* name;
    const char* folder;
    DWORD size;
  } sets[] = {{u"Tiny", "tiny", 16},  {u"Small", "small", 24}, {u"Normal", "normal", 32},
              {u"Mid", "mid", 48},    {u"Large", "large", 64}, {u"Huge", "huge", 96}};
  for (const auto& set : sets) {
    InstallIconSet(set.name, set.folder);
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_ICONS_SIZES_KEY, set.name, set.size));
  }
  // As a program starts: no choice of an earlier test of this process.
  for (SharedString& name : NimbovaOptionsIcons().m_SelectedIcons) name.Release();
  Open<CIconsPage>();
  const char* expected[] = {"Tiny", "Normal", "Large", "Huge"};
  for (int size = 0; size < 4; ++size) {
    const int list = size * 2 + 1;
    EXPECT_EQ(ItemCount(list), 6) << list;
    ASSERT_GE(Selection(list), 0) << list;
    EXPECT_EQ(ItemText(list, Selection(list)), expected[size]) << list;
  }
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredText(u"SelectedIcons1"), "<none>");
}

TEST_F(IconsPageTest, WithoutSetsTheListsAreEmptyAndApplyStoresNothing) {
  Open<CIconsPage>();
  for (int list : {1, 3, 5, 7}) EXPECT_EQ(ItemCount(list), 0) << list;
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredText(u"SelectedIcons2"), "<none>");
}

TEST_F(IconsPageTest, TheSearchButtonAsksWhereAndStartsTheUpdater) {
  // Every size has its set, so loading the choices starts no search of its own.
  InstallIconSet(u"Alpha", "alpha");
  for (const char16_t* size : {u"SelectedIcons0", u"SelectedIcons1", u"SelectedIcons2", u"SelectedIcons3"})
    PutText(size, u"Alpha");
  Open<CIconsPage>();
  const struct {
    const char* answers;
    std::string commandLine;
  } cases[] = {
      {"IDYES\nIDYES\n", "/installicons \\"},
      {"IDYES\nIDNO\n", "/installicons \"" + nvtext::ToUtf8(DataPaths().m_InstallPath.GetText()) + "\""},
  };
  for (const auto& c : cases) {
    ScriptAnswers(std::string(c.answers) + "IDOK\n");
    Click(8);
    EXPECT_EQ(UpdaterStartedWith(), c.commandLine) << c.answers;
  }
  // No, and the folder picker cancelled: nothing is started, nothing more is said.
  ScriptAnswers("IDNO\ndialog end IDCANCEL\n");
  Click(8);
  EXPECT_EQ(NextStartAfterNothing(), "/nothing-before-this");
}

TEST(FormatVolumeSize, MegabytesUpTo1024ThenGigabytes) {
  const struct {
    double megabytes;
    const char* shown;
  } cases[] = {{0.0, "0.0Mb"}, {1024.0, "1024.0Mb"}, {1025.0, "1.0Gb"}, {3584.0, "3.5Gb"}};
  for (const auto& c : cases) EXPECT_EQ(nvtext::ToUtf8(FormatVolumeSize(c.megabytes)), c.shown) << c.megabytes;
}

TEST_F(ImagesPageTest, ChangedSizesAreStoredAndTheIconsRebuilt) {
  PutDword(u"ThumbnailSize", 40);
  PutDword(u"DownloadedIconSize", 32);
  std::filesystem::create_directories(nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/cache");
  Open<CImagesPage>();
  EXPECT_EQ(ControlText(4), "40");
  EXPECT_EQ(ControlText(6), "32");
  EXPECT_NE(ControlText(8), "") << "the cache volume's free space";
  EXPECT_NE(ControlText(10), "");

  Type(4, u"60");
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"ThumbnailSize"), 60u);
  EXPECT_EQ(StoredDword(u"DownloadedIconSize"), 32u);
  EXPECT_EQ(UpdaterStartedWith(), "/rebuildimageicons");

  // Only the cache switch: the options are saved, nothing is rebuilt.
  EXPECT_TRUE(Checked(12)) << "ticked while the option bit is clear";
  Click(12);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"Options") & 1u, 1u);
  EXPECT_EQ(NextStartAfterNothing(), "/nothing-before-this");
}

// The page stores only sizes the options read back: one past either end is brought into the
// range, and the person is told the range.
TEST_F(ImagesPageTest, SizesOutsideTheRangeAreBroughtIntoItAndTheRangeIsShown) {
  Open<CImagesPage>();
  Type(4, u"600");
  Type(6, u"8");
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"ThumbnailSize"), 512u);
  EXPECT_EQ(StoredDword(u"DownloadedIconSize"), 16u);
  EXPECT_EQ(UpdaterStartedWith(), "/rebuildimageicons");
  std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
  const std::string boxes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(boxes.find("16 to 512 pixels"), std::string::npos) << boxes;
  // What was stored reads back as stored.
  BaseOptions().Load(nullptr);
  EXPECT_EQ(BaseOptions().m_ThumbnailSize, 512);
  EXPECT_EQ(BaseOptions().m_DownloadedIconSize, 16);
}

TEST_F(ImagesPageTest, ClearingTheMapsAsksFirst) {
  Open<CImagesPage>();
  ScriptAnswers("IDCANCEL\n");
  Click(11);
  EXPECT_EQ(NextStartAfterNothing(), "/nothing-before-this");
  ScriptAnswers("IDOK\n");
  Click(11);
  EXPECT_EQ(UpdaterStartedWith(), "/clearmap 99 99");
}

TEST_F(ImagesPageTest, APickedCacheFolderIsStoredWhenThePageCloses) {
  Open<CImagesPage>();
  ScriptAnswers("dialog end IDCANCEL\n");
  Click(1);
  EXPECT_EQ(StoredText(u"CachePath"), "<none>");
  ScriptAnswers("");
  Click(1);
  EXPECT_EQ(ControlText(2), "\\");
  EXPECT_EQ(StoredText(u"CachePath"), "<none>") << "nothing before the Close";
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredText(u"CachePath"), "\\");
}

// A start-up delay outside its range is brought into it and the range is told.
TEST_F(TodayPageTest, AStartUpDelayOutsideItsRangeIsBroughtIntoItAndTold) {
  Open<CTodayPage>();
  Type(3, u"2");
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"TodayStartupDelay"), 5000u);
  std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
  const std::string boxes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(boxes.find("5 to 120 seconds"), std::string::npos) << boxes;
}

TEST_F(TodayPageTest, ShowsTheStoredValues) {
  PutDword(u"ForecastFontSize", 85);
  PutDword(u"DisplayCurrentConditions", 0);
  PutDword(u"TodayStartupDelay", 30000);
  PutDword(u"DisplayTabDigitalClock", 1);
  Open<CTodayPage>();
  EXPECT_EQ(ControlText(17), "85");
  EXPECT_EQ(ControlText(19), "70");
  EXPECT_EQ(ControlText(3), "30");
  EXPECT_TRUE(Checked(7)) << "ticked hides the current conditions";
  EXPECT_TRUE(Checked(13));
  EXPECT_FALSE(Enabled(10)) << "the alignment follows the last-update line";
  EXPECT_FALSE(Enabled(21)) << "the colour button follows the custom colour";
}

TEST_F(TodayPageTest, SwitchesStoreWhenThePageCloses) {
  Open<CTodayPage>();
  const struct {
    int slot;
    const char16_t* name;
    DWORD afterClick;
  } cases[] = {{5, u"DisplaySettingsButton", 0}, {6, u"DisplayIconIconsBelow", 1}, {7, u"DisplayCurrentConditions", 0},
               {8, u"DisplayLastUpdateTime", 1}, {20, u"EnableCustomFontColour", 1}, {22, u"AutoRotateCities", 1},
               {10, u"LastUpdateTimeAlignment", 2}};
  DWORD before[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i) before[i] = StoredDword(cases[i].name);
  for (const auto& c : cases) {
    if (c.slot == 10) Choose(10, 2);
    else Click(c.slot);
  }
  EXPECT_TRUE(Enabled(10));
  EXPECT_TRUE(Enabled(21));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(StoredDword(cases[i].name), before[i]) << "nothing before the Close: " << nvtext::ToUtf8(cases[i].name);
  ASSERT_TRUE(Apply());
  for (const auto& c : cases) EXPECT_EQ(StoredDword(c.name), c.afterClick) << nvtext::ToUtf8(c.name);
}

TEST_F(TodayPageTest, ApplyStoresNumbersAndTabSwitches) {
  Open<CTodayPage>();
  const struct {
    const char16_t* startup;
    DWORD storedMs;
  } delays[] = {{u"2", 5000}, {u"500", 120000}, {u"45", 45000}};
  for (const auto& d : delays) {
    Type(3, d.startup);
    ASSERT_TRUE(Apply());
    EXPECT_EQ(StoredDword(u"TodayStartupDelay"), d.storedMs) << nvtext::ToUtf8(d.startup);
  }

  // Ticking the analogue clock while the digital one is ticked clears the digital one.
  Click(13);
  Click(12);
  EXPECT_FALSE(Checked(13));
  Type(17, u"90");
  Type(24, u"30");  // rotation is off: the delay is not taken
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"DisplayTabClock"), 1u);
  // Only what differs from what the page showed is stored: the digital clock ticked and cleared
  // again, an untouched box and a delay not taken leave their values as stored (here: none).
  EXPECT_EQ(StoredDword(u"DisplayTabDigitalClock"), 0xDEADBEEFu);
  EXPECT_EQ(StoredDword(u"ForecastFontSize"), 90u);
  EXPECT_EQ(StoredDword(u"DefaultTabFontSize"), 0xDEADBEEFu);
  EXPECT_EQ(StoredDword(u"AutoRotateDelay"), 0xDEADBEEFu);

  Click(22);
  Type(24, u"30");
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"AutoRotateDelay"), 30000u);
}

// What the page stores reads back as the page showed it: the smallest font size, one point, is
// not taken for ten points, and an alignment the list does not offer stays stored (it draws
// left, and the list shows Left).
TEST_F(TodayPageTest, StoredSizesAndAlignmentReadBackAsShown) {
  Open<CTodayPage>();
  Type(17, u"10");
  Type(19, u"11");
  ASSERT_TRUE(Apply());
  Open<CTodayPage>();
  EXPECT_EQ(ControlText(17), "10");
  EXPECT_EQ(ControlText(19), "11");
  EXPECT_FLOAT_EQ(g_TodayScreenOptions.ForecastFontSize, 1.0f);

  PutDword(u"LastUpdateTimeAlignment", 5);
  Open<CTodayPage>();
  EXPECT_EQ(g_TodayScreenOptions.LastUpdateTimeAlignment, 5u);
  EXPECT_EQ(Selection(10), 0);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"LastUpdateTimeAlignment"), 5u);
}
