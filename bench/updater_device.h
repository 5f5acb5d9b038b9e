// Benchmarks that run the real nvupdater set up its device alike: the program and the run
// template installed, the network up, every outside service pointed at a loopback port that
// refuses (a run never reaches a host outside this machine), and locations that download their
// forecast through the template from the benchmark's own local server.
#pragma once

#include <filesystem>
#include <string>

#include "bench/bench_device.h"
#include "core/registry/Registry.h"
#include "fetch/download/ConnectionManager.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"

namespace nvbench {

inline constexpr char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
inline constexpr char16_t kTemplatePath[] = u"\\program files\\quelmor\\nimbova\\templates\\runtest.cwf";

// Copies a host file into the device at a device path such as "\program files\x.exe".
inline bool CopyIntoDevice(const std::filesystem::path& host, const std::u16string& devicePath) {
  std::string relative = nvtext::ToUtf8(devicePath);
  for (char& ch : relative)
    if (ch == '\\') ch = '/';
  std::filesystem::path target = std::filesystem::path(DeviceRootPath()) / "fs" / relative.substr(1);
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  std::filesystem::copy_file(host, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec && host.extension() == ".exe")
    std::filesystem::permissions(target, std::filesystem::perms::owner_all, ec);
  return !ec;
}

// Points every connection check page at `checkUrl`.
inline bool SetCheckPages(const std::u16string& checkUrl) {
  bool ok = true;
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ok = ok && RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, GetConnectionCheckPageValueName(i),
                                       checkUrl.c_str());
  return ok;
}

// Installs the built nvupdater and `templateFile` as the run template, marks the network
// connected, turns the proxy's automatic selection off and points the earthquake feed, version
// check, clock check, map and station services at a loopback port that refuses.
inline bool SetUpUpdaterDevice(const std::string& templateFile) {
  if (!CopyIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdaterPath)) return false;
  if (!CopyIntoDevice(templateFile, kTemplatePath)) return false;
  HKEY platform;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &platform, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const char16_t connected[] = u"connected";
  RegSetValueExW(platform, u"Network", 0, REG_SZ, (const BYTE*)connected, sizeof connected);
  RegCloseKey(platform);
  bool ok = RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0);
  const std::u16string refusing = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(peers::RefusingLoopbackPort()));
  for (LPCWSTR name :
       {u"EarthquakeFeedServer", u"VersionCheckPage", u"SatelliteTileServer", u"MetarServerAviationData",
        u"MetarServerStationFiles", u"StationArchiveServer", u"AirportInfoServer", u"GeocoderServer",
        u"ZipCodePageServer"})
    ok = ok && RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, refusing.c_str());
  const std::u16string timeServer = nvtext::FromUtf8("127.0.0.1:" + std::to_string(peers::RefusingLoopbackPort()));
  return ok && RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"TimeServers", timeServer.c_str());
}

// Adds location `number` as CityCode<number> = "LOC<number>", whose forecast the run template
// reads from `page` ("127.0.0.1:PORT/PATH"), with no current conditions or history source.
inline bool AddTemplateLocation(int number, const std::string& page) {
  const std::u16string n = nvtext::FromUtf8(std::to_string(number));
  const std::u16string code = u"LOC" + n;
  const std::u16string key = std::u16string(NV_REGISTRY_KEY) + u"\\" + code;
  const std::u16string templateCode = nvtext::FromUtf8(page);
  return RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, (u"CityCode" + n).c_str(), code.c_str()) &&
         RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CityName", code.c_str()) &&
         RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ForecastSource", 3) &&
         RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CurrentConditionsSource", 0) &&
         RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"HistoricalSource", 0) &&
         RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ManualTimezone", u"1") &&
         RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CWFFFilename", kTemplatePath) &&
         RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CWFFCityCode", templateCode.c_str());
}

}  // namespace nvbench
