// The device's power: the system power state, the idle timer and the battery and AC status,
// with the handheld's names and flag values.
//
// Linux has no system power state a program may switch, so the layer keeps a model of it in the
// device settings (HKEY_LOCAL_MACHINE "Platform" "PowerState", the POWER_STATE_ flags; missing
// means ON): tests and users set it with nvdevice to play a device woken into another state, and
// SetSystemPowerState changes it. The power source comes from the setting "Power": "AC"
// (default) or "Battery" as given, or "host" for the host's own /sys/class/power_supply.
#pragma once

#include "platform/base/types.h"

#define POWER_STATE_ON 0x00010000
#define POWER_STATE_OFF 0x00020000
#define POWER_STATE_CRITICAL 0x00040000
#define POWER_STATE_BOOT 0x00080000
#define POWER_STATE_IDLE 0x00100000
#define POWER_STATE_SUSPEND 0x00200000
#define POWER_STATE_RESET 0x00800000

#define POWER_FORCE 0x00001000

// Writes the state's name (at most Length characters with the terminator) and its flags.
// Returns ERROR_SUCCESS, or ERROR_INVALID_PARAMETER without a flags pointer.
DWORD GetSystemPowerState(LPWSTR pBuffer, DWORD Length, PDWORD pFlags);
// Sets the model's state to the flags given (the name, when given, is ignored: the flags say
// everything the suite uses). ERROR_INVALID_PARAMETER for flags that name no state.
DWORD SetSystemPowerState(LPCWSTR psState, DWORD StateFlags, DWORD Options);
// Tells the device that the user (or a program) is active, so that it does not suspend now.
void SystemIdleTimerReset();

#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_BACKUP_POWER 0x02
#define AC_LINE_UNKNOWN 0xFF

#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
#define BATTERY_FLAG_UNKNOWN 0xFF
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFF

typedef struct _SYSTEM_POWER_STATUS_EX {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
} SYSTEM_POWER_STATUS_EX, *PSYSTEM_POWER_STATUS_EX;

typedef struct _SYSTEM_POWER_STATUS_EX2 {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
  DWORD BatteryVoltage;
  DWORD BatteryCurrent;
  DWORD BatteryAverageCurrent;
  DWORD BatteryAverageInterval;
  DWORD BatterymAHourConsumed;
  DWORD BatteryTemperature;
  DWORD BackupBatteryVoltage;
  BYTE BatteryChemistry;
} SYSTEM_POWER_STATUS_EX2, *PSYSTEM_POWER_STATUS_EX2;

// TRUE when the status was read.
BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pStatus, BOOL fUpdate);
// The number of bytes filled (at most dwLen); 0 when nothing could be read.
DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 pSystemPowerStatusEx2, DWORD dwLen, BOOL fUpdate);

namespace nvk {
// How often this program has reset the idle timer, for tests that check a keep-alive.
long IdleTimerResetCount();
}  // namespace nvk
