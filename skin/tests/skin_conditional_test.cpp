// The conditional object: how its command and bodies are read from the file, which body a
// condition chooses when painted, which objects answer for taps afterwards, and the words of
// the condition evaluator with the odd readings skins rely on.
#include <gtest/gtest.h>

#include <string>

#include "core/drawing/TouchTarget.h"
#include "skin/conditions/SkinConditionEvaluator.h"
#include "skin/objects/SkinConditionalObject.h"
#include "skin/objects/SkinDrawObject.h"
#include "skin/objects/SkinTextObject.h"
#include "skin/paint/DisplayCustomView.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

// The tests drive the conditional object in two ways. Load and Paint take a skin through the file
// reader and the painter, and the result is read from pixels, bodies and indexes; Evaluate hands a
// condition text straight to the evaluator with inputs built from the same location. Both need a
// layout loaded first. SetUp fixes the clock, screen density and place, and tests that need others
// change them before they evaluate.
const SYSTEMTIME kNow = timetest::Time(2026, 6, 15, 10, 0);  // a Monday, 10:00 UTC

// Gives a filled 20 by 20 square at the top edge; the blank line at the end closes the object so
// that more text can follow. Squares placed 30 apart do not touch: x 0 covers 0..19 and x 30
// covers 30..49, so one pixel tells which was painted.
std::string Bar(const std::string& colour, int x) {
  return ";DRAW\nRECT BRUSHCOLOR-" + colour + "\n" + std::to_string(x) + ",0,20,20\n\n";
}

class SkinConditional : public testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    skintest::FixClock(kNow);
    m_Location = skintest::MakeLocation(u"PTLIS", u"Lisbon", kNow, 3, 24);
    m_Location->m_Latitude = 38.7;
    // Longitudes count west as positive: Lisbon is 9.1 here, and places in the east, such as
    // Sydney, are negative.
    m_Location->m_Longitude = 9.1;
  }

  // Each call replaces the layout, so object pointers taken from an earlier load must not be used
  // afterwards. The size is the area the skin is loaded for, which the LANDSCAPE word follows.
  bool Load(const std::string& skin, int width = 240, int height = 320) {
    skintest::WriteSkin("if.nvc", skin);
    m_Layout = std::make_unique<CSkinLayout>();
    return skintest::SetFile(*m_Layout, "if.nvc") &&
           m_Layout->LoadSkin(RECT{0, 0, width, height}, false, false, false, false);
  }

  void Paint() {
    // A new white bitmap for each paint, so a white pixel means that nothing was drawn there this
    // time.
    m_Dib = std::make_unique<drawtest::Dib>(240, 100, RGB(255, 255, 255));
    SkinPaintRequest request;
    request.dc = m_Dib->dc();
    request.rect = RECT{0, 0, 240, 100};
    request.location = m_Location.get();
    request.targets = &m_Targets;
    DisplayCustomView(m_Layout.get(), request);
  }

  CSkinConditionalObject* Conditional(int index = 0) const {
    CSkinObject* object = m_Layout->Object(index);
    if (!object || object->TypeId() != SkinObjectType::Conditional)
      return nullptr;
    return static_cast<CSkinConditionalObject*>(object);
  }

  // The condition comes from the argument, not from the loaded skin, which only supplies the
  // object. The times and the portrait paintRect stay the same for every call, so a test that
  // varies the clock or the loaded size shows that the evaluator takes those from elsewhere.
  bool Evaluate(const std::u16string& condition) {
    SkinConditionInputs inputs;
    inputs.object = Conditional();
    inputs.location = m_Location.get();
    inputs.record = m_Location->GetCurrentConditions();
    inputs.utcNow = kNow;
    inputs.localNow = kNow;
    inputs.paintRect = RECT{0, 0, 240, 320};
    return CSkinConditionEvaluator(inputs).Evaluate(condition);
  }

  std::unique_ptr<CWeatherForecast> m_Location;
  std::unique_ptr<CSkinLayout> m_Layout;
  std::unique_ptr<drawtest::Dib> m_Dib;
  CTouchTargetList m_Targets;
};

}  // namespace

