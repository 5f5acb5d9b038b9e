// Which display this program has, decided when it first has a screen (once per device): none
// (the default) or a host window. A value of NIMBOVA_DISPLAY other than "sdl" is named on stderr once and the
// program stays headless, so a typing error does not pass unseen.
#include "platform/display/display.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/prctl.h>

#include "platform/base/device_reset.h"
#include "platform/display/host_display.h"

namespace nvdisplay {
namespace {

std::atomic<HostDisplay*> g_display{nullptr};

void StopAtExit() {
  if (HostDisplay* d = g_display.load()) d->Stop();
}

// Called on the display thread once its window is open. The libraries SDL loaded for the window
// (the X and GL drivers) registered exit handlers of their own meanwhile, and SDL unloads them
// when the display thread ends. Exit handlers run last registered first: registered again now,
// the display thread is stopped before any of theirs run, so the program's exit never calls into
// a library that the display thread is unloading at that moment (a crash at the program's end
// after the person closed the host window).
void StopBeforeTheWindowsLibrariesEnd() { (void)std::atexit(StopAtExit); }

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

std::mutex& DecisionLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Set under DecisionLock(); read without it on every change of the screen.
std::atomic<bool> g_decided{false};

// The program's display, made on first use; null when headless.
HostDisplay* Display() {
  if (g_decided.load()) return g_display.load();
  std::lock_guard<std::mutex> guard(DecisionLock());
  if (g_decided.load()) return g_display.load();
  if (!HostWindowAsked()) {
    g_decided = true;
    return nullptr;
  }
  // Never destroyed: a thread of the program may still draw while the program exits.
  auto* d = new HostDisplay(&StopBeforeTheWindowsLibrariesEnd);
  g_display = d;
  g_decided = true;
  static const bool kStopsAtExit = std::atexit(StopAtExit) == 0;
  (void)kStopsAtExit;
  return d;
}

// A new device is asked again which display it has; a host window shown for the device before
// is closed (and, like any display, never destroyed).
void ForgetDisplay() {
  std::lock_guard<std::mutex> guard(DecisionLock());
  if (HostDisplay* d = g_display.exchange(nullptr)) d->Stop();
  g_decided = false;
}

const bool kForgetsDisplay = nvbase::AddDeviceReset(&ForgetDisplay);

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

// The process's own name (its main thread's), which every program of the device can read.
void NameProgramOnHost(const char* name) { (void)prctl(PR_SET_NAME, name, 0, 0, 0); }

}  // namespace nvdisplay
