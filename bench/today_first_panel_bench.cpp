// The home-screen item's first panel: from InitializeCustomItem, with the item placed as the host
// places it, until the builder has its first panel (the item's content settled), in a new
// process each run as a home screen loads the item; beside the yardstick of the same process's
// first screen of a trivial window (made, shown and painted). The builder's start-up delay holds
// back only automatic downloads, not the first panel.
//
// Runs in a temporary device of its own (removed afterwards), never in a user's device.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_child_runs.h"
#include "bench/bench_device.h"
#include "core/registry/Registry.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process_init.h"
#include "platform/draw/gdi.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "today/builder/TodayPanels.h"
#include "today/item/TodayItem.h"

namespace {

const char kItemSwitch[] = "--nv-first-panel";

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void HandleMessagesFor(int ms) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, (DWORD)ms, QS_ALLINPUT);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

HWND MakeWindow(const char16_t* cls) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = cls;
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  RegisterClassW(&wc);
  return CreateWindowExW(0, cls, u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                         nullptr);
}

// In a new process: a trivial window's first screen, then the item's first panel.
int ItemChild(char* self) {
  char* childArgv[] = {self, nullptr};
  nvk::InitProcess(1, childArgv);
  auto start = Clock::now();
  HWND trivial = MakeWindow(u"BenchTrivial");
  UpdateWindow(trivial);
  HandleMessagesFor(0);
  const double trivialMs = MsSince(start);
  DestroyWindow(trivial);

  HWND host = MakeWindow(u"BenchTodayHost");
  TODAYLISTITEM record{};
  record.fEnabled = TRUE;
  start = Clock::now();
  HWND item = InitializeCustomItem(&record, host);
  if (!item) return 1;
  MoveWindow(item, 0, 0, 240, 90, TRUE);
  UpdateWindow(item);
  while (!HasCachedPanel() && MsSince(start) < 20000) HandleMessagesFor(1);
  const double itemMs = MsSince(start);
  const bool panel = HasCachedPanel();
  DestroyWindow(item);
  DestroyWindow(host);
  if (!panel) return 1;
  std::printf("%.3f %.3f\n", itemMs, trivialMs);
  return 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void Report(int runs) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<double> item, trivial;
  bool failed = false;
  for (int i = 0; i < runs; ++i) {
    if (!nvbench::RunChildFigures("'" + self + "' " + kItemSwitch, nvbench::DeviceRootPath(),
                                  {&item, &trivial}))
      failed = true;
  }
  if (failed) std::fprintf(stderr, "home-screen item: some child processes failed\n");
  std::fprintf(stderr,
               "home-screen item's first panel in a new process (%zu runs): %s ms; a trivial "
               "window's first screen in the same processes: %s ms; item against trivial "
               "(medians): %.1fx\n",
               item.size(), nvbench::MinAndMedian(item, 1).c_str(),
               nvbench::MinAndMedian(trivial, 2).c_str(),
               Median(trivial) > 0 ? Median(item) / Median(trivial) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kItemSwitch) == 0) return ItemChild(argv[0]);
  char* childArgv[] = {argv[0], nullptr};
  nvbench::MakeTemporaryDevice(1, childArgv);
  const std::string tool = std::string("'") + NV_BUILD_DIR + "/bin/nvdevice'";
  const std::string install = tool + " init >/dev/null 2>&1 && " + tool +
                              " install --files-only '" + NV_BUILD_DIR + "' >/dev/null 2>&1";
  if (std::system(install.c_str()) != 0) return 1;
  // One location, as a new installation has.
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"AAA");
  (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\AAA", u"CityName",
                                u"AAA town");
  nvbench::StayOnThisProcessor();
  Report(9);
  return 0;
}
