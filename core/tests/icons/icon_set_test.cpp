// Icon sets: locating a registered set of files or a library, the image type learnt from the
// files, file names on both screens with the default icons behind, the menu commands, the
// registry tidied of sets whose icons are gone (but not of sets on a card taken out), the
// return from temporary icons, and drawing from files and from a library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/IconSetRegistry.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/tests/support/icon_testutil.h"
#include "core/units/SpeedValue.h"
#include "platform/kernel/kernel.h"

using namespace icontest;

namespace {

const char16_t kSet[] = u"\\storage card\\icons\\set";

class IconSets : public ::testing::Test {
 protected:
  void SetUp() override {
    DataPaths().Load();
    InitImagingFactory();
  }
  void TearDown() override { ReleaseImagingFactory(); }
  void UseScreen(DWORD dpi) {
    imgtest::SetScreenDpi(dpi);
    DetectScreenDpi();
  }
  std::u16string Default(const std::u16string& name) {
    return std::u16string(DataPaths().m_IconPath.GetText()) + u"\\default\\" + name;
  }
};

int Painted(const imgtest::Canvas& canvas, COLORREF background) {
  int n = 0;
  for (COLORREF c : canvas.All()) n += c != background;
  return n;
}

}  // namespace

TEST_F(IconSets, FilesOfAnotherTypeRewriteTheRegisteredType) {
  Register(u"Cards", kSet, 32, 3);
  imgtest::WriteDeviceBytes(std::u16string(kSet) + u"\\1.TGA",
                            imgtest::ReadHostBytes(imgtest::Fixture("pattern32_tl.tga")));
  CIconSet set;
  ASSERT_TRUE(set.Locate(u"Cards", false));
  EXPECT_EQ(set.GetImageType(), 2);
  EXPECT_TRUE(set.UsesFiles());
  EXPECT_EQ(std::u16string(set.GetImageExtension()), u".TGA");
  DWORD stored = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_ICONS_TYPES_KEY, u"Cards", &stored));
  EXPECT_EQ(stored, 2u);

  // Without any icon the set is not there; without a name nothing is looked up.
  Register(u"Empty", u"\\storage card\\empty", 32);
  CIconSet empty;
  EXPECT_FALSE(empty.Locate(u"Empty", false));
  EXPECT_FALSE(empty.Locate(u"", false));
  EXPECT_FALSE(empty.Locate(nullptr, false));
}

TEST_F(IconSets, ALibraryTakesTypeAndSizeFromItsTestPicture) {
  Register(u"Lib", kSet, 99);
  // Two libraries: the first the folder search returns is used.
  BuildIconLibrary(std::u16string(kSet) + u"\\a.dll",
                   {{1001, "icons64/1.PNG"}, {1032, "icons64/32.PNG"}});
  BuildIconLibrary(std::u16string(kSet) + u"\\b.dll", {{1001, "icons16/1.PNG"}});
  CIconSet set;
  ASSERT_TRUE(set.Locate(u"Lib", false));
  EXPECT_TRUE(set.HasLibrary());
  EXPECT_FALSE(set.UsesFiles());
  EXPECT_EQ(set.GetSize(), 64);
  EXPECT_EQ(set.GetImageType(), 0);  // a PNG picture

  // Sunny by day is picture 1032, drawn centred on the point.
  imgtest::Canvas canvas(100, 100, RGB(255, 255, 255));
  EXPECT_TRUE(set.DrawIcon(canvas.dc(), {50, 50}, 32, true, true, nullptr, false, -1, nullptr));
  EXPECT_GT(Painted(canvas, RGB(255, 255, 255)), 500);
  EXPECT_EQ(canvas.At(2, 2), RGB(255, 255, 255));
  // A picture the library lacks, with no file behind it, draws nothing.
  imgtest::Canvas empty(100, 100, RGB(255, 255, 255));
  EXPECT_FALSE(set.DrawIcon(empty.dc(), {50, 50}, 12, true, true, nullptr, false, -1, nullptr));
  EXPECT_EQ(Painted(empty, RGB(255, 255, 255)), 0);

  // A program-wide set keeps its library to the program's end, which frees it cleanly.
  NimbovaOptionsIcons().SetSelectedSet(NV_ICON_SIZE_NORMAL, u"Lib");
  EXPECT_TRUE(CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_NORMAL)->HasLibrary());
}

