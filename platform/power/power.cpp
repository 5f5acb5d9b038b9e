// The power model behind power.h: the system power state and the power source are device
// settings in the registry (so every program of the device, nvdevice and the tests see one
// state), and "host" reads the host's power supplies from sysfs.
#include "platform/power/power.h"

#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// Answers questions about power state and battery from settings that are read afresh on every
// call, so a change made by another program shows at the next one. GetSystemPowerState and
// SetSystemPowerState meet in one registry value of flags. Both status functions let FillStatus
// build the larger structure and copy out as much as the caller's holds. The count of idle resets
// is the only changing state kept in the process.
const char16_t kPlatformKey[] = u"Platform";
const char16_t kStateValue[] = u"PowerState";
const char16_t kSourceValue[] = u"Power";

std::atomic<long> g_idleResets{0};

// Doubles as the mask for writing: POWER_FORCE is not among these bits, so it is never stored and
// does not count as a state on its own.
const DWORD kKnownStates = POWER_STATE_ON | POWER_STATE_OFF | POWER_STATE_CRITICAL | POWER_STATE_BOOT |
                           POWER_STATE_IDLE | POWER_STATE_SUSPEND | POWER_STATE_RESET;

DWORD ReadStateFlags() {
  HKEY key = nullptr;
  DWORD flags = POWER_STATE_ON;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return flags;
  DWORD type = 0, value = 0, size = sizeof value;
  // A value of another type, or one without a known state bit, is ignored and the state stays ON.
  if (RegQueryValueExW(key, kStateValue, nullptr, &type, (LPBYTE)&value, &size) == ERROR_SUCCESS &&
      type == REG_DWORD && (value & kKnownStates) != 0)
    flags = value;
  RegCloseKey(key);
  return flags;
}

std::u16string StateName(DWORD flags) {
  // The first match wins when several bits are set: ON with IDLE (0x00110000) is named "on".
  if (flags & POWER_STATE_ON) return u"on";
  if (flags & POWER_STATE_IDLE) return u"unattended";
  if (flags & POWER_STATE_SUSPEND) return u"suspend";
  if (flags & POWER_STATE_OFF) return u"off";
  if (flags & POWER_STATE_CRITICAL) return u"critical";
  if (flags & POWER_STATE_BOOT) return u"boot";
  if (flags & POWER_STATE_RESET) return u"reset";
  return u"";
}

std::string ReadSourceSetting() {
  HKEY key = nullptr;
  std::string text = "AC";
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return text;
  WCHAR buffer[32] = {};
  // One character is held back from the size, so the zeroed buffer keeps its terminator even if
  // the stored text has none.
  DWORD type = 0, size = sizeof buffer - sizeof(WCHAR);
  if (RegQueryValueExW(key, kSourceValue, nullptr, &type, (LPBYTE)buffer, &size) == ERROR_SUCCESS && type == REG_SZ)
    text = nvtext::ToUtf8(buffer);
  RegCloseKey(key);
  return text;
}

// A file that cannot be opened gives an empty line, which callers treat as an absent attribute.
// The line end is dropped, so values compare directly with words such as "1".
std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

struct HostPower {
  bool known = false;
  bool mains = false;
  // Stays -1 until a battery's charge has been read.
  int percent = -1;
  bool charging = false;
};

// The host's supplies: any mains supply online means external power; the first battery gives
// the charge.
HostPower ReadHostPower() {
  HostPower power;
  const std::string base = "/sys/class/power_supply";
  DIR* dir = opendir(base.c_str());
  if (!dir) return power;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string supply = base + "/" + entry->d_name;
    const std::string type = ReadLine(supply + "/type");
    if (type == "Mains" || type == "USB") {
      power.known = true;
      if (ReadLine(supply + "/online") == "1") power.mains = true;
    } else if (type == "Battery" && power.percent < 0) {
      power.known = true;
      std::string capacity = ReadLine(supply + "/capacity");
      // A battery without a capacity leaves percent at -1, so the next battery gets its turn.
      if (!capacity.empty()) power.percent = atoi(capacity.c_str());
      power.charging = ReadLine(supply + "/status") == "Charging";
    }
  }
  closedir(dir);
  return power;
}

