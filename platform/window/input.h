// The device's input as the platform produces it: the touch screen and the keypad of the
// program's screen, fed in by the host window (NIMBOVA_DISPLAY=sdl) and by the tap/key driver
// of nvdevice; waits for the moment the program has handled what it was given; and the strips
// of the screen that the shell reserves, which the work area leaves out. For the platform
// only, not the suite.
#pragma once

#include <cstdint>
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

// A bit of a key message's lParam that the handheld leaves unused: the key's character reaches
// the program as a WM_CHAR of its own (the host keyboard's typed text, which knows Shift and the
// keyboard's layout), so TranslateMessage makes none from the key.
constexpr LPARAM kKeyCharFollows = 0x02000000;

// A key of the keypad: WM_KEYDOWN / WM_KEYUP to the focus window of the active window (the
// active window itself when nothing has the focus), or WM_HOTKEY to the window that registered
// the key. charFollows marks the key with kKeyCharFollows. Returns the thread that got the
// message, 0 when no window of the program takes keys.
DWORD InjectKey(UINT virtualKey, bool down, bool charFollows = false);
// A character typed without a key of its own (the input panel's letters and signs): WM_CHAR to
// the window InjectKey would give a key. Returns the thread, 0 when no window takes it.
DWORD InjectChar(WCHAR ch);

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

// A change of the screen's settings (size, orientation, resolution) while programs run, as the
// handheld's rotation: this program's windows that filled the old screen or work area (or are
// maximised) are fitted to the new one, and its top-level windows get WM_SETTINGCHANGE with
// SETTINGCHANGE_RESET (the shell's strips first, so the work area is right when the others lay
// themselves out). Nothing happens when the settings are the ones the program knows.
void ScreenSettingsChanged();
// Tells every program of the device that the screen's settings changed (nvdevice does, after it
// wrote one); each program's default window procedure calls ScreenSettingsChanged.
void AnnounceScreenSettings();

// Hands a stylus or key event or a typed character to another program of the device, which routes it as its own
// (the device tool's "NvDevice Input" request, taken by its default window procedure); the
// presenter of the device screen sends what lands on another program's window this way. False
// when the program has no window to take it. Does not wait.
bool SendStylusToProgram(uint32_t pid, StylusAction action, POINT screenPoint);
bool SendKeyToProgram(uint32_t pid, UINT virtualKey, bool down, bool charFollows = false);
bool SendCharToProgram(uint32_t pid, WCHAR ch);

// Input another program handed over waits in the calling thread's queue as a request until the
// thread reads it; a modal wait that looks only at stylus or key messages (a tap-and-hold check)
// runs the first such request of the kinds given (QS_MOUSE, QS_KEY), which turns it into the
// messages it stands for. False when none waits first in the queue.
bool RunInputRequest(UINT kinds);

// Ends every program that shows a window on the device screen as a person leaving the device
// would: each of its main windows (shown, top-level, owned by none) gets WM_CLOSE and, when it is
// still there afterwards (a program that takes WM_CLOSE for "back"), is destroyed, so its
// program ends as by its own Exit. Does not wait.
void CloseScreenPrograms();

// The cursor last set (the host window shows it); 0 for the arrow.
HCURSOR CurrentCursor();

}  // namespace nvwin
