// Helpers of the download engine's tests: the updater's debug log switched on and read back,
// stored proxy passwords, one call of DownloadPage with readable defaults, and a window of the test
// thread whose timer acts while DownloadPage pumps the thread's messages.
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
#include "updater/engine/download/DownloadHandler.h"
#include "updater/engine/download/DownloadOptions.h"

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
  const int refusing = peers::FreeLoopbackPort();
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
  g_BaseOptions.Load(nullptr);
}

inline std::string ReadLog() {
  std::ifstream in(nvtest::DeviceRoot() + "/fs/NV_upd.txt", std::ios::binary);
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

struct Request {
  std::string url;
  const SYSTEMTIME* newerThan = nullptr;
  BYTE* notNewer = nullptr;
  std::u16string agent = u"Nimbova test";
  int access = 1;
  std::u16string proxy, user, password;
  BYTE post = 0;
  std::u16string postData;
  BYTE runInline = 0;
  DWORD timeout = 20000;
  BYTE closeSocket = 0;
  const CStopFlag* abortFlag = nullptr;
};

struct Result {
  bool ok = false;
  DWORD status = 0;
  DWORD length = 0;
  bool hasData = false;
  bool terminated = false;  // the page ends with a zero character
  bool bytesOnly = true;    // every character is one byte's value
  std::string body;         // the page's characters as bytes
  int elapsed = -1;
};

inline Result Fetch(CDownloadHandler& handler, const Request& r) {
  Result out;
  WCHAR* data = nullptr;
  std::u16string url = nvtext::FromUtf8(r.url);
  CDownloadPageRequest request;
  request.url = url.c_str();
  request.newerThan = r.newerThan;
  request.notNewer = r.notNewer;
  request.userAgent = r.agent.c_str();
  request.accessType = r.access;
  request.proxy = r.proxy.c_str();
  request.proxyUser = r.user.c_str();
  request.proxyPassword = r.password.c_str();
  request.post = r.post != 0;
  request.postData = r.postData.c_str();
  request.runInline = r.runInline != 0;
  request.timeoutMs = r.timeout;
  request.closeSocket = r.closeSocket != 0;
  request.abortFlag = r.abortFlag;
  request.data = &data;
  request.length = &out.length;
  request.status = &out.status;
  request.elapsedMs = &out.elapsed;
  out.ok = handler.DownloadPage(request);
  if (data) {
    out.hasData = true;
    out.terminated = data[out.length] == 0;
    for (DWORD i = 0; i < out.length; ++i) {
      if (data[i] > 0xFF) out.bytesOnly = false;
      out.body.push_back((char)(data[i] & 0xFF));
    }
    delete[] data;
  }
  return out;
}

inline Result Fetch(const Request& r) {
  CDownloadHandler handler;
  return Fetch(handler, r);
}

inline Result Fetch(const std::string& url) {
  Request r;
  r.url = url;
  return Fetch(r);
}

// A top-level window of the test thread; its timer runs an action once while DownloadPage waits
// and pumps the thread's messages.
class TimerWindow {
 public:
  TimerWindow() {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"DownloadTestTimerWindow";
      RegisterClassW(&wc);
      registered = true;
    }
    m_window = CreateWindowExW(0, u"DownloadTestTimerWindow", u"download test", WS_POPUP, 0, 0, 10,
                               10, nullptr, nullptr, nullptr, nullptr);
    s_current = this;
  }
  ~TimerWindow() {
    s_current = nullptr;
    if (m_window) DestroyWindow(m_window);
  }
  TimerWindow(const TimerWindow&) = delete;
  TimerWindow& operator=(const TimerWindow&) = delete;

  HWND Window() const { return m_window; }

  // Runs the action once, after delayMs; firedAt receives the tick count then.
  void After(UINT delayMs, std::function<void()> action) {
    m_action = std::move(action);
    SetTimer(m_window, 1, delayMs, nullptr);
  }
  DWORD FiredAt() const { return m_firedAt; }
  bool Fired() const { return m_fired; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && s_current && hwnd == s_current->m_window) {
      KillTimer(hwnd, 1);
      if (!s_current->m_fired) {
        s_current->m_fired = true;
        s_current->m_firedAt = GetTickCount();
        if (s_current->m_action) s_current->m_action();
      }
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

  static inline TimerWindow* s_current = nullptr;
  HWND m_window = nullptr;
  std::function<void()> m_action;
  bool m_fired = false;
  DWORD m_firedAt = 0;
};

}  // namespace dltest
