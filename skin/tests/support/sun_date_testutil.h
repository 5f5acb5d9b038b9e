// The far-west place of the sun-date screen tests of the console and of the home-screen item:
// Anchorage, where at 19:30 on the place's clock the UTC date is already the next day, and its
// sunrise and sunset of a date as a skin shows them, so both tests expect the same texts.
#pragma once

#include <string>

#include "core/astronomy/DayOrNight.h"
#include "platform/base/types.h"
#include "skin/keywords/SkinTimeText.h"

namespace sundatetest {

constexpr double kLatitude = 61.22;
constexpr double kLongitudeWest = 149.90;
constexpr float kOffsetHours = -8.0f;

// The sunrise (or sunset) of the place's date as the skin shows it: in the place's time.
inline std::u16string SunText(const SYSTEMTIME& placeDate, bool sunrise) {
  SYSTEMTIME rise{}, set{}, noon{};
  CalculateLocalSunTimes(kLatitude, kLongitudeWest, (int)(kOffsetHours * 60.0f), placeDate, &rise,
                         &set, &noon);
  WCHAR text[64];
  FormatSkinRelativeDate(sunrise ? &rise : &set, text, 64, 0);
  return text;
}

}  // namespace sundatetest
