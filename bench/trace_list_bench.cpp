// A list of single selection that gains a row at a time, each new row selected and the list
// scrolled down, as the template page's test output takes the updater's trace lines: the time of
// 5,000 and of 20,000 lines, in milliseconds. Each line once cleared the selection of every row
// and walked every row to move the focus and the selection, square in the lines; the time at
// 20,000 is set against four times the time at 5,000 (goal: at most 1.5x that).
//
// Runs in a temporary device of its own (removed afterwards), never in a user's device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "platform/controls/controls.h"
#include "platform/controls/listview.h"
#include "platform/window/window.h"

namespace {

HWND MakeList() {
  const DWORD style = WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER;
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", style, 0, 0, 240, 200, nullptr, nullptr,
                              nullptr, nullptr);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  column.cx = 600;
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, (LPARAM)&column);
  return list;
}

void HandleAllMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Adds the lines as the page adds each: appended, selected with the focus, scrolled down.
double FillMs(int lines) {
  HWND list = MakeList();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lines; ++i) {
    const std::u16string text = u"while(true)";
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(text.c_str());
    const int row = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
    SendMessageW(list, LVM_SCROLL, 0, 50);
    if (i % 500 == 0) HandleAllMessages();
  }
  HandleAllMessages();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if ((int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED) != lines - 1)
    std::fprintf(stderr, "trace list: the last line is not the one selected\n");
  DestroyWindow(list);
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void Report(int rounds) {
  std::vector<double> small, large;
  for (int round = 0; round < rounds; ++round) {
    small.push_back(FillMs(5000));
    large.push_back(FillMs(20000));
  }
  const double a = Median(small), b = Median(large);
  std::fprintf(stderr,
               "trace list: 5,000 lines %.1f ms, 20,000 lines %.1f ms (medians of %d); against "
               "four times the first: %.2fx (goal: at most 1.5x)\n",
               a, b, rounds, a > 0 ? b / (4 * a) : 0.0);
}

void TraceList5000(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FillMs(5000));
}

BENCHMARK(TraceList5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  nvbench::MakeTemporaryDevice(argc, argv);
  Report(5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
