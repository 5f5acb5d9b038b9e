// The device's input as the platform produces it: the touch screen and the keypad of the
// program's screen, fed in by the host window (NIMBOVA_DISPLAY=sdl) and by the tap/key driver
// of nvdevice; waits for the moment the program has handled what it was given; and the strips
// of the screen that the shell reserves, which the work area leaves out. For the platform
// only, not the suite.
#pragma once

#include <functional>

#include "platform/base/types.h"

namespace nvwin {

enum class StylusAction : uint8_t { Down, Move, Up };

// A stylus event at a screen point (device pixels). It becomes WM_LBUTTONDOWN / WM_MOUSEMOVE /
// WM_LBUTTONUP (WM_LBUTTONDBLCLK for a second quick tap on a CS_DBLCLKS window) posted to the
// capture window, else to the visible, enabled window under the point; a tap on a top-level
// window that is not active activates it. Returns the thread that got the message, 0 when the
// point hits no window of the program (nothing is delivered).
DWORD InjectStylus(StylusAction action, POINT screenPoint);

// A key of the keypad: WM_KEYDOWN / WM_KEYUP to the focus window of the active window (the
// active window itself when nothing has the focus), or WM_HOTKEY to the window that registered
// the key. Returns the thread that got the message, 0 when no window of the program takes keys.
DWORD InjectKey(UINT virtualKey, bool down);

// Idle: the thread waits in its message loop (or in a modal loop such as a menu or a message
// box) with nothing posted, nothing sent, no paint pending and no timer due.
// Blocks until the thread is idle or has ended; false on time-out or when the waiting thread
// was asked to stop. Never call it for the calling thread.
[[nodiscard]] bool WaitThreadIdle(DWORD threadId, DWORD timeoutMs);
// Every thread of the program that owns a window, idle at one moment each.
[[nodiscard]] bool WaitProgramIdle(DWORD timeoutMs);
// Calls done (without locks) the next time the thread is idle: on the thread itself, or at once
// on the calling thread when the thread is idle already, has ended or has no queue. Usable from
// the thread itself.
void WhenThreadIdle(DWORD threadId, std::function<void()> done);

// The strips of the screen the work area leaves out, by who reserves them (the menu bar, the
// input panel, a top bar); height 0 removes a strip. A change that moves the work area resizes
// the program's maximised and full-screen windows to the new work area and sends
// WM_SETTINGCHANGE (wParam SPI_SETWORKAREA) to its top-level windows.
enum class ScreenEdge : uint8_t { Top, Bottom };
// settingChange is the wParam of the WM_SETTINGCHANGE sent (SPI_SETWORKAREA, 47, unless the
// reserver names its own setting).
void ReserveStrip(const char* owner, ScreenEdge edge, int height, UINT settingChange = 47);
RECT WorkArea();

// The cursor last set (the host window shows it); 0 for the arrow.
HCURSOR CurrentCursor();

}  // namespace nvwin
