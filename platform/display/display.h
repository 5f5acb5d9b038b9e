// Showing a program's screen on the host. By default there is no display at all (headless);
// with the environment variable NIMBOVA_DISPLAY=sdl the program's screen appears in a window of
// the host, with the mouse as the stylus and the keyboard as the keypad (see host_display.h).
// The framebuffer tells this area of every change; nothing here runs, and SDL is never started,
// unless the host window was asked for. Internal to the platform.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace nvdisplay {

// The screen changed (it was made, resized or drawn on). Cheap and safe under the drawing lock:
// the first call starts the host window when NIMBOVA_DISPLAY asks for one; later calls wake its
// thread, which coalesces the changes into one upload.
void ScreenChanged();

// Whether this program shows its screen in a host window (a window was asked for and could be
// opened; false until the program first has a screen).
[[nodiscard]] bool HostWindowShown();

// Blocks until the host window has shown a frame of at least the given screen generation; false
// at once when the program has no host window, and false when timeoutMs passes or the window
// goes first. Lets a test read the host's pixels only once they are there.
[[nodiscard]] bool WaitFrameShown(uint64_t generation, DWORD timeoutMs);

// The name the host window's title gives this program while it is in front, in place of its
// file name (the device tool, while it installs or removes the suite, stands for the suite's
// installer). Seen by whichever program shows the device screen; at most 15 characters.
void NameProgramOnHost(const char* name);

}  // namespace nvdisplay
