// A skin's sun texts far from UTC, near the equinox, when days lengthen by minutes a day: the
// sunrise and sunset shown are those of the place's own date, whether the record is an hour (a
// UTC time), a whole day (the place's date) or missing (now, a UTC time).
#include <gtest/gtest.h>

#include <string>

#include "core/astronomy/DayOrNight.h"
#include "skin/keywords/SkinText.h"
#include "skin/keywords/SkinTimeText.h"
#include "skin/tests/keywords/keyword_fixture.h"

namespace {

using kwtest::Time;

struct Place {
  const char* name;
  double latitude, longitudeWest;
  float offsetHours;
};

// Magadan lives 11 hours ahead of UTC, Anchorage (kept at UTC-8 here) 8 hours behind.
const Place kMagadan{"Magadan", 59.56, -150.80, 11.0f};
const Place kAnchorage{"Anchorage", 61.22, 149.90, -8.0f};

class SunDateKeywords : public kwtest::KeywordTest {
 protected:
  void Use(const Place& place) {
    m_Location.m_Latitude = place.latitude;
    m_Location.m_Longitude = place.longitudeWest;
    m_Location.m_Timezone = place.offsetHours;
    m_Location.m_TimeZoneID = -1;
  }
  std::u16string Eval(const std::u16string& text, CWeatherRecord* record) {
    SharedString result;
    EvaluateSkinText(m_Object, result, text.c_str(), &m_Location, record, true, false);
    return envtest::PlainSpaces(result.GetText());
  }
  // "sunrise|sunset" of the place's date as the skin shows them.
  static std::u16string Expected(const Place& place, const SYSTEMTIME& placeDate) {
    SYSTEMTIME rise{}, set{}, noon{};
    CalculateLocalSunTimes(place.latitude, place.longitudeWest, (int)(place.offsetHours * 60.0f),
                           placeDate, &rise, &set, &noon);
    WCHAR riseText[64], setText[64];
    FormatSkinRelativeDate(&rise, riseText, 64, 0);
    FormatSkinRelativeDate(&set, setText, 64, 0);
    return envtest::PlainSpaces(std::u16string(riseText) + u"|" + setText);
  }
};

TEST_F(SunDateKeywords, TheSunTextsAreThoseOfThePlacesOwnDate) {
  struct Case {
    const char* what;
    const Place& place;
    SYSTEMTIME clock;       // UTC
    SYSTEMTIME recordTime;  // all zero: no record
    bool timeOfDay;
    SYSTEMTIME placeDate;
    SYSTEMTIME otherDate;  // the UTC date, a day away
  } cases[] = {
      // 07:00 on 21 March in Magadan is 20:00 UTC on the 20th.
      {"Magadan, an hour", kMagadan, Time(2027, 3, 20, 20, 0), Time(2027, 3, 20, 20, 0), true,
       Time(2027, 3, 21), Time(2027, 3, 20)},
      {"Magadan, now", kMagadan, Time(2027, 3, 20, 20, 0), SYSTEMTIME{}, false, Time(2027, 3, 21),
       Time(2027, 3, 20)},
      // 19:30 on 20 March in Anchorage is 03:30 UTC on the 21st.
      {"Anchorage, an hour", kAnchorage, Time(2027, 3, 21, 3, 30), Time(2027, 3, 21, 3, 30), true,
       Time(2027, 3, 20), Time(2027, 3, 21)},
      {"Anchorage, now", kAnchorage, Time(2027, 3, 21, 3, 30), SYSTEMTIME{}, false,
       Time(2027, 3, 20), Time(2027, 3, 21)},
      // A whole day's record holds the place's date already.
      {"Anchorage, a day", kAnchorage, Time(2027, 3, 21, 3, 30), Time(2027, 3, 20), false,
       Time(2027, 3, 20), Time(2027, 3, 21)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    envtest::SetClockUtc(c.clock);
    Use(c.place);
    CWeatherRecord record;
    if (c.recordTime.wYear != 0) SetRecord(record, c.recordTime, c.timeOfDay);
    CWeatherRecord* shown = c.recordTime.wYear != 0 ? &record : nullptr;
    const std::u16string expected = Expected(c.place, c.placeDate);
    ASSERT_NE(expected, Expected(c.place, c.otherDate));
    EXPECT_EQ(Eval(u"#SUNRISE#|#SUNSET#", shown), expected);
  }
}

}  // namespace