TEST_F(IconSets, ALibraryFoundBySizeStaysWithTheSizesSet) {
  UseScreen(96);
  const char16_t folder[] = u"\\storage card\\icons\\near";
  Register(u"Near", folder, 32);
  BuildIconLibrary(std::u16string(folder) + u"\\near.dll",
                   {{1001, "icons32/1.PNG"}, {1032, "icons32/32.PNG"}});
  NimbovaOptionsIcons().m_SelectedIcons[NV_ICON_SIZE_NORMAL].Set(u"Gone");
  CIconSet* normal = CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_NORMAL);
  ASSERT_TRUE(NimbovaOptionsIcons().AutoConfigure(NV_ICON_SIZE_NORMAL));
  // The set tried first is gone; the library it found is the size's set's, and still loaded.
  EXPECT_TRUE(normal->IsLocated());
  EXPECT_TRUE(normal->HasLibrary());
  EXPECT_TRUE(normal->IsTemporary());
  EXPECT_EQ(normal->GetSize(), 32);
  EXPECT_EQ(std::u16string(normal->GetFolder()), folder);
  imgtest::Canvas canvas(100, 100, RGB(255, 255, 255));
  EXPECT_TRUE(normal->DrawIcon(canvas.dc(), {50, 50}, 32, true, true, nullptr, false, -1, nullptr));
  EXPECT_GT(Painted(canvas, RGB(255, 255, 255)), 300);  // most of a 32-pixel picture
  normal->Reset();
}

TEST_F(IconSets, FileNamesOnBothScreensFallBackToTheDefaultIcons) {
  Register(u"Plain", kSet, 32);
  FillFolder(kSet, "icons32", {"1.PNG", "30.PNG"});
  PutShipped("default/12.PNG", Default(u"12.PNG"));
  PutShipped("default/12_vga.PNG", Default(u"12_vga.PNG"));
  CIconSet set;
  ASSERT_TRUE(set.Locate(u"Plain", false));
  WCHAR path[MAX_PATH] = {};
  struct Case {
    const char16_t* name;
    bool vga;
    int size;
    std::u16string path;
  } cases[] = {
      {u"30", false, 32, std::u16string(kSet) + u"\\30.PNG"},
      // A set without "_vga" files still draws on a high-resolution screen, at half its size.
      {u"30", true, 16, std::u16string(kSet) + u"\\30.PNG"},
      {u"12", false, 32, Default(u"12.PNG")},
      {u"12", true, 64, Default(u"12_vga.PNG")},
      {u"45", false, 0, u""},
      {u"45", true, 0, u""},
  };
  for (const Case& c : cases) {
    path[0] = 0;
    EXPECT_EQ(set.GetIconFileName(c.name, c.vga, path, MAX_PATH), c.size)
        << (c.vga ? "vga " : "") << c.size;
    EXPECT_EQ(std::u16string(path), c.path);
  }
  // A path that would not fit is neither written nor reported.
  WCHAR small[8] = u"x";
  EXPECT_EQ(set.GetIconFileName(u"30", false, small, 8), 0);
  EXPECT_EQ(std::u16string(small), u"x");
}

