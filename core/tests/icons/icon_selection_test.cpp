// The icon set of each size: the windows of registered sizes that automatic configuration
// searches, the shipped sets chosen for every size at 96 and 192 DPI, and the built-in names a
// size falls back to when nothing near its size is registered.
#include <gtest/gtest.h>

#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/tests/support/icon_testutil.h"

using namespace icontest;

namespace {

// The program reads its screen once; a test program that runs every test sets what the
// reading gives for each one.
void UseScreen(DWORD dpi) {
  imgtest::SetScreenDpi(dpi);
  ScreenDpi().x = ScreenDpi().y = (int)dpi;
  ScreenDpi().base = 96;
  ScreenDpi().highRes = dpi > 139;
  DataPaths().Load();
}

// Registers one set of the size with icons, named after it.
std::u16string SetOfSize(int size) {
  std::u16string name = u"size";
  for (char c : std::to_string(size)) name += (char16_t)c;
  const std::u16string folder = u"\\sets\\" + name;
  Register(name.c_str(), folder.c_str(), (DWORD)size);
  FillFolder(folder, "icons16", {"1.PNG"});
  return name;
}

std::u16string FolderOf(int index) { return CNimbovaOptionsIcons::GetIconSet(index)->GetFolder(); }

}  // namespace

TEST(IconSelection, TheNormalSizeWidensItsWindowStepByStep) {
  UseScreen(96);
  struct Case {
    int registered;
    bool found;
  } cases[] = {{32, true}, {36, true},  {24, true}, {37, true},
               {68, true}, {69, false}, {16, true}, {10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registered);
    const std::u16string name = SetOfSize(c.registered);
    CIconSet scratch;
    SharedString found;
    // The first window is exactly 32 ... 32, the second 24 ... 36, the last 16 ... 68.
    EXPECT_EQ(NimbovaOptionsIcons().FindIconSetBySize(&scratch, 32, 32, &found),
              c.registered == 32);
    EXPECT_EQ(NimbovaOptionsIcons().AutoConfigure(NV_ICON_SIZE_NORMAL), c.found);
    if (c.found) {
      EXPECT_EQ(FolderOf(NV_ICON_SIZE_NORMAL), u"\\sets\\" + name);
    }
    ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_ICONS_SIZES_KEY, name.c_str()));
  }
}

TEST(IconSelection, SmallIconsNeverTakeASetBelowSixteenPixels) {
  UseScreen(96);
  SetOfSize(10);
  EXPECT_FALSE(NimbovaOptionsIcons().AutoConfigure(NV_ICON_SIZE_SMALL));
  SetOfSize(52);
  EXPECT_TRUE(NimbovaOptionsIcons().AutoConfigure(NV_ICON_SIZE_SMALL));
  EXPECT_EQ(FolderOf(NV_ICON_SIZE_SMALL), u"\\sets\\size52");
}

namespace {

// The shipped sets as `nvdevice install` registers them, chosen for each size by pixel size.
void ExpectShippedChoice(DWORD dpi, const char16_t* const (&folders)[4]) {
  std::string output;
  ASSERT_EQ(nvtest::RunCommand("'" + std::string(NV_BUILD_DIR) + "/bin/nvdevice' install --files-only '" +
                                   std::string(NV_BUILD_DIR) + "' 2>&1",
                               &output),
            0)
      << output;
  UseScreen(dpi);
  ASSERT_TRUE(NimbovaOptionsIcons().Load(nullptr));
  const std::u16string bmp = std::u16string(DataPaths().m_IconPath.GetText()) + u"\\";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(FolderOf(i), bmp + folders[i]) << "size " << i << " at " << dpi << " DPI";
    EXPECT_TRUE(CNimbovaOptionsIcons::GetIconSet(i)->UsesFiles()) << i;
  }
  EXPECT_TRUE(HasDistinctIconSetForSize(NV_ICON_SIZE_SMALL));
  EXPECT_TRUE(HasDistinctIconSetForSize(NV_ICON_SIZE_LARGEST));
}

}  // namespace

