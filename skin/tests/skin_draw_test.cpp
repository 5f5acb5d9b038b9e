// Draw objects read back from the pixels they paint: plain shapes, bars that grow with a value
// in each direction, translucent fills, needles turned by a value, and the fraction rule that
// places values on every gauge's scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "core/tests/support/png_testutil.h"
#include "skin/geometry/SkinFraction.h"
#include "skin/objects/SkinDrawObject.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

// The clock is fixed at this time and the location is built for the same time, so a picture does
// not depend on the day the test runs.
const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 10, 0);
// Pixels read back from the DIB are 0xRRGGBB, while RGB() puts red in the low byte. RGB(255, 0, 0)
// is 0x0000FF, which would match kBlue here, so pixel checks need these constants and not RGB().
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

// Paint() writes a one-object skin, loads it and draws it into m_Dib; the tests then read that
// picture with At() and InkOf(). Each call replaces both the layout and the DIB, so a check sees
// only the latest Paint().
class SkinDraw : public testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    // At 96 DPI a skin unit is one pixel, which lets the tests give their expected boxes in the
    // numbers of the geometry line.
    drawtest::SetScreenDpi(96);
    skintest::FixClock(kNow);
    m_Location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 3, 24);
  }

  // Paints one draw object with the option and geometry lines into a white 100 x 100 DIB.
  void Paint(const std::string& options, const std::string& geometry) {
    skintest::WriteSkin("draw.nvc", ";DRAW\n" + options + "\n" + geometry + "\n");
    m_Layout = std::make_unique<CSkinLayout>();
    ASSERT_TRUE(skintest::SetFile(*m_Layout, "draw.nvc"));
    m_Dib = std::make_unique<drawtest::Dib>(100, 100, RGB(255, 255, 255));
    SkinPaintRequest request;
    request.dc = m_Dib->dc();
    request.rect = RECT{0, 0, 100, 100};
    request.location = m_Location.get();
    DisplayCustomView(m_Layout.get(), request);
    SavePicture();
  }

  // With NV_TEST_PICTURES set, each painted picture is kept there as a PNG to look at.
  void SavePicture() const {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The counter keeps apart the pictures of a test that paints several times. It is mutable
    // because this method is const, and it starts again for each test, whose name is part of the
    // file name.
    pngtest::KeepTestPicture(*m_Dib, std::string("draw_") + info->name() + "_" + std::to_string(++m_Pictures));
  }

  // Counts exact matches only, so a blended pixel is not ink. The right and bottom of the returned
  // box are exclusive: 40 pixels from 10 give 10 to 50.
  drawtest::Ink InkOf(uint32_t colour) const {
    return drawtest::Find(*m_Dib, [colour](uint32_t p) { return p == colour; });
  }

  std::unique_ptr<CWeatherForecast> m_Location;
  std::unique_ptr<CSkinLayout> m_Layout;
  std::unique_ptr<drawtest::Dib> m_Dib;
  mutable int m_Pictures = 0;
};

// RECT has no equality operator; as text, two boxes can be compared and a failure shows all four
// edges.
std::string Box(const RECT& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom) + "]";
}

}  // namespace

TEST(SkinFraction, ValuesOnAScale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The fraction is (value - a) / (b - a), and a may be the larger end: (50 - 100) / (0 - 100) is
  // 0.5. Without wrap it may pass 1. An empty scale gives the value itself. Wrapping takes off
  // whole turns, 450 / 360 = 1.25 becoming 0.25, but 720 ends at 1 and -360 at 0. Input that is
  // not finite gives 0.
  struct Case {
    float value, a, b;
    bool wrap;
    float expected;
  } cases[] = {
      {50, 0, 100, false, 0.5f},   {50, 100, 0, false, 0.5f},  {150, 0, 100, false, 1.5f},
      {7, 3, 3, false, 7.0f},      {450, 0, 360, true, 0.25f}, {-90, 0, 360, true, 0.75f},
      {720, 0, 360, true, 1.0f},   {-360, 0, 360, true, 0.0f}, {1e30f, 0, 360, true, 0.0f},
      {nan, 0, 100, true, 0.0f},   {inf, 0, 100, true, 0.0f},  {50, 0, inf, false, 0.0f},
  };
  for (const Case& c : cases) {
    float got = ValueToFraction(c.value, c.a, c.b, c.wrap);
    EXPECT_TRUE(std::isfinite(got));
    // Neighbouring floats of this size lie far more than a turn apart, so the remainder means
    // nothing; only the range is checked and the expected column is not used.
    if (c.value == 1e30f) {
      EXPECT_GE(got, 0.0f);
      EXPECT_LE(got, 1.0f);
    } else {
      EXPECT_FLOAT_EQ(got, c.expected) << c.value << " in " << c.a << ".." << c.b;
    }
  }
}

