// The program's screen as the host window reads it: a change counter that drawing on the screen
// bumps, and a copy of the pixels taken at one generation. The host window uploads a frame only
// when the counter moved, however many messages were painted in between; and the watcher told
// of each change, which the host window (platform/display, a floor above) sets at start-up.
// Defined beside the framebuffer (platform/draw/framebuffer.cpp); internal to the platform.
#pragma once

#include <cstdint>
#include <vector>

namespace nvgdi {

// One copy of the screen: 0x00RRGGBB pixels, top-down, width pixels a row.
struct ScreenFrame {
  int width = 0;
  int height = 0;
  uint64_t generation = 0;
  std::vector<uint32_t> pixels;
};

// Changes whenever the program's screen is made (first use, a new size) and whenever a DC of the
// screen or of a window is released after drawing; 0 before the program has a screen.
[[nodiscard]] uint64_t ScreenFrameGeneration();

// Copies the screen into frame when its generation differs from since; false (frame untouched)
// when nothing changed or the program has no screen yet.
[[nodiscard]] bool CopyScreenFrame(uint64_t since, ScreenFrame* frame);

// Called under the drawing lock whenever the screen may have changed, so it must be cheap and
// take no lock of the drawing area. Set once at start-up; null tells nobody.
void SetScreenWatcher(void (*watcher)());

// Called under the drawing lock with the screen's pixels after every change, before the watcher,
// so that a copy kept elsewhere (the device screen the programs share) is never behind what the
// watcher announces. Set once at start-up; null keeps no copy.
void SetScreenMirror(void (*mirror)(const uint32_t* pixels, int width, int height));

}  // namespace nvgdi
