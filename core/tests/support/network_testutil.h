// Helpers of the tests of programs that go to the network: servers kept on loopback, the device's
// network state, the debug log switched on and read back, stored proxy passwords and addresses of
// local servers. The download engine's own helpers build on these (download_testutil.h).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "core/records/DownloadOptions.h"

namespace dltest {

// A device setting in HKEY_LOCAL_MACHINE\Platform (the connection manager's network state).
inline void SetPlatformText(LPCWSTR name, const std::u16string& value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)value.c_str(),
                           (DWORD)((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Every outside server the updater may reach during a run (earthquake feed, version page, time
// servers, map images, station and place services) is pointed at a loopback port that refuses,
// so that a test starting the real updater never leaves this machine whatever steps its run
// takes. The connection check pages are left to the fixture, which needs them to answer.
inline void KeepServersOnLoopback() {
  const int refusing = peers::RefusingLoopbackPort();
  const std::u16string host = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(refusing));
  const std::u16string timeServer = nvtext::FromUtf8("127.0.0.1:" + std::to_string(refusing));
  for (LPCWSTR name :
       {u"EarthquakeFeedServer",    u"VersionCheckPage",        u"ConnectionTestPage",
        u"SatelliteTileServer",     u"MapServerRainChart",      u"MapServerPressureChart",
        u"MapServerTrafficCamera",  u"MapServerSeaTemperature", u"MapServerUSRadar",
        u"MapServerUSSatellite",    u"MapServerAustralia",      u"MetarServerAviationData",
        u"MetarServerStationFiles", u"StationArchiveServer",    u"AirportInfoServer",
        u"GeocoderServer",          u"ZipCodePageServer",       u"IPLocationServer",
        u"WorldMapServer",          u"SatellitePassSite"})
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, host.c_str()));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"TimeServers",
                                      timeServer.c_str()));
}

// The updater's log in this test's device.
inline void EnableDebugLog() {
  SetProgramLogFileName(u"NV_upd.txt");
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
  BaseOptions().Load(nullptr);
}

// The log of one program in this test's device (the updater's unless another is named).
inline std::string ReadLog(const std::string& file = "NV_upd.txt") {
  std::ifstream in(nvtest::DeviceRoot() + "/fs/" + file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back((char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  return nvtext::ToUtf8(text);
}

// The log's writer tells nobody when it has written, so the file is watched (bounded).
inline bool WaitForLog(const std::string& text, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ReadLog().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// How often what occurs in text, overlapping occurrences included.
inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// As the settings program stores a proxy password: two hexadecimal digits per character, the
// character XORed with the key's character at its position.
inline std::u16string EncodePassword(const std::u16string& password,
                                     const std::u16string& key = NV_PROXY_PASSWORD_KEY_DEFAULT) {
  std::u16string out;
  for (size_t i = 0; i < password.size(); ++i) {
    WCHAR digits[3];
    swprintf(digits, 3, u"%02x", (unsigned)(password[i] ^ key[i]));
    out += digits;
  }
  return out;
}

inline std::string Url(int port, const std::string& path, const std::string& scheme = "http") {
  return scheme + "://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace dltest