TEST(SkinDrawLines, OptionsAreReadEachOnTheirOwn) {
  drawtest::SetScreenDpi(96);
  skintest::WriteSkin("o.nvc", ";DRAW\nCIRCLE PENCOLOR-1-2-3 WIDTH-4 LENGTH-30 ALPHA-50 "
                               "VARIABLEMAX-100 VARIABLEMIN-0 VARIABLE-TEMP BRUSHCOLOR-9-9-9\n"
                               "1,2,30,40\n");
  CSkinLayout layout;
  ASSERT_TRUE(skintest::SetFile(layout, "o.nvc"));
  ASSERT_TRUE(layout.LoadSkin(RECT{0, 0, 240, 320}, false, false, false, false));
  ASSERT_EQ(layout.ObjectCount(), 1);
  auto* draw = static_cast<CSkinDrawObject*>(layout.Object(0));
  // The cast above checks nothing, so the type must be confirmed before the draw object's own
  // members are read.
  ASSERT_EQ(draw->TypeId(), SkinObjectType::Draw);
  EXPECT_EQ(draw->GetShape(), CSkinDrawObject::ShapeEllipse);
  EXPECT_EQ(draw->PenColour(), RGB(1, 2, 3));
  EXPECT_EQ(draw->BrushColour(), RGB(9, 9, 9));
  EXPECT_EQ(draw->PenWidth(), 4);
  EXPECT_EQ(draw->NeedleLength(), 30);
  // 50 percent of 255 is 127.5, cut down to 127.
  EXPECT_EQ(draw->Opacity(), 127);
  // Texts run to the end of the line.
  EXPECT_EQ(draw->VariableMin(), u"0 VARIABLE-TEMP BRUSHCOLOR-9-9-9");
  // BRUSHCOLOR is part of this text and yet was read as the brush colour too: one option's text
  // does not use up the options after it.
  EXPECT_EQ(draw->Variable(), u"TEMP BRUSHCOLOR-9-9-9");
  EXPECT_EQ(draw->Width(), 30);
  EXPECT_EQ(draw->Height(), 40);
  EXPECT_TRUE(draw->Grows(0));

  // Percentages are limited to 0 to 100 before they become 0 to 255. The second hyphen in
  // "ALPHA--20" is a minus sign, and a value that is no number leaves the object opaque.
  struct Case {
    const char* line;
    int opacity;
  } alphas[] = {{"RECT ALPHA-150", 255}, {"RECT ALPHA--20", 0}, {"RECT ALPHA-100", 255},
                {"RECT ALPHA-x", 255}};
  for (const Case& c : alphas) {
    skintest::WriteSkin("a.nvc", std::string(";DRAW\n") + c.line + "\n0,0,10,10\n");
    CSkinLayout alpha;
    ASSERT_TRUE(skintest::SetFile(alpha, "a.nvc"));
    ASSERT_TRUE(alpha.LoadSkin(RECT{0, 0, 240, 320}, false, false, false, false));
    EXPECT_EQ(static_cast<CSkinDrawObject*>(alpha.Object(0))->Opacity(), c.opacity) << c.line;
  }
}

