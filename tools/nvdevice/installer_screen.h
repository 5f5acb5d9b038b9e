// What the package installer shows while the installer library works: the library stops the
// suite's programs and waits for the home screen before its own dialog comes, and a person must
// see in the meantime that the installation is under way, not a blank screen.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace nvdevice {

class InstallerScreen {
 public:
  // Shows a full-screen window with the text, painted before the constructor returns.
  explicit InstallerScreen(const std::u16string& text);
  ~InstallerScreen();
  InstallerScreen(const InstallerScreen&) = delete;
  InstallerScreen& operator=(const InstallerScreen&) = delete;

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  std::u16string text_;
  HWND hwnd_ = nullptr;
};

}  // namespace nvdevice
