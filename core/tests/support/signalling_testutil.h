// Small helpers for the signalling tests: a top-level window that records what reaches it, child
// programs of the device, named events to hand-shake with them.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace sigtest {

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A top-level window of the calling thread that records every message reaching its procedure.
class Receiver {
 public:
  explicit Receiver(LPCWSTR title = u"signalling test receiver") : m_window(nullptr) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"SignallingTestReceiver";
      RegisterClassW(&wc);
      registered = true;
    }
    m_window = CreateWindowExW(0, u"SignallingTestReceiver", title, WS_POPUP, 0, 0, 10, 10,
                               nullptr, nullptr, nullptr, nullptr);
    if (m_window) SetWindowLongW(m_window, GWL_USERDATA, (LONG_PTR)this);
  }
  ~Receiver() {
    if (m_window) {
      SetWindowLongW(m_window, GWL_USERDATA, 0);
      DestroyWindow(m_window);
    }
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  HWND Window() const { return m_window; }
  const std::vector<Received>& Messages() const { return m_messages; }
  // Pumps the thread's queue until the window has received the message (counting from the
  // start of the recording) or timeoutMs passes; true when it arrived.
  bool WaitFor(UINT message, DWORD timeoutMs = 10000);
  // The received messages of one kind, in order.
  std::vector<Received> Of(UINT message) const {
    std::vector<Received> found;
    for (const Received& r : m_messages)
      if (r.message == message) found.push_back(r);
    return found;
  }
  bool Got(UINT message) const { return !Of(message).empty(); }

 private:
  static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Receiver* self = (Receiver*)GetWindowLongW(window, GWL_USERDATA);
    if (self) self->m_messages.push_back({message, wParam, lParam});
    if (message == WM_QUIT) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND m_window;
  std::vector<Received> m_messages;
};

// Pumps the calling thread's queue (dispatching) until done() is true or timeoutMs passes.
template <class Done>
bool PumpUntil(Done done, DWORD timeoutMs = 10000) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (done()) return true;
    }
    if (done()) return true;
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
  }
}

inline bool Receiver::WaitFor(UINT message, DWORD timeoutMs) {
  return PumpUntil([&] { return Got(message); }, timeoutMs);
}


// A named manual-reset event for hand-shakes between a test and its children.
inline HANDLE NamedEvent(const std::string& name) {
  return CreateEventW(nullptr, TRUE, FALSE, nvtext::FromUtf8(name).c_str());
}

// Opens the named event (creating it when needed), sets it and lets go of it again.
inline void SignalNamed(const std::string& name) {
  HANDLE event = NamedEvent(name);
  SetEvent(event);
  CloseHandle(event);
}

// In a child program started with the args "<ready event> <window title>": a receiver window of
// that title, the ready event signalled once the window exists.
class ReadyReceiver : public Receiver {
 public:
  explicit ReadyReceiver(const std::string& args)
      : Receiver(nvtext::FromUtf8(args.substr(args.find(' ') + 1)).c_str()) {
    if (Window()) SignalNamed(args.substr(0, args.find(' ')));
  }
};

// Starts the test program, installed in the device, as "nvchild:NAME ARGS".
// The child runs as the program file named (a device path): a test that plays the updater
// starts its child as "nvupdater.exe".
inline PROCESS_INFORMATION StartChild(
    const std::string& name, const std::string& args,
    const std::u16string& child = u"\\program files\\quelmor\\nimbova\\nvchild.exe") {
  // Installed again on the emptied device of each test of a whole run.
  const std::u16string program = GetFileAttributesW(child.c_str()) != INVALID_FILE_ATTRIBUTES
                                     ? child
                                     : nvtest::InstallSelf(child);
  std::u16string commandLine = nvtext::FromUtf8("nvchild:" + name + (args.empty() ? "" : " " + args));
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, nullptr, &pi))
    pi = {};
  return pi;
}

// Waits for a process to end; its exit code, or -1 when it did not end in time.
inline long WaitExit(HANDLE process, DWORD timeoutMs = 20000) {
  if (!process || WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return -1;
  return (long)code;
}

inline void CloseProcess(PROCESS_INFORMATION& pi) {
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  pi = {};
}

}  // namespace sigtest
