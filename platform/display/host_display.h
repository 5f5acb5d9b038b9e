// The host window of the device screen (NIMBOVA_DISPLAY=sdl): a display thread, started when
// the program first has a screen, waits until this program is the device's presenter (one
// program at a time shows the device screen, platform/window/device_screen.h; when it ends
// another takes over) and then owns the SDL window and its events. It wakes when this program's
// screen changes and looks every few milliseconds for changes of the others, composes the device
// screen once however many changes came (one texture upload per frame that changed, never a
// redraw per message) and presents it. The mouse is the stylus (button down, moves while held,
// up, in device pixels) of the program whose window lies where the button went down, the
// keyboard the keypad (host_keys.h) and the typed characters of the program in front, fed in
// through the platform's input
// (platform/window/input.h). Closing the host window ends the programs of the device screen as
// their own Exit would (CloseScreenPrograms). The program's wait cursor shows as the host's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/types.h"
#include "platform/window/input.h"

namespace nvdisplay {

class HostWindow;

class HostDisplay {
 public:
  // Starts the display thread; the window opens on it with the program's first frame. `opened`
  // is called on that thread once the window is open, when the libraries SDL loads for it are
  // in the process (null: nothing to call).
  explicit HostDisplay(void (*opened)() = nullptr);
  HostDisplay(const HostDisplay&) = delete;
  HostDisplay& operator=(const HostDisplay&) = delete;

  // From any thread, also under the drawing lock: the screen changed. Wakes the display thread
  // unless a wake-up is already on its way.
  void Wake();
  // Ends the display thread and closes the window (at the program's exit).
  void Stop();

  [[nodiscard]] bool Shown() const { return shown_.load(); }
  // See nvdisplay::WaitFrameShown.
  [[nodiscard]] bool WaitFrameShown(uint64_t generation, DWORD timeoutMs);

 private:
  // The thread only ends with the program; the object is never destroyed.
  ~HostDisplay();

  void Run();
  // Waits until this program presents the device screen; false when the program ends first.
  [[nodiscard]] bool BecomePresenter();
  [[nodiscard]] bool StartSdl();
  void Serve();
  void Handle(const void* event, bool* frameWanted);
  [[nodiscard]] bool ShowNewFrame();
  // Titles the window after the device and the program in front, when that one changed.
  void TitleAfterFront();
  // Lets WaitFrameShown's waiters know the frame of generation_ is on the host's screen.
  void Published();
  void Finish(const std::string& why);
  void HandleStylus(const void* event);
  void StylusTo(nvwin::StylusAction action, POINT at);
  void KeyTo(UINT vk, bool down, bool charFollows);
  void CharTo(WCHAR ch);
  void AskProgramToClose();
  // After the person closed the host window: true once no program shows a window any more, so
  // the window goes though this program goes on working (a download), instead of staying white.
  [[nodiscard]] bool ClosedAndEmpty() const;

  void (*const opened_)();
  // Made, used and closed on the display thread alone.
  std::unique_ptr<HostWindow> window_;
  // SDL's event number for a wake-up; 0 until SDL runs. Pushing an event is only safe while SDL
  // runs, so pushes and SDL's end meet under pushLock_.
  std::mutex pushLock_;
  uint32_t wakeEvent_ = 0;
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> shown_{false};
  // Stylus state of the display thread.
  bool stylusDown_ = false;
  POINT stylusAt_{};
  uint32_t stylusProgram_ = 0;  // the program the stylus went down on
  // The program the title names (the one in front when it was last set).
  uint32_t titled_ = 0;
  bool closeAsked_ = false;  // the person closed the host window
  uint64_t composed_ = 0;       // the device screen's change count of the frame last shown
  int presenterLock_ = -1;
  uint64_t generation_ = 0;  // of the frame last uploaded
  // The generation last presented, for WaitFrameShown.
  std::mutex shownLock_;
  std::condition_variable shownChanged_;
  uint64_t shownGeneration_ = 0;
  bool ended_ = false;
  // Last: the constructor starts the display thread, which must find every member above made
  // (it read stopping_ before its initialiser had run).
  std::thread thread_;
};

}  // namespace nvdisplay
