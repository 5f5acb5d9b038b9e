// One device screen for every program of the device.
//
// How it works. Each program still draws its windows into a framebuffer of its own
// (platform/draw); the device's one screen is composed from those. Every program publishes, in
// the device's run/screen folder:
//  - "fb-PID-START": a copy of its framebuffer in a file it maps shared (a header with the size
//    and a change count, then the pixels), written whenever its screen changes (a DC of it is
//    released: the moment the host window would hear of it). The file only grows, so a reader
//    that mapped it never reads past its end.
//  - its shown top-level windows in "order": one list for the device, bottom to top, of
//    (program, window, rectangle), each program's windows together and in the program's own
//    z-order. A program that raises a window (a new window, an activation, a window put on top)
//    moves its windows to the top of the device; any other change keeps its place. Topmost
//    windows (a question with MB_TOPMOST) stay above the others of every program.
// The screen is composed bottom to top: white, then each window's rectangle taken from its
// program's framebuffer. Whoever needs the screen composes it: `nvdevice screenshot` without a
// program, and the presenter, the one program of the device that shows the screen in a host
// window (platform/display), which composes on every change and hands the host's input to the
// program whose window lies under the stylus, and the keys to the program in front.
//
// Why. The handheld shows every program on one screen: a message box of the updater lies over
// the console, and when it goes the console is seen again at once, without waiting for a
// repaint. Programs here are processes with drawing of their own; sharing finished pixels keeps
// drawing inside each program, needs no server process, and still shows a program that hangs.
//
// A program that dies. Its entries and its file stay behind until someone looks: every reader
// skips programs that no longer run (process id and start time, as the window records do), the
// next program that publishes its order drops their entries and removes their files. The windows
// of a dead program are gone from the next composed screen.
//
// Internal to the platform (the display area and nvdevice compose; the windows area publishes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/draw/screen_frames.h"

namespace nvwin {

// A shown top-level window on the device screen.
struct ScreenWindow {
  uint32_t pid = 0;
  uint64_t start = 0;
  DWORD id = 0;
  RECT rect{};
};

// ---- this program's part
// The framebuffer's mirror: a copy of this program's screen (0x00RRGGBB, top-down). Called under
// the drawing lock; takes no lock of the drawing or windows areas.
void PublishScreenPixels(const uint32_t* pixels, int width, int height);
// Called under the windows lock when a top-level window rises: the next publication moves the
// program to the top of the device.
void NoteWindowRaised();
// Publishes this program's shown top-level windows when they changed (or one rose). Called
// without the windows lock, after a change of its windows.
void PublishWindowOrder();
// This program leaves the screen (at its exit).
void WithdrawFromScreen();

// ---- the device screen, for whoever shows or saves it
// The shown top-level windows of programs that run, bottom to top.
[[nodiscard]] std::vector<ScreenWindow> ScreenWindows();
// A number that changes whenever the composed screen may have changed.
[[nodiscard]] uint64_t DeviceScreenChanges();
// The whole device screen, of the device's screen size now; frame->generation is
// DeviceScreenChanges() as it was read.
void ComposeDeviceScreen(nvgdi::ScreenFrame* frame);
// The composed screen as a PNG file (written beside path and moved into place); false when it
// cannot be written.
[[nodiscard]] bool WriteDeviceScreenPng(const std::string& path);
// The program whose window lies under a screen point (0 when none does), and the program in
// front (whose window is on top; 0 when no program shows a window).
[[nodiscard]] uint32_t ProgramAt(POINT screen);
[[nodiscard]] uint32_t ProgramInFront();

// The presenter's lock (run/screen/presenter): a descriptor to keep open while this program
// shows the device screen, -1 while another program holds it or there is no device screen. The
// lock goes with its holder, so when the presenter ends another program can take over.
[[nodiscard]] int TryPresenterLock();

}  // namespace nvwin
