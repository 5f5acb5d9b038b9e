// nvdevice init: makes the device root with its folders and default Platform settings.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {

namespace {

namespace fs = std::filesystem;

// The host's IANA zone name: TZ when it names a zone, else the system's setting, else UTC.
std::string HostTimeZone() {
  const char* tz = std::getenv("TZ");
  if (tz && *tz) {
    // TZ may start with a colon by POSIX convention: ":Europe/Berlin" becomes "Europe/Berlin".
    std::string z = tz[0] == ':' ? tz + 1 : tz;
    // An absolute path or one with ".." could name a file outside the zone folder, so neither is
    // taken as a zone name. A TZ that names no file there falls through to the system's setting.
    if (!z.empty() && z[0] != '/' && z.find("..") == std::string::npos &&
        fs::exists("/usr/share/zoneinfo/" + z)) {
      return z;
    }
  }
  std::ifstream etc("/etc/timezone");
  std::string line;
  // Only the first line counts, and unlike TZ it is not checked against the zone folder.
  if (etc && std::getline(etc, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) return line;
  }
  std::error_code ec;
  // With ec given, a missing /etc/localtime, or one that is a plain file and not a link, sets the
  // error instead of throwing, and the result is UTC.
  fs::path target = fs::read_symlink("/etc/localtime", ec);
  if (!ec) {
    std::string t = target.string();
    // The 9 below is the length of "zoneinfo/": "/usr/share/zoneinfo/Europe/Berlin" gives
    // "Europe/Berlin". Searching for that part also handles relative link targets.
    size_t at = t.find("zoneinfo/");
    if (at != std::string::npos) return t.substr(at + 9);
  }
  return "UTC";
}

// The type decides which member is written: dword for REG_DWORD, text for REG_SZ. The other one is
// filler.
struct Setting {
  const char16_t* name;
  DWORD type;
  DWORD dword;
  std::u16string text;
};

}  // namespace

namespace {

// A folder that must be the user's alone gets its mode even when it existed.
bool MakeHostFolder(const std::string& path, unsigned mode, bool exact, std::string* error) {
  // The mode is forced only when exact is set; otherwise an existing folder keeps the permissions
  // its user gave it.
  if (nvdev::MakeDirs(path, mode) && (!exact || chmod(path.c_str(), mode) == 0)) return true;
  *error = "cannot make " + path + ": " + std::strerror(errno);
  return false;
}

// Writes the settings that are missing; those already made (by a user or a test) stay.
bool WriteSettings(std::string* error) {
  std::u16string zone;
  nvtext::FromUtf8Strict(HostTimeZone(), &zone);
  const Setting settings[] = {
      {u"ScreenWidth", REG_DWORD, 240, u""},
      {u"ScreenHeight", REG_DWORD, 320, u""},
      {u"DpiX", REG_DWORD, 96, u""},
      {u"DpiY", REG_DWORD, 96, u""},
      {u"Orientation", REG_DWORD, 0, u""},
      {u"TimeZone", REG_SZ, 0, zone},
      {u"LocaleId", REG_DWORD, 0x0409, u""},
      {u"ClockOffsetMs", REG_SZ, 0, u"0"},
      {u"Power", REG_SZ, 0, u"AC"},
      {u"Network", REG_SZ, 0, u"auto"},
      {u"NetworkType", REG_SZ, 0, u"nic"},
      {u"CellularProvider", REG_SZ, 0, u""},
      {u"NetworkDestinations", REG_SZ, 0, u"The Internet;Work"},
      {u"Proxy", REG_SZ, 0, u""},
      {u"ProxyBypass", REG_SZ, 0, u""},
  };
  HKEY h = nullptr;
  LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &h, nullptr);
  // The result of creating the key is carried into the loop, so a failure there or at one value
  // stops all further writes. Values already written stay.
  for (const Setting& s : settings) {
    if (r != ERROR_SUCCESS) break;
    DWORD size = 0;
    // Asks only whether the value exists. One of another type or with empty data counts as made
    // and is kept.
    if (RegQueryValueExW(h, s.name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) continue;
    if (s.type == REG_DWORD) {
      r = RegSetValueExW(h, s.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&s.dword), 4);
    } else {
      // The size is in bytes and includes the terminator: "AC" takes (2 + 1) * 2 = 6.
      r = RegSetValueExW(h, s.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.text.c_str()),
                         static_cast<DWORD>((s.text.size() + 1) * 2));
    }
  }
  if (h) RegCloseKey(h);
  if (r != ERROR_SUCCESS) *error = "registry: " + Win32Error(r);
  return r == ERROR_SUCCESS;
}

}  // namespace

bool MakeDevice(std::string* error) {
  std::string root = nvdev::DeviceRoot();
  // The chain stops at the first failure, whose reason is then in *error. Each step keeps what
  // exists, so a call after a failure picks up where the last one stopped.
  if (!MakeHostFolder(root, 0755, false, error) ||
      !MakeHostFolder(nvdev::FsRoot(), 0755, false, error) ||
      !MakeHostFolder(root + "/run", 0700, true, error) || !WriteSettings(error)) {
    return false;
  }
  for (const char16_t* folder : {kWindowsFolder, kInstallFolder, u"\\temp"}) {
    if (!MakeDeviceFolder(folder)) {
      *error = "cannot make the device folder " + Narrow(folder) + ": " +
               Win32Error(GetLastError());
      return false;
    }
  }
  return true;
}

int Init(int argc, char**) {
  if (argc != 0) return Usage();
  std::string error;
  if (!MakeDevice(&error)) return Fail(error);
  std::printf("device ready at %s\n", nvdev::DeviceRoot().c_str());
  return 0;
}

}  // namespace nvdevice
