// The pages a skin view shows instead of a skin: when it has no skin (or the skin does not
// load), and when its location has no weather data yet.
#pragma once

#include <string>

#include "skin/paint/DisplayCustomView.h"

void PaintNoSkinPage(CSkinLayout* layout, const SkinPaintRequest& request);
void PaintNoDataPage(CSkinLayout* layout, const SkinPaintRequest& request);

// Why the location holds no weather, as the no-data page tells it: the latest of its last
// download's failure and the clearing of its weather, at the location's own time; empty when
// neither was recorded. Call with the location list locked.
[[nodiscard]] std::u16string NoWeatherDataReason(CWeatherForecast* location);

// The time text put into the "next update" sentence: the sentence's one "%s" is replaced by the
// time, once, so a sentence with other per-cent signs stays as written.
[[nodiscard]] std::u16string FillNextUpdateSentence(const std::u16string& sentence,
                                                    const std::u16string& time);
