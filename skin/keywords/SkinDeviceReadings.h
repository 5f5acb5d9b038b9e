// What the keywords read of the device itself: the battery, and the locale that date and time
// texts are written in.
#pragma once

#include "platform/base/types.h"
#include "platform/locale/locale.h"

// The battery temperature in degrees Celsius; false when the reading fails or is 0.
[[nodiscard]] bool ReadSkinBatteryTemperature(double& celsius);
// The battery level in percent; false when the reading fails or is unknown (255).
[[nodiscard]] bool ReadSkinBatteryLevel(int& percent);

// The configured language id, or the user's default locale before one is configured.
[[nodiscard]] LCID GetSkinDateLocale();