void FillStatus(SYSTEM_POWER_STATUS_EX2* status) {
  // Fields not set below, such as voltage and temperature, are reported as 0.
  memset(status, 0, sizeof *status);
  status->BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
  status->BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  status->BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  const std::string source = ReadSourceSetting();
  if (strcasecmp(source.c_str(), "host") == 0) {
    HostPower host = ReadHostPower();
    if (!host.known) {
      // A host without supplies (a desktop or a server) runs on mains.
      status->ACLineStatus = AC_LINE_ONLINE;
      status->BatteryFlag = BATTERY_FLAG_NO_BATTERY;
      status->BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
      return;
    }
    status->ACLineStatus = host.mains ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
    // Supplies exist but none gave a charge, for example a lone mains adapter.
    if (host.percent < 0) {
      status->BatteryFlag = BATTERY_FLAG_NO_BATTERY;
      status->BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
      return;
    }
    // The cap keeps the charge within a percentage, clear of 0xFF, which means unknown.
    status->BatteryLifePercent = (BYTE)(host.percent > 100 ? 100 : host.percent);
    // 33 percent is high, 32 is low and 9 is critical.
    status->BatteryFlag = host.percent >= 33 ? BATTERY_FLAG_HIGH : host.percent >= 10 ? BATTERY_FLAG_LOW
                                                                                      : BATTERY_FLAG_CRITICAL;
    // Charging is added to the level: at 50 percent the flag becomes 0x01 | 0x08 = 0x09.
    if (host.charging) status->BatteryFlag |= BATTERY_FLAG_CHARGING;
    return;
  }
  // Any text other than "host" and "Battery" counts as AC. The charge is full in both cases; only
  // the line status differs.
  const bool battery = strcasecmp(source.c_str(), "Battery") == 0;
  status->ACLineStatus = battery ? AC_LINE_OFFLINE : AC_LINE_ONLINE;
  status->BatteryFlag = BATTERY_FLAG_HIGH;
  status->BatteryLifePercent = 100;
}

}  // namespace

DWORD GetSystemPowerState(LPWSTR pBuffer, DWORD Length, PDWORD pFlags) {
  if (!pFlags) return ERROR_INVALID_PARAMETER;
  const DWORD flags = ReadStateFlags();
  *pFlags = flags;
  if (pBuffer && Length > 0) {
    std::u16string name = StateName(flags);
    // A long name is cut to leave room for the terminator: with Length 3, "suspend" becomes "su".
    if (name.size() >= Length) name.resize(Length - 1);
    memcpy(pBuffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  }
  return ERROR_SUCCESS;
}

DWORD SetSystemPowerState(LPCWSTR, DWORD StateFlags, DWORD) {
  if ((StateFlags & kKnownStates) == 0) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  // Creates the key when it is missing, so the first change works on a device without settings.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return ERROR_ACCESS_DENIED;
  DWORD value = StateFlags & kKnownStates;
  LONG rc = RegSetValueExW(key, kStateValue, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? (DWORD)ERROR_SUCCESS : (DWORD)ERROR_ACCESS_DENIED;
}

void SystemIdleTimerReset() { g_idleResets.fetch_add(1); }

BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pStatus, BOOL) {
  if (!pStatus) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SYSTEM_POWER_STATUS_EX2 full;
  FillStatus(&full);
  // The smaller structure has the same fields in the same order as the start of the larger one, so
  // copying its size fills it exactly. A field added to either must keep that match.
  memcpy(pStatus, &full, sizeof *pStatus);
  return TRUE;
}

DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 pSystemPowerStatusEx2, DWORD dwLen, BOOL) {
  if (!pSystemPowerStatusEx2 || dwLen == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEM_POWER_STATUS_EX2 full;
  FillStatus(&full);
  // A shorter buffer gets only the leading bytes; in a longer one the bytes past the structure
  // stay untouched.
  const DWORD length = dwLen < sizeof full ? dwLen : (DWORD)sizeof full;
  memcpy(pSystemPowerStatusEx2, &full, length);
  return length;
}

namespace nvk {
long IdleTimerResetCount() { return g_idleResets.load(); }
}  // namespace nvk
