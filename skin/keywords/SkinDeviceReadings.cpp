// The device readings of the keywords, asked without forcing a fresh battery reading: a skin
// repaints often and must not wake the battery driver each time.
#include "skin/keywords/SkinDeviceReadings.h"

#include "core/base/ProgramEnvironment.h"
#include "platform/locale/locale.h"
#include "platform/power/power.h"

namespace {

// The battery level the system reports when it does not know it.
constexpr BYTE kUnknownLevel = 255;

bool ReadStatus(SYSTEM_POWER_STATUS_EX2& status) {
  status = SYSTEM_POWER_STATUS_EX2{};
  return GetSystemPowerStatusEx2(&status, sizeof status, FALSE) != 0;
}

}  // namespace

bool ReadSkinBatteryTemperature(double& celsius) {
  SYSTEM_POWER_STATUS_EX2 status;
  if (!ReadStatus(status) || status.BatteryTemperature == 0) return false;
  celsius = static_cast<double>(status.BatteryTemperature) * 0.1;
  return true;
}

bool ReadSkinBatteryLevel(int& percent) {
  SYSTEM_POWER_STATUS_EX2 status;
  if (!ReadStatus(status) || status.BatteryLifePercent == kUnknownLevel) return false;
  percent = status.BatteryLifePercent;
  return true;
}

LCID GetSkinDateLocale() { return GetLanguageId() != 0 ? GetLanguageId() : GetUserDefaultLCID(); }