TEST_F(IconSets, DrawingFromFilesWithStandInsAndTheWind) {
  UseScreen(96);
  Register(u"Plain", kSet, 32);
  FillFolder(kSet, "icons32", {"1.PNG", "30.PNG", "31.PNG"});
  PutShipped("default/wind_arrow_3.PNG", Default(u"wind_arrow_3.PNG"));
  CIconSet set;
  ASSERT_TRUE(set.Locate(u"Plain", false));
  imgtest::Canvas night(64, 64, RGB(255, 255, 255));
  EXPECT_TRUE(set.DrawIcon(night.dc(), {32, 32}, 31, false, true, nullptr, false, -1, nullptr));
  const int moonOnly = Painted(night, RGB(255, 255, 255));
  EXPECT_GT(moonOnly, 100);
  // Fair (33, by day the sunny picture 32) is missing from the folder: partly cloudy (29, by
  // day 30) stands in.
  imgtest::Canvas fair(64, 64, RGB(255, 255, 255));
  EXPECT_TRUE(set.DrawIcon(fair.dc(), {32, 32}, 33, true, true, nullptr, false, -1, nullptr));
  imgtest::Canvas none(64, 64, RGB(255, 255, 255));
  EXPECT_FALSE(set.DrawIcon(none.dc(), {32, 32}, 32, true, true, nullptr, false, -1, nullptr));
  EXPECT_GT(Painted(fair, RGB(255, 255, 255)), 100);
  // The strong wind's arrow from the default icons, over the icon and beyond it.
  CSpeedValue wind;
  wind.Set(50.0, SPEED_MPH);
  imgtest::Canvas windy(64, 64, RGB(255, 255, 255));
  EXPECT_TRUE(set.DrawIcon(windy.dc(), {32, 32}, 31, false, true, nullptr, true, 4, &wind));
  EXPECT_GT(Painted(windy, RGB(255, 255, 255)), moonOnly + 20);
  // Anchored in a box: at its right edge.
  imgtest::Canvas box(100, 40, RGB(255, 255, 255));
  EXPECT_TRUE(set.DrawWeatherIcon(box.dc(), 0, 0, 100, 40, NV_ANCHOR_RIGHT | NV_ANCHOR_VCENTRE, 31,
                                  false, true, nullptr, false, -1, nullptr));
  int left = 0, right = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 100; ++x) {
      if (box.At(x, y) != RGB(255, 255, 255)) ++(x < 60 ? left : right);
    }
  }
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 100);
}

// A record without a condition (icon code -1) shows no icon, from files or a library, with or
// without its wind: the simplified code 0 is the tornado, which it must never look like.
TEST_F(IconSets, NoConditionDrawsNoIconNeverTheTornado) {
  UseScreen(96);
  Register(u"Plain", kSet, 32);
  FillFolder(kSet, "icons32", {"0.PNG", "1.PNG", "30.PNG"});
  Register(u"Lib", u"\\storage card\\icons\\lib", 99);
  BuildIconLibrary(u"\\storage card\\icons\\lib\\a.dll",
                   {{1001, "icons64/1.PNG"}, {1000, "icons64/0.PNG"}});
  CSpeedValue wind;
  wind.Set(50.0, SPEED_MPH);
  for (const char16_t* name : {u"Plain", u"Lib"}) {
    SCOPED_TRACE(std::string(name[0] == u'P' ? "files" : "library"));
    CIconSet set;
    ASSERT_TRUE(set.Locate(name, false));
    imgtest::Canvas tornado(64, 64, RGB(255, 255, 255));
    EXPECT_TRUE(set.DrawIcon(tornado.dc(), {32, 32}, 0, true, true, nullptr, false, -1, nullptr));
    EXPECT_GT(Painted(tornado, RGB(255, 255, 255)), 100);
    for (bool withWind : {false, true}) {
      imgtest::Canvas centred(64, 64, RGB(255, 255, 255));
      EXPECT_FALSE(set.DrawIcon(centred.dc(), {32, 32}, -1, true, true, nullptr, withWind, 4, &wind));
      EXPECT_EQ(Painted(centred, RGB(255, 255, 255)), 0);
      imgtest::Canvas boxed(100, 40, RGB(255, 255, 255));
      EXPECT_FALSE(set.DrawWeatherIcon(boxed.dc(), 0, 0, 100, 40, NV_ANCHOR_RIGHT | NV_ANCHOR_VCENTRE, -1,
                                       false, true, nullptr, withWind, 4, &wind));
      EXPECT_EQ(Painted(boxed, RGB(255, 255, 255)), 0);
    }
  }
}

