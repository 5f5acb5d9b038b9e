// The message loop of a modal message box or dialog: it runs the thread's messages until the
// box or dialog is done, gives them to a filter first (dialog navigation), calls an idle step
// when the queue is empty (the headless answers), and stops for WM_QUIT, which it posts again
// so that the program's own loop ends too. Also the hold on the rest of the program meanwhile.
#pragma once

#include <functional>
#include <vector>

#include "platform/window/window.h"

namespace nvdlg {

enum class LoopOutcome { Done, Quit, Failed };

class ModalLoop {
 public:
  using Done = std::function<bool()>;
  using Filter = std::function<bool(MSG&)>;  // true: the filter took the message
  using Idle = std::function<void()>;  // must move towards done each time it runs

  [[nodiscard]] static LoopOutcome Run(const Done& done, const Filter& filter, const Idle& idle);
};

// While a box or dialog is up nothing else of its program takes input: not the owner, not
// another window of the program, not its menu bar with the soft keys (a soft key would open the
// program's menu over the box and run its commands nested inside the box's loop). So the hold
// disables every enabled top-level window of the calling thread and of the owner's thread for its
// lifetime, and enables them again at the end. The input panel stays usable: a dialog's boxes
// are typed into with it.
class ProgramHold {
 public:
  explicit ProgramHold(HWND owner);
  ~ProgramHold() { Release(); }
  ProgramHold(const ProgramHold&) = delete;
  ProgramHold& operator=(const ProgramHold&) = delete;
  // Enables the windows again now (before the box or dialog goes, so the owner is active again).
  void Release();

 private:
  std::vector<HWND> held_;
};

// Keeps the window that had the keys (and its top-level window, the active one) when a box or
// dialog comes, and gives the keys back to it when the box or dialog has gone, so that the
// program's window goes on taking keys without a tap.
class FocusReturn {
 public:
  FocusReturn();
  ~FocusReturn() { Restore(); }
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;
  void Restore();

 private:
  HWND focus_ = nullptr;
  HWND active_ = nullptr;
};

// The top-level window a window belongs to (the window itself when it is one).
[[nodiscard]] HWND TopLevelOf(HWND window);

}  // namespace nvdlg