TEST_F(SkinConditional, TheOneLineFormTakesOneObjectAndTheBlockFormUpToItsEnd) {
  ASSERT_TRUE(Load(";IF-ALERT\n" + Bar("255-0-0", 0) + Bar("0-0-255", 30)));
  ASSERT_GE(m_Layout->ObjectCount(), 2);
  CSkinConditionalObject* one = Conditional();
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one->IsSingleObjectBody());
  EXPECT_EQ(*one->Condition(), u"ALERT");
  ASSERT_NE(one->TrueBody(), nullptr);
  EXPECT_EQ(one->TrueBody()->ObjectCount(), 1);
  EXPECT_EQ(one->ElseBody(), nullptr);
  EXPECT_EQ(m_Layout->Object(1)->TypeId(), SkinObjectType::Draw);
  EXPECT_EQ(static_cast<CSkinDrawObject*>(m_Layout->Object(1))->BrushColour(), RGB(0, 0, 255));
  // The count may include empty slots, hence the lower bound above and the check that nothing but
  // nulls follows.
  for (int i = 2; i < m_Layout->ObjectCount(); ++i)
    EXPECT_EQ(m_Layout->Object(i), nullptr);

  // "NOT-" and "-BEGIN" are taken off the command and kept as flags, leaving "RAIN" as the
  // condition. Red and green go to the true body, blue to the else body and black to the layout.
  ASSERT_TRUE(Load(";IF-NOT-RAIN-BEGIN\n" + Bar("255-0-0", 0) + Bar("0-255-0", 30) + ";ELSE\n" +
                   Bar("0-0-255", 60) + ";END\n\n" + Bar("0-0-0", 90)));
  CSkinConditionalObject* block = Conditional();
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(block->IsSingleObjectBody());
  EXPECT_TRUE(block->IsNegated());
  EXPECT_EQ(*block->Condition(), u"RAIN");
  ASSERT_NE(block->TrueBody(), nullptr);
  EXPECT_EQ(block->TrueBody()->ObjectCount(), 2);
  ASSERT_NE(block->ElseBody(), nullptr);
  EXPECT_EQ(block->ElseBody()->ObjectCount(), 1);
  // The object after ";END" belongs to the file's own layout again.
  ASSERT_GE(m_Layout->ObjectCount(), 2);
  EXPECT_EQ(m_Layout->Object(1)->TypeId(), SkinObjectType::Draw);
  EXPECT_EQ(static_cast<CSkinDrawObject*>(m_Layout->Object(1))->BrushColour(), RGB(0, 0, 0));
  for (int i = 2; i < m_Layout->ObjectCount(); ++i)
    EXPECT_EQ(m_Layout->Object(i), nullptr);
}