TEST_F(SkinDraw, BarsGrowWithTheirValueInTheirDirections) {
  const std::string gauge = " VARIABLEMAX-100 VARIABLEMIN-0 VARIABLE-50";
  // The value 50 on 0 to 100 fills half of the 40-pixel box, 20 pixels. UP keeps the bottom edge
  // at 50 and starts at 30; UPDOWN reaches 10 pixels each way from the centre at 30, so 20 to 40.
  struct Case {
    const char* name;
    std::string options;
    RECT expected;
  } cases[] = {
      {"plain rectangle", "RECT BRUSHCOLOR-0-0-255", {10, 10, 50, 50}},
      {"up by default", "RECT BRUSHCOLOR-0-0-255" + gauge, {10, 30, 50, 50}},
      {"up only", "RECT BRUSHCOLOR-0-0-255 VARIABLEDIRECTION-UP" + gauge, {10, 30, 50, 50}},
      {"down", "RECT BRUSHCOLOR-0-0-255 VARIABLEDIRECTION-DOWN" + gauge, {10, 10, 50, 30}},
      {"up and down around the centre", "RECT BRUSHCOLOR-0-0-255 VARIABLEDIRECTION-UPDOWN" + gauge,
       {10, 20, 50, 40}},
      {"right", "RECT BRUSHCOLOR-0-0-255 VARIABLEDIRECTION-RIGHT" + gauge, {10, 10, 30, 50}},
      {"left", "RECT BRUSHCOLOR-0-0-255 VARIABLEDIRECTION-LEFT" + gauge, {30, 10, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint(c.options, "10,10,40,40");
    drawtest::Ink ink = InkOf(kBlue);
    EXPECT_EQ(Box(ink.box), Box(c.expected));
    // The box alone would also fit a hollow shape; a count equal to the area shows a solid fill.
    EXPECT_EQ(ink.count, (c.expected.right - c.expected.left) * (c.expected.bottom - c.expected.top));
  }
}

TEST_F(SkinDraw, OutlinesLinesAndTranslucentFills) {
  // A line without values: the box diagonal.
  Paint("LINE PENCOLOR-255-0-0", "10,10,40,40");
  EXPECT_EQ(m_Dib->At(30, 30), kRed);
  EXPECT_EQ(m_Dib->At(10, 49), kWhite);
  // A line without a pen colour draws nothing.
  Paint("LINE", "10,10,40,40");
  EXPECT_EQ(InkOf(kWhite).count, 100 * 100);
  // An outline with no fill.
  Paint("RECT PENCOLOR-255-0-0", "10,10,40,40");
  EXPECT_EQ(m_Dib->At(10, 30), kRed);
  // The outline's right side lies on x = 50, one pixel beyond the last column a brush fills in the
  // same box.
  EXPECT_EQ(m_Dib->At(50, 30), kRed);
  EXPECT_EQ(m_Dib->At(30, 30), kWhite);
  // Half opacity mixes black into white halfway.
  Paint("RECT BRUSHCOLOR-0-0-0 ALPHA-50", "10,10,40,40");
  uint32_t mixed = m_Dib->At(30, 30);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 128, 2);
  EXPECT_EQ(m_Dib->At(5, 5), kWhite);
  // A translucent ellipse tints its whole box, and its pen draws only the ellipse's outline.
  Paint("CIRCLE BRUSHCOLOR-0-0-0 ALPHA-50 PENCOLOR-255-0-0", "10,10,40,40");
  // This point is in the box's corner, about 27 pixels from the centre of an ellipse of radius 20,
  // so only a tint of the whole box reaches it.
  EXPECT_NEAR(static_cast<int>(m_Dib->At(11, 11) & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>(m_Dib->At(30, 30) & 0xFF), 128, 2);
  EXPECT_EQ(m_Dib->At(30, 10), kRed);
  // An opaque ellipse is filled inside only.
  Paint("CIRCLE BRUSHCOLOR-0-0-255 PENCOLOR-255-0-0", "10,10,40,40");
  EXPECT_EQ(m_Dib->At(30, 30), kBlue);
  EXPECT_EQ(m_Dib->At(11, 11), kWhite);
  // An ellipse without a pen draws nothing, even with a brush.
  Paint("CIRCLE BRUSHCOLOR-0-0-255", "10,10,40,40");
  EXPECT_EQ(InkOf(kWhite).count, 100 * 100);
}

TEST_F(SkinDraw, NeedlesTurnWithTheirValue) {
  // On a needle VARIABLEDIRECTION carries the value and not a direction word. Halfway between
  // rotations 0 and 180 is 90 degrees, clockwise from up, so right. Without rotation limits the
  // scale is a full turn, and 25 of 100 gives the same 90 degrees. The needle starts at the
  // geometry's x and y, and each tip lies 19 pixels from there, just inside the length of 20.
  struct Case {
    const char* name;
    std::string options;
    POINT tip;
  } cases[] = {
      {"minimum points up", "ROTATIONMIN-0 ROTATIONMAX-180 VARIABLEDIRECTION-0", {50, 31}},
      {"middle points right", "ROTATIONMIN-0 ROTATIONMAX-180 VARIABLEDIRECTION-50", {69, 50}},
      {"maximum points down", "ROTATIONMIN-0 ROTATIONMAX-180 VARIABLEDIRECTION-100", {50, 69}},
      {"a quarter of a full turn points right", "VARIABLEDIRECTION-25", {69, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint("LINE PENCOLOR-255-0-0 LENGTH-20 VARIABLEMAX-100 VARIABLEMIN-0 " + c.options,
          "50,50,10,10");
    EXPECT_EQ(m_Dib->At(c.tip.x, c.tip.y), kRed);
    drawtest::Ink ink = InkOf(kRed);
    // A segment of about 20 pixels from the centre, nothing on the far side.
    EXPECT_GE(ink.count, 18);
    // A needle drawn through to the far side would have about 40 pixels.
    EXPECT_LE(ink.count, 24);
  }
}
