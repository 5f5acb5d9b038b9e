// The weather icon code rules (reduction, day and night forms, file names, condition texts) and
// the wind arrow's picture and turn: tables of the cases the views depend on.
#include <gtest/gtest.h>

#include <string>

#include "core/icons/IconCodes.h"
#include "core/icons/WindArrow.h"

// Pins down the icon rules as tables of inputs and expected results, calling the functions
// directly with no icon set or device behind them. A code is first reduced to the picture for day
// or night; the file name tests show the same reduction at work inside the path, with a capacity
// that must never be overrun. Codes outside the known range pass through, as 99 and -7 do, but -1
// becomes 0. The wind arrow tests cover its turn and its choice of picture separately.
TEST(IconCodes, SimplifiedCodeByDayAndNight) {
  struct Case {
    int code;
    bool day;
    int simple;
  } cases[] = {
      {44, true, 30},  {44, false, 29}, {24, false, 23}, {24, true, 23}, {-1, true, 0},
      {2, true, 1},    {17, true, 3},   {17, false, 3},  {33, true, 32}, {33, false, 31},
      {34, false, 33}, {36, false, 31}, {36, true, 36},  {38, false, 37}, {39, false, 45},
      {39, true, 39},  {45, true, 11},  {47, true, 3},   {47, false, 47}, {22, false, 29},
      {22, true, 22},  {28, false, 27}, {27, true, 28},  {32, false, 31}, {31, true, 32},
      {40, true, 12},  {48, false, 12}, {41, true, 16},  {42, false, 16}, {18, true, 6},
      {99, true, 99},  {-7, false, -7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SimplifyIconCode(c.code, c.day), c.simple) << c.code << (c.day ? " day" : " night");
  }
}

TEST(IconCodes, DayAndNightConditionTexts) {
  // Each row is a code, its day form and its night form. Either member of a pair leads to the same
  // two results: 11 and 24 both give 24 by day and 11 by night. Codes without a pair, such as 5,
  // come back unchanged.
  const int pairs[][3] = {{11, 24, 11}, {24, 24, 11}, {22, 22, 23}, {23, 22, 23},
                          {44, 44, 46}, {46, 44, 46}, {5, 5, 5},    {0, 0, 0}};
  for (const auto& p : pairs) {
    EXPECT_EQ(GetDayNightConditionCode(p[0], true), p[1]) << p[0];
    EXPECT_EQ(GetDayNightConditionCode(p[0], false), p[2]) << p[0];
  }
}

TEST(IconCodes, FileNamesAreBoundedForAnyCode) {
  WCHAR path[1024] = u"untouched";
  // The code is reduced before the name is built, so 33 by day becomes 32.PNG.
  EXPECT_EQ(std::u16string(GetIconFileName(u"\\icons", 3, 33, true, path, 1024)), u"\\icons\\32.PNG");
  EXPECT_EQ(std::u16string(GetIconFileName(u"\\icons", 3, 29, true, path, 1024)), u"\\icons\\30.PNG");
  EXPECT_EQ(std::u16string(GetIconFileName(u"\\icons", 1, 12, false, path, 1024)), u"\\icons\\12.BMP");
  EXPECT_EQ(std::u16string(GetIconFileName(u"\\icons", 7, 12, false, path, 1024)), u"\\icons\\12.TGA");

  // A folder of 1016 characters does not fit with a capacity of 1024: nothing is written.
  std::u16string folder(1016, u'a');
  WCHAR big[1024] = u"untouched";
  EXPECT_EQ(std::u16string(GetIconFileName(folder.c_str(), 3, 12, true, big, 1024)), u"untouched");
  // Nor does a long code that would run past the end, however short the folder looks.
  std::u16string nearly(1010, u'b');
  // The lowest int prints as 11 characters, so 1010 + 1 + 11 + 4 is already 1026 without the
  // terminator.
  EXPECT_EQ(std::u16string(GetIconFileName(nearly.c_str(), 3, -2147483647 - 1, true, big, 1024)),
            u"untouched");
  WCHAR tiny[12] = u"untouched";
  EXPECT_EQ(std::u16string(GetIconFileName(u"\\a", 3, 2147483647, true, tiny, 12)), u"untouched");
  EXPECT_EQ(std::u16string(GetIconFileName(u"\\a", 3, 5, true, tiny, 12)), u"\\a\\5.PNG");
}

TEST(WindArrowRules, TurnAndPictureByDirectionAndStrength) {
  EXPECT_EQ(WindArrowSteps(0, false), 0);
  // A full turn has 60 steps for 16 directions: 4 * 60 / 16 = 15, and 15 gives 56.25, cut to 56.
  // Passing true adds half a turn, so 15 becomes 45 and direction 8 wraps from 60 to 0.
  EXPECT_EQ(WindArrowSteps(4, false), 15);
  EXPECT_EQ(WindArrowSteps(4, true), 45);
  EXPECT_EQ(WindArrowSteps(8, true), 0);
  EXPECT_EQ(WindArrowSteps(15, false), 56);

  struct Case {
    double mph;
    const char16_t* name;
    int id;
  } cases[] = {{12.6, u"wind_arrow_1", 117}, {12.7, u"wind_arrow_2", 118},
               {20.0, u"wind_arrow_2", 118}, {32.71, u"wind_arrow_3", 119},
               {40.0, u"wind_arrow_3", 119}};
  for (const Case& c : cases) {
    // Cleared for each case, so an id left from the previous one cannot satisfy the check.
    int id = 0;
    EXPECT_EQ(std::u16string(WindArrowPicture(c.mph, 12.7f, 32.7f, &id)), c.name) << c.mph;
    EXPECT_EQ(id, c.id) << c.mph;
  }
}