TEST_F(SkinConditional, PaintingChoosesTheBodyAndTapsFollowTheChoice) {
  std::string skin = ";IF-TEMP > 20-BEGIN\n" + Bar("255-0-0", 0) + ";ELSE\n" + Bar("0-0-255", 30) +
                     ";END\n";
  struct Case {
    const char* name;
    double temperature;
    uint32_t left, right;
  } cases[] = {
      {"21 is not more than one above 20", 21.0, 0xFFFFFF, 0x0000FF},
      {"21.5 is", 21.5, 0xFF0000, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    skintest::SetCurrent(*m_Location, kNow, c.temperature);
    ASSERT_TRUE(Load(skin));
    Paint();
    EXPECT_EQ(m_Dib->At(10, 10), c.left);
    EXPECT_EQ(m_Dib->At(40, 10), c.right);
    CSkinConditionalObject* object = Conditional();
    ASSERT_NE(object, nullptr);
    // Read after Paint, since painting makes the choice. Only the chosen body's objects answer to
    // their index, while the conditional answers to its own either way.
    int trueIndex = object->TrueBody()->Object(0)->GetObjectIndex();
    int elseIndex = object->ElseBody()->Object(0)->GetObjectIndex();
    bool choseTrue = c.left != 0xFFFFFF;
    EXPECT_EQ(object->HasIndex(trueIndex), choseTrue);
    EXPECT_EQ(object->HasIndex(elseIndex), !choseTrue);
    EXPECT_TRUE(object->HasIndex(object->GetObjectIndex()));
  }
}

TEST_F(SkinConditional, NegatedConditionWithoutAKnownWordPaintsTheTrueBody) {
  // RAIN alone evaluates to false, so the negation turns it true. The second skin has no else body
  // and therefore leaves the bitmap white.
  ASSERT_TRUE(Load(";IF-NOT-RAIN-BEGIN\n" + Bar("255-0-0", 0) + ";END\n"));
  Paint();
  EXPECT_EQ(m_Dib->At(10, 10), 0xFF0000u);
  ASSERT_TRUE(Load(";IF-RAIN-BEGIN\n" + Bar("255-0-0", 0) + ";END\n"));
  Paint();
  EXPECT_EQ(m_Dib->At(10, 10), 0xFFFFFFu);
}

TEST_F(SkinConditional, Words) {
  ASSERT_TRUE(Load(";IF-ALERT\n" + Bar("255-0-0", 0)));
  skintest::SetCurrent(*m_Location, kNow, 20.0);
  CWeatherRecord* current = m_Location->GetCurrentConditions();
  ASSERT_NE(current, nullptr);
  // Set by hand after SetCurrent, because the pressure words below need a valid value. Evaluate
  // fetches the current record again, so the change reaches it.
  current->Pressure.Set(1010, 0);
  ASSERT_TRUE(m_Location->SetUserMsg(2, u"Sunny"));
  // The temperature is 20, and "<" needs the same gap of more than one as ">": 21 is only one away
  // and fails, 21.5 passes. ">=" and "=" accept 20 itself. Message texts are compared with their
  // case, and a message that was not set is false. DAY-1 is Monday, counting from Sunday as 0.
  struct Case {
    const char16_t* condition;
    bool expected;
  } cases[] = {
      {u"TEMP >= 20", true},
      {u"TEMP = 20", true},
      {u"TEMP > 20", false},
      {u"TEMP > 18.5", true},
      {u"TEMP < 21", false},
      {u"TEMP < 21.5", true},
      {u"TEMP != 20", false},
      {u"TEMP <> 19", true},
      {u"TEMP>20", false},
      {u"TEMP >", false},
      // The pressure words come first: any valid pressure will do.
      {u"BAROMETER > 1020", true},
      {u"PRESSURE", true},
      {u"USER-2 = Sunny", true},
      {u"USER-2 = sunny", false},
      {u"USER-2 != sunny", true},
      {u"USER-2", true},
      {u"USER-3", false},
      {u"ALERT", false},
      {u"ANY-ALERT", false},
      {u"FORECAST", true},
      {u"HISTORICAL", false},
      {u"WINDGUST", false},
      {u"DATE-2026-6-15", true},
      {u"DATE-2026-6-16", false},
      {u"DATE", false},
      {u"DAY-1", true},
      {u"DAY-0", false},
      {u"TIME-10", true},
      {u"TIME-10:00", true},
      {u"TIME-10-01", false},
      {u"TIME-7", false},
      {u"DAYTIME", true},
      {u"NIGHTTIME", false},
      {u"TWILIGHT", false},
      {u"QVGASP", false},
      {u"QVGA", true},
      {u"VGA", false},
      {u"LANDSCAPE", false},
      {u"RAIN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.condition, c.condition + std::char_traits<char16_t>::length(c.condition)));
    EXPECT_EQ(Evaluate(c.condition), c.expected);
  }
}

TEST_F(SkinConditional, PressureTendencyNeedsPressureData) {
  ASSERT_TRUE(Load(";IF-BP-RI\n" + Bar("255-0-0", 0)));
  // No pressure is set here, unlike in the Words test, so each tendency word has nothing to judge
  // and stays false.
  skintest::SetCurrent(*m_Location, kNow, 20.0);
  EXPECT_FALSE(Evaluate(u"BP-RI"));
  EXPECT_FALSE(Evaluate(u"BP-FA"));
  EXPECT_FALSE(Evaluate(u"BP"));
}

TEST_F(SkinConditional, ScreenWordsFollowTheScreenAndTheLoadedArea) {
  drawtest::SetScreenDpi(192);
  ASSERT_TRUE(Load(";IF-VGA\n" + Bar("255-0-0", 0), 320, 240));
  EXPECT_TRUE(Evaluate(u"VGA"));
  EXPECT_FALSE(Evaluate(u"QVGA"));
  EXPECT_FALSE(Evaluate(u"QVGASP"));
  drawtest::SetScreenDpi(96);
  struct Case {
    int width, height;
    // Being wider than high is not enough: 280 by 240 still counts as portrait.
    bool landscape;
  } cases[] = {{320, 240, true}, {280, 240, false}, {240, 320, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(";IF-LANDSCAPE\n" + Bar("255-0-0", 0), c.width, c.height));
    EXPECT_EQ(Evaluate(u"LANDSCAPE"), c.landscape) << c.width << "x" << c.height;
  }
}

TEST_F(SkinConditional, DayAndNightNeedBothSunEvents) {
  ASSERT_TRUE(Load(";IF-DAYTIME\n" + Bar("255-0-0", 0)));
  struct Case {
    const char* place;
    double latitude, longitude;
    bool day, night;
  } cases[] = {
      {"Lisbon at 11:00", 38.7, 9.1, true, false},
      {"Sydney at 20:00", -33.9, -151.2, false, true},
      {"Tromso under the midnight sun", 69.6, -18.9, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    m_Location->m_Latitude = c.latitude;
    m_Location->m_Longitude = c.longitude;
    EXPECT_EQ(Evaluate(u"DAYTIME"), c.day);
    EXPECT_EQ(Evaluate(u"NIGHTTIME"), c.night);
  }
}

TEST_F(SkinConditional, DayAndNightAreJudgedOnThePlacesOwnDate) {
  ASSERT_TRUE(Load(";IF-DAYTIME\n" + Bar("255-0-0", 0)));
  // Mornings and afternoons whose UTC date is the day before or after the place's: Sydney's sun
  // of the UTC date rose the day before, and moved a further day back it called 08:00 night.
  struct Case {
    const char* place;
    double latitude, longitude;
    float offsetHours;
    SYSTEMTIME utc;
    bool day;
  } cases[] = {
      {"Sydney at 08:00 on the 15th", -33.87, -151.21, 10.0f, timetest::Time(2026, 6, 14, 22, 0),
       true},
      {"Sydney at 18:00 on the 15th", -33.87, -151.21, 10.0f, timetest::Time(2026, 6, 15, 8, 0),
       false},
      {"Honolulu at 16:00 on the 15th", 21.31, 157.86, -10.0f, timetest::Time(2026, 6, 16, 2, 0),
       true},
      {"Honolulu at 22:00 on the 15th", 21.31, 157.86, -10.0f, timetest::Time(2026, 6, 16, 8, 0),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    // Both Sydney rows differ only in this clock, as Evaluate passes the same times for each. With
    // the offset added, 22:00 UTC on the 14th is 08:00 on the 15th there, and 02:00 UTC on the
    // 16th is 16:00 on the 15th in Honolulu.
    skintest::FixClock(c.utc);
    m_Location->m_Latitude = c.latitude;
    m_Location->m_Longitude = c.longitude;
    m_Location->m_Timezone = c.offsetHours;
    m_Location->m_TimeZoneID = -1;
    EXPECT_EQ(Evaluate(u"DAYTIME"), c.day);
    // The opposite can be expected here because both places have a sunrise and a sunset on this
    // date.
    EXPECT_EQ(Evaluate(u"NIGHTTIME"), !c.day);
  }
}
