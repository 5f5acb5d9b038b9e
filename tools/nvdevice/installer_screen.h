// What the package installer shows while the installer library works: the library stops the
// suite's programs and waits for the home screen before its own dialog comes, and a person must
// see in the meantime that the installation is under way, not a blank screen.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace nvdevice {

// The suite's installer, as the host window's title names the program in front while this
// screen shows (the device tool itself is no program of the suite).
inline constexpr char kInstallerName[] = "NVSetupDLL";

class InstallerScreen {
 public:
  // Shows a full-screen window with the text, painted before the constructor returns, and names
  // this program after the installer for the host window.
  InstallerScreen(const char* programName, const std::u16string& text);
  ~InstallerScreen();

  // With a person at the screen, stays in front (painting itself) until the device's running
  // programs of that file name end, at most timeoutMs: the updaters the installer library
  // started ask their questions over this screen rather than over an empty one.
  void StayWhileRunning(const std::u16string& program, DWORD timeoutMs);
  InstallerScreen(const InstallerScreen&) = delete;
  InstallerScreen& operator=(const InstallerScreen&) = delete;

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  std::u16string text_;
  HWND hwnd_ = nullptr;
};

}  // namespace nvdevice
