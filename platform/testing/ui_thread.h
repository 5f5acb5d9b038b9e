// Test support for the screen's user interface: a window thread of the test program with one
// main window that records the messages it gets, tasks run on that thread (also while it sits in
// a modal loop such as a tracked menu), and a look at the program's screen. Tests drive it with
// real input (the platform's stylus and key injection) and wait until the thread is idle.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace nvtest {

struct LoggedMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

class UiThread {
 public:
  // What the main window's procedure does first for a message; return true to answer it with
  // *result instead of the default handling.
  using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

  explicit UiThread(COLORREF background = 0x0000C000) : background_(background) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { Main(&ready); });
    started.wait();
  }

  ~UiThread() {
    HWND main = main_;
    if (main) PostMessageW(main, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
  }

  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  HWND Main() const { return main_; }
  // Ready when the thread's message loop has ended, with the quit message's code.
  std::shared_future<int> LoopEnded() const { return ended_; }
  DWORD ThreadId() const { return threadId_; }
  COLORREF Background() const { return background_; }

  void SetHook(Hook hook) {
    std::lock_guard<std::mutex> g(lock_);
    hook_ = std::move(hook);
  }

  // Runs fn on the window thread and waits until it has run.
  void Run(std::function<void()> fn) { Start(std::move(fn)).wait(); }

  // Runs fn on the window thread without waiting (for calls that stay in a modal loop).
  std::future<void> Start(std::function<void()> fn) {
    auto* task = new std::packaged_task<void()>(std::move(fn));
    auto done = task->get_future();
    PostMessageW(main_, kRunTask, 0, reinterpret_cast<LPARAM>(task));
    return done;
  }

  // Waits until the window thread has handled all it was given.
  [[nodiscard]] bool Idle() const { return nvwin::WaitThreadIdle(threadId_, 10000); }

  void Tap(int x, int y) {
    nvwin::InjectStylus(nvwin::StylusAction::Down, POINT{x, y});
    nvwin::InjectStylus(nvwin::StylusAction::Up, POINT{x, y});
  }
  void Key(UINT vk) {
    nvwin::InjectKey(vk, true);
    nvwin::InjectKey(vk, false);
  }

  std::vector<LoggedMessage> Log() const {
    std::lock_guard<std::mutex> g(lock_);
    return log_;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> g(lock_);
    log_.clear();
  }
  // The messages of one kind the main window got, in order.
  std::vector<LoggedMessage> Logged(UINT msg) const {
    std::vector<LoggedMessage> out;
    for (const LoggedMessage& m : Log()) {
      if (m.msg == msg) out.push_back(m);
    }
    return out;
  }

  // Saves the program's screen (for a person to look at) as run/screenshot-NUMBER.png of the
  // device, the way nvdevice screenshot asks a program for it; with NV_TEST_SCREENSHOTS set to a
  // folder, a copy named after the test and the number is kept there.
  void SaveScreen(unsigned number) const {
    UINT request = RegisterWindowMessageW(u"NvDevice Screenshot");
    SendMessageW(main_, request, number, 0);
    const char* keep = getenv("NV_TEST_SCREENSHOTS");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!keep || !*keep || !test) return;
    std::string from = nvtest::DeviceRoot() + "/run/screenshot-" + std::to_string(number) + ".png";
    std::string to = std::string(keep) + "/" + test->test_suite_name() + "." + test->name() + "-" +
                     std::to_string(number) + ".png";
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  }

 private:
  static constexpr UINT kRunTask = WM_APP + 0x7E1;

  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<UiThread*>(GetWindowLongW(hwnd, GWL_USERDATA));
    if (msg == WM_NCCREATE) {
      self = static_cast<UiThread*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return self->OnMessage(hwnd, msg, wParam, lParam);
  }

  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kRunTask) {
      auto* task = reinterpret_cast<std::packaged_task<void()>*>(lParam);
      (*task)();
      delete task;
      return 0;
    }
    Hook hook;
    {
      std::lock_guard<std::mutex> g(lock_);
      log_.push_back({hwnd, msg, wParam, lParam});
      hook = hook_;
    }
    LRESULT result = 0;
    if (hook && hook(hwnd, msg, wParam, lParam, &result)) return result;
    switch (msg) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r{};
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(background_);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_DESTROY:
        // Other windows of the class (a test's dialog) leave the thread running.
        if (hwnd == main_) PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
  }

  void Main(std::promise<void>* ready) {
    threadId_ = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &UiThread::Proc;
    wc.lpszClassName = u"NvTestMain";
    RegisterClassW(&wc);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    main_ = CreateWindowExW(0, u"NvTestMain", u"Test", WS_POPUP | WS_VISIBLE, work.left, work.top,
                            work.right - work.left, work.bottom - work.top, nullptr, nullptr,
                            nullptr, this);
    SetForegroundWindow(main_);
    UpdateWindow(main_);
    ready->set_value();
    MSG m{};
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (main_) DestroyWindow(main_);
    main_ = nullptr;
    endedPromise_.set_value((int)m.wParam);
  }

  COLORREF background_;
  std::thread thread_;
  DWORD threadId_ = 0;
  HWND main_ = nullptr;
  mutable std::mutex lock_;
  std::vector<LoggedMessage> log_;
  Hook hook_;
  std::promise<int> endedPromise_;
  std::shared_future<int> ended_ = endedPromise_.get_future().share();
};

// The program's screen as pixels, for statistics.
class ScreenPixels {
 public:
  ScreenPixels() {
    HDC dc = GetDC(nullptr);
    width_ = GetDeviceCaps(dc, HORZRES);
    height_ = GetDeviceCaps(dc, VERTRES);
    px_.resize((size_t)width_ * (size_t)height_);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) px_[(size_t)y * (size_t)width_ + (size_t)x] = GetPixel(dc, x, y);
    }
    ReleaseDC(nullptr, dc);
  }
  COLORREF At(int x, int y) const { return px_[(size_t)y * (size_t)width_ + (size_t)x]; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // How many pixels of the rectangle have the colour.
  int Count(const RECT& r, COLORREF colour) const {
    int n = 0;
    for (int y = std::max(0, (int)r.top); y < std::min(height_, (int)r.bottom); ++y) {
      for (int x = std::max(0, (int)r.left); x < std::min(width_, (int)r.right); ++x) n += At(x, y) == colour;
    }
    return n;
  }
  // The smallest rectangle holding every pixel that differs from the colour.
  RECT BoundsNot(COLORREF colour) const {
    RECT r{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (At(x, y) == colour) continue;
        r.left = std::min(r.left, (LONG)x);
        r.top = std::min(r.top, (LONG)y);
        r.right = std::max(r.right, (LONG)x + 1);
        r.bottom = std::max(r.bottom, (LONG)y + 1);
      }
    }
    return r;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<COLORREF> px_;
};

}  // namespace nvtest
