// Image objects: how the picture line, the geometry and the rotation line are read, the turn a
// rotation line gives, the icon size a name asks for, and pictures drawn from files, including
// a skin folder whose name holds a "#" and a number.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/drawing/AlphaImage.h"
#include "core/registry/Registry.h"
#include "core/tests/support/png_testutil.h"
#include "skin/objects/SkinImageObject.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 10, 0);

// A 10 x 10 picture of one colour in the device's Skins folder.
void WritePicture(const std::string& name, uint32_t argb) {
  std::vector<uint32_t> pixels(100, argb);
  auto png = pngtest::EncodePng(10, 10, pixels);
  skintest::WriteSkin(name, std::string(png.begin(), png.end()));
}

CSkinImageObject* LoadImage(CSkinLayout& layout, const std::string& lines,
                            const std::string& file = "img.nvc") {
  skintest::WriteSkin(file, ";IMAGE\n" + lines);
  if (!skintest::SetFile(layout, file) ||
      !layout.LoadSkin(RECT{0, 0, 240, 320}, false, false, false, false) ||
      layout.ObjectCount() < 1 || !layout.Object(0) ||
      layout.Object(0)->TypeId() != SkinObjectType::Image)
    return nullptr;
  return static_cast<CSkinImageObject*>(layout.Object(0));
}

}  // namespace

TEST(SkinImage, PictureLines) {
  drawtest::SetScreenDpi(96);
  struct Case {
    std::string line;
    std::u16string name;
    int resource;
    bool offersSizeChoice;
  } cases[] = {
      {"sun.png", u"\\SKINS\\SUN.PNG", -1, true},
      {"#123", u"#123", 123, true},
      {"#ICON-LARGE", u"#ICON-LARGE", -1, false},
      {"#icon-large", u"#ICON-LARGE", -1, true},
      {"low.png,high.png", u"\\SKINS\\LOW.PNG", -1, true},
      {"low-SMALL.png,high.png", u"\\SKINS\\LOW-SMALL.PNG", -1, true},
      {"dark-SMALL.png", u"\\SKINS\\DARK-SMALL.PNG", -1, false},
      {"set#7\\a.png", u"\\SKINS\\SET#7\\A.PNG", 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CSkinLayout layout;
    CSkinImageObject* image = LoadImage(layout, c.line + "\n1,2,0,-5\n");
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->Name().has_value());
    EXPECT_EQ(*image->Name(), c.name);
    EXPECT_EQ(image->ResourceNumber(), c.resource);
    EXPECT_EQ(layout.OffersSizeChoice(), c.offersSizeChoice);
    // A width or height below 1 becomes 1.
    EXPECT_EQ(image->Width(), 1);
    EXPECT_EQ(image->Height(), 1);
  }
  // On a high-resolution screen the text after the comma is the picture.
  drawtest::SetScreenDpi(192);
  CSkinLayout vga;
  CSkinImageObject* image = LoadImage(vga, "low.png,high.png\n0,0,10,10\n");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(*image->Name(), u"\\SKINS\\HIGH.PNG");
  drawtest::SetScreenDpi(96);
}

TEST(SkinImage, SizeWordsChooseTheIconSize) {
  struct Case {
    const char* line;
    int size;
  } cases[] = {{"#ICON-LARGEST", 3}, {"#ICON-LARGE", 2}, {"#ICON-GIANT", 3},
               {"#ICON-NORMAL", 1},  {"#ICON-TINY", 0},  {"#ICON", 1}};
  for (const Case& c : cases) {
    CSkinLayout layout;
    CSkinImageObject* image = LoadImage(layout, std::string(c.line) + "\n0,0,10,10\n");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->IconSize(), c.size) << c.line;
  }
}

TEST(SkinImage, TheConsolesTextSizeChoosesTheIconSize) {
  // The console writes its choice among its own settings; a value of the same name under the
  // product key is not the console's.
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SLSelectedIcons", 0));
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_CONSOLE_SETTINGS_KEY, u"SLSelectedIcons", 3));
  CSkinLayout layout;
  CSkinImageObject* image = LoadImage(layout, "#ICON\n0,0,10,10\n");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->IconSize(), 3);
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_CONSOLE_SETTINGS_KEY, u"SLSelectedIcons", 7));
  EXPECT_EQ(image->IconSize(), 1);  // out of range: the default size
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_CONSOLE_SETTINGS_KEY, u"SLSelectedIcons"));
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SLSelectedIcons"));
}

TEST(SkinImage, RotationLines) {
  struct Case {
    const char* line;
    int rotation;
  } cases[] = {
      // The line must be longer than 9 characters.
      {"ROTATE-15", 0},
      {"ROTATE-015", 15},
      {"ROTATION-15", 15},
      {"rotate-15.9", 15},
      {"ROTATE-50 0 100", 30},
      {"ROTATION-50 0 100", 30},
      {"ROTATE-150 0 100", 30},
      {"ROTATE-90 0 360 360 0", 15},
      {"ROTATE-450 0 360 360 0", 15},
      {"ROTATE-50 0 100 180 0", 15},
      {"ROTATE-50 0 100 90 90", 0},
      {"MIRROR-HORI", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CSkinLayout layout;
    CSkinImageObject* image = LoadImage(layout, std::string("a.png\n0,0,10,10\n") + c.line + "\n");
    ASSERT_NE(image, nullptr);
    SkinPaintContext context;
    EXPECT_EQ(image->Rotation(context), c.rotation);
  }
  CSkinLayout layout;
  CSkinImageObject* image = LoadImage(layout, "a.png\n0,0,10,10\nMIRROR HORI VERT\n;TEXT\nx\n");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->MirrorsHorizontally());
  EXPECT_TRUE(image->MirrorsVertically());
  // The options line ends the object: the next command opens one of its own.
  ASSERT_GE(layout.ObjectCount(), 2);
  ASSERT_NE(layout.Object(1), nullptr);
  EXPECT_EQ(layout.Object(1)->TypeId(), SkinObjectType::Text);
}

TEST(SkinImage, PictureFilesAreDrawnAlignedInTheirBox) {
  drawtest::InstallTestFont();
  drawtest::SetScreenDpi(96);
  skintest::FixClock(kNow);
  // A program makes its imaging factory at start.
  InitImagingFactory();
  auto location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 3, 24);
  WritePicture("blue.png", 0xFF0000FFu);
  WritePicture("set#5/green.png", 0xFF00FF00u);
  struct Case {
    const char* name;
    std::string lines;
    POINT inside;
    POINT outside;
    uint32_t colour;
  } cases[] = {
      {"top-left", "blue.png\n20,20,40,40\n", {25, 25}, {35, 35}, 0x0000FF},
      {"centred", "blue.png\n20,20,40,40,C\n", {40, 25}, {25, 25}, 0x0000FF},
      {"a file wins over the number in its path",
       "set#5\\green.png\n20,20,40,40\n",
       {25, 25},
       {35, 35},
       0x00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    skintest::WriteSkin("draw.nvc", ";IMAGE\n" + c.lines);
    CSkinLayout layout;
    ASSERT_TRUE(skintest::SetFile(layout, "draw.nvc"));
    drawtest::Dib dib(100, 100, RGB(255, 255, 255));
    SkinPaintRequest request;
    request.dc = dib.dc();
    request.rect = RECT{0, 0, 100, 100};
    request.location = location.get();
    DisplayCustomView(&layout, request);
    EXPECT_EQ(dib.At(c.inside.x, c.inside.y), c.colour);
    EXPECT_EQ(dib.At(c.outside.x, c.outside.y), 0xFFFFFFu);
  }
}
