// Which display this program has, decided once, when it first has a screen: none (the default)
// or a host window. A value of NIMBOVA_DISPLAY other than "sdl" is named on stderr once and the
// program stays headless, so a typing error does not pass unseen.
#include "platform/display/display.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display/host_display.h"

namespace nvdisplay {
namespace {

std::atomic<HostDisplay*> g_display{nullptr};

void StopAtExit() {
  if (HostDisplay* d = g_display.load()) d->Stop();
}

bool HostWindowAsked() {
  const char* mode = getenv("NIMBOVA_DISPLAY");
  if (!mode || !*mode) return false;
  if (strcmp(mode, "sdl") == 0) return true;
  fprintf(stderr,
          "nimbova: NIMBOVA_DISPLAY=%s is not a display this program knows (\"sdl\" shows the "
          "screen in a host window); the screen stays headless\n",
          mode);
  return false;
}

// The program's display, made on first use; null when headless.
HostDisplay* Display() {
  static HostDisplay* display = [] () -> HostDisplay* {
    if (!HostWindowAsked()) return nullptr;
    // Never destroyed: a thread of the program may still draw while the program exits.
    auto* d = new HostDisplay;
    g_display = d;
    std::atexit(StopAtExit);
    return d;
  }();
  return display;
}

}  // namespace

void ScreenChanged() {
  if (HostDisplay* d = Display()) d->Wake();
}

bool HostWindowShown() {
  HostDisplay* d = g_display.load();
  return d && d->Shown();
}

bool WaitFrameShown(uint64_t generation, DWORD timeoutMs) {
  HostDisplay* d = g_display.load();
  return d && d->WaitFrameShown(generation, timeoutMs);
}

}  // namespace nvdisplay
