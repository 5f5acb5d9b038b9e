// Helpers of the download engine's tests: one call of DownloadPage with readable defaults, and a
// window of the test thread whose timer acts while DownloadPage pumps the thread's messages; with
// the network helpers every program's tests share.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/tests/support/network_testutil.h"
#include "fetch/download/DownloadHandler.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"

namespace dltest {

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
  // The run's deadline from the call: beyond the page's time-out unless a test is about it.
  DWORD runDeadlineMs = 600000;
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
  CDownloadPageRequest request(Deadline::In(r.runDeadlineMs));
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
