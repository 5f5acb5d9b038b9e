// The host window of one program (NIMBOVA_DISPLAY=sdl): a display thread, started when the
// program first has a screen, owns the SDL window and its events. It wakes when the screen
// changes, takes the newest frame once however many changes came (one texture upload per frame
// that changed, never a redraw per message) and presents it. The mouse is the stylus (button
// down, moves while held, up, in device pixels), the keyboard the keypad (host_keys.h), both fed
// in through the platform's input (platform/window/input.h). Closing the host window asks the
// program to close as the handheld's shell would: WM_CLOSE to its foreground top-level window.
// The program's wait cursor shows as the host's.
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
  // Starts the display thread; the window opens on it with the program's first frame.
  HostDisplay();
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
  [[nodiscard]] bool StartSdl();
  void Serve();
  void Handle(const void* event, bool* frameWanted);
  [[nodiscard]] bool ShowNewFrame();
  // Lets WaitFrameShown's waiters know the frame of generation_ is on the host's screen.
  void Published();
  void Finish(const std::string& why);
  void HandleStylus(const void* event);
  void StylusTo(nvwin::StylusAction action, POINT at);
  void AskProgramToClose();

  std::thread thread_;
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
  uint64_t generation_ = 0;  // of the frame last uploaded
  // The generation last presented, for WaitFrameShown.
  std::mutex shownLock_;
  std::condition_variable shownChanged_;
  uint64_t shownGeneration_ = 0;
  bool ended_ = false;
};

}  // namespace nvdisplay