TEST(IconSelection, ShippedSetsFor96Dpi) {
  const char16_t* const folders[4] = {u"icons16", u"icons32", u"icons64", u"icons96"};
  ExpectShippedChoice(96, folders);
}

TEST(IconSelection, ShippedSetsFor192Dpi) {
  const char16_t* const folders[4] = {u"icons32", u"icons64", u"icons128", u"icons192"};
  ExpectShippedChoice(192, folders);
}

namespace {

void ExpectFallbacks(DWORD dpi) {
  UseScreen(dpi);
  // The built-in names, at a size no window reaches, so only the fallback finds them.
  for (const char16_t* name : {u"Tiny", u"Default", u"VGA"}) {
    const std::u16string folder = std::u16string(u"\\fallback\\") + name;
    Register(name, folder.c_str(), 500);
    FillFolder(folder, "icons16", {"1.PNG"});
  }
  Register(u"Mine", u"\\sets\\mine", 500);
  FillFolder(u"\\sets\\mine", "icons16", {"1.PNG"});
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SelectedIcons2", u"Mine"));
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SelectedIcons0", u"Lost"));
  ASSERT_TRUE(NimbovaOptionsIcons().Load(nullptr));
  EXPECT_EQ(FolderOf(NV_ICON_SIZE_LARGE), u"\\sets\\mine");
  EXPECT_FALSE(CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_LARGE)->IsTemporary());
  const bool vga = dpi > 139;
  EXPECT_EQ(FolderOf(NV_ICON_SIZE_SMALL), vga ? u"\\fallback\\Default" : u"\\fallback\\Tiny");
  EXPECT_TRUE(CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_SMALL)->IsTemporary());
  EXPECT_EQ(FolderOf(NV_ICON_SIZE_NORMAL), vga ? u"\\fallback\\VGA" : u"\\fallback\\Default");
  EXPECT_EQ(FolderOf(NV_ICON_SIZE_LARGEST), u"\\fallback\\VGA");
  // Largest and normal share a set on high-resolution screens.
  EXPECT_EQ(HasDistinctIconSetForSize(NV_ICON_SIZE_LARGEST), !vga);
  // The user's choices are kept as they were.
  EXPECT_EQ(std::u16string(NimbovaOptionsIcons().GetSelectedName(0)), u"Lost");
  EXPECT_EQ(NimbovaOptionsIcons().GetSelectedName(4), nullptr);
}

}  // namespace

TEST(IconSelection, AMissingSetFallsBackToTheBuiltInNamesAt96Dpi) { ExpectFallbacks(96); }
TEST(IconSelection, AMissingSetFallsBackToTheBuiltInNamesAt192Dpi) { ExpectFallbacks(192); }

TEST(IconSelection, SetsBySizeIndex) {
  EXPECT_EQ(CNimbovaOptionsIcons::GetIconSet(-1), CNimbovaOptionsIcons::GetIconSet(1));
  EXPECT_EQ(CNimbovaOptionsIcons::GetIconSet(7), CNimbovaOptionsIcons::GetIconSet(1));
  EXPECT_NE(CNimbovaOptionsIcons::GetIconSet(0), CNimbovaOptionsIcons::GetIconSet(1));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(CNimbovaOptionsIcons::GetSizeIndex(CNimbovaOptionsIcons::GetIconSet(i)), i);
  }
  CIconSet other;
  EXPECT_EQ(CNimbovaOptionsIcons::GetSizeIndex(&other), 1);
  EXPECT_FALSE(NimbovaOptionsIcons().IsTemporarySet(&other, u"x"));
  EXPECT_FALSE(NimbovaOptionsIcons().IsTemporarySet(CNimbovaOptionsIcons::GetIconSet(0), nullptr));
}