TEST_F(IconSets, MenuCommandsAndTheRegistryTidiedOfLostSets) {
  Register(u"First", u"\\sets\\first", 16);
  Register(u"Gone", u"\\sets\\gone", 32);
  Register(u"OnCard", u"\\storage card\\away", 64);
  Register(u"Second", u"\\sets\\second", 32);
  FillFolder(u"\\sets\\first", "icons16", {"1.PNG"});
  FillFolder(u"\\sets\\second", "icons32", {"1.PNG"});
  imgtest::WriteDeviceBytes(u"\\sets\\gone\\readme.txt", "no icons");

  std::vector<std::u16string> names;
  EXPECT_EQ(FindAllIconsFromRegistry(&names, 10), 2);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"First", u"Second"}));
  // The set whose folder lost its icons is unregistered; the one on a missing card stays.
  std::u16string folder;
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, NV_ICONS_KEY, u"Gone", &folder));
  DWORD value = 0;
  EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, NV_ICONS_SIZES_KEY, u"Gone", &value));
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, NV_ICONS_KEY, u"OnCard", &folder));

  EXPECT_EQ(GetIconSetNameForCommand(34300), u"First");
  EXPECT_EQ(GetIconSetNameForCommand(34301), u"Second");
  EXPECT_EQ(GetIconSetNameForCommand(34302), u"");
  EXPECT_EQ(GetIconSetNameForCommand(34299), u"");
  EXPECT_EQ(GetIconSetNameForCommand(34499), u"");

  std::vector<std::u16string> one;
  EXPECT_EQ(FindAllIconsFromRegistry(&one, 1), 1);
  EXPECT_EQ(FindAllIconsFromRegistry(nullptr, 1), 0);
  EXPECT_EQ(GetIconSetFolderFromRegistry(u"Second"), u"\\sets\\second");
  EXPECT_EQ(std::u16string(GetIconSetFilePath(u"Second", u"1.PNG").GetText()),
            u"\\sets\\second\\1.PNG");
  EXPECT_EQ(std::u16string(GetIconSetFilePath(u"Second", nullptr).GetText()), u"\\sets\\second");
  EXPECT_TRUE(GetIconSetFilePath(u"Nobody", u"1.PNG").IsEmpty());
}

TEST_F(IconSets, ATemporarySetGoesBackWhenTheChosenOneReturns) {
  UseScreen(96);
  Register(u"Chosen", u"\\storage card\\chosen", 32);
  Register(u"Stand-in", u"\\sets\\standin", 32);
  FillFolder(u"\\sets\\standin", "icons32", {"1.PNG"});
  NimbovaOptionsIcons().m_SelectedIcons[NV_ICON_SIZE_NORMAL].Set(u"Chosen");
  CIconSet* normal = CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_NORMAL);
  EXPECT_FALSE(normal->Locate(u"Chosen", false));
  ASSERT_TRUE(NimbovaOptionsIcons().AutoConfigure(NV_ICON_SIZE_NORMAL));
  EXPECT_TRUE(normal->IsTemporary());
  EXPECT_EQ(std::u16string(normal->GetFolder()), u"\\sets\\standin");

  // The card comes back: the next check that is due (15 seconds on) goes back to it.
  FillFolder(u"\\storage card\\chosen", "icons32", {"1.PNG"});
  EXPECT_TRUE(normal->IsTemporaryCheckDue());
  EXPECT_TRUE(normal->CheckTemporaryIcons());
  EXPECT_EQ(std::u16string(normal->GetFolder()), u"\\sets\\standin");  // checked just now
  nvk::SetTickCountOffsetForTests(15001);
  EXPECT_TRUE(normal->CheckTemporaryIcons());
  nvk::SetTickCountOffsetForTests(0);
  EXPECT_EQ(std::u16string(normal->GetFolder()), u"\\storage card\\chosen");
  EXPECT_FALSE(normal->IsTemporary());
}
