// The display thread: SDL's events and the frames of the screen, on one thread, so SDL is only
// ever called from the thread that started it.
#include "platform/display/host_display.h"

#include <SDL.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/display/host_keys.h"
#include "platform/display/host_window.h"
#include "platform/draw/screen_frames.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/text/wtext.h"
#include "platform/window/device_screen.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace nvdisplay {
namespace {

// The cursor is state of the program, and the other programs' screens change without waking
// this thread: both are looked at this often while nothing else wakes it.
constexpr Uint32 kLookMs = 20;
// How often a program that waits to present tries the presenter's lock.
constexpr DWORD kPresenterTryMs = 100;

// A program's file name without ".exe", as the device knows it.
std::string ProgramName(std::string path) {
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) path.erase(0, slash + 1);
  if (path.size() > 4) {
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = (char)std::tolower((unsigned char)c);
    if (tail == ".exe") path.resize(path.size() - 4);
  }
  return path;
}

std::string OwnProgramName() {
  WCHAR path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return ProgramName(nvtext::ToUtf8(std::u16string(path, length < MAX_PATH ? length : 0)));
}

// The name a program gave itself for the host (NameProgramOnHost), or empty: the process name
// the system keeps, when it is not the start of its file's name, which it is by default.
std::string NameGivenBy(uint32_t pid, const std::string& path) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string given;
  if (!std::getline(in, given) || given.empty()) return "";
  const size_t slash = path.find_last_of('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  return file.compare(0, given.size(), given) == 0 ? "" : given;
}

// The window's title: the device's, and the program in front (this one when none is, or when
// its file cannot be read), so the host window is not named after whichever program opened it.
std::string TitleFor(uint32_t pid) {
  if (!pid) pid = GetCurrentProcessId();
  char link[4096];
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), link, sizeof link - 1);
  const std::string path = n > 0 ? std::string(link, (size_t)n) : std::string();
  std::string name = NameGivenBy(pid, path);
  if (name.empty() && !path.empty() && pid != GetCurrentProcessId()) name = ProgramName(path);
  if (name.empty()) name = OwnProgramName();
  return name.empty() ? std::string("Nimbova") : "Nimbova: " + name;
}

}  // namespace

HostDisplay::HostDisplay(void (*opened)()) : opened_(opened), thread_([this] { Run(); }) {}

HostDisplay::~HostDisplay() = default;

void HostDisplay::Wake() {
  if (wakePending_.exchange(true)) return;
  std::lock_guard<std::mutex> lk(pushLock_);
  if (!wakeEvent_) return;  // SDL is not up yet (or no longer): the thread looks on its own
  SDL_Event e{};
  e.type = wakeEvent_;
  SDL_PushEvent(&e);
}

void HostDisplay::Stop() {
  stopping_ = true;
  wakePending_ = false;
  Wake();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool HostDisplay::WaitFrameShown(uint64_t generation, DWORD timeoutMs) {
  std::unique_lock<std::mutex> lk(shownLock_);
  bool done = shownChanged_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                     [&] { return ended_ || shownGeneration_ >= generation; });
  return done && !ended_;
}

void HostDisplay::Finish(const std::string& why) {
  if (!why.empty()) fprintf(stderr, "nimbova: the screen stays headless: %s\n", why.c_str());
  shown_ = false;
  std::lock_guard<std::mutex> lk(shownLock_);
  ended_ = true;
  shownChanged_.notify_all();
}

bool HostDisplay::StartSdl() {
  // The program's signals stay its own (SDL would turn Ctrl-C into a quit event).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A program of the device should not keep the host's screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A tap is a tap: the click that brings the host window to the front reaches the device too
  // (SDL would drop a click that comes just after the window got the keyboard).
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  Uint32 first = SDL_RegisterEvents(1);
  if (first == (Uint32)-1) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  std::lock_guard<std::mutex> lk(pushLock_);
  wakeEvent_ = first;
  return true;
}

bool HostDisplay::BecomePresenter() {
  while (!stopping_) {
    presenterLock_ = nvwin::TryPresenterLock();
    if (presenterLock_ >= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPresenterTryMs));
  }
  return false;
}

void HostDisplay::Run() {
  if (!BecomePresenter()) {
    Finish("");
    return;
  }
  if (!StartSdl()) {
    std::string why = std::string("no host window: ") + SDL_GetError();
    SDL_Quit();  // what SDL kept (the hints) goes too
    Finish(why);
    return;
  }
  // The program has a screen by now (its making started this thread); every change from here on
  // wakes the thread.
  wakePending_ = false;
  std::string why;
  // The first frame sizes the window; the first round of Serve presents what is there then.
  nvgdi::ScreenFrame first;
  nvwin::ComposeDeviceScreen(&first);
  titled_ = nvwin::ProgramInFront();
  window_ = HostWindow::Open(TitleFor(titled_), first, &why);
  if (window_) {
    if (opened_) opened_();
    Serve();
    window_.reset();
  }
  {
    std::lock_guard<std::mutex> lk(pushLock_);
    wakeEvent_ = 0;
  }
  // Closed by the person, the program ends on its own once its windows are gone, on its main
  // thread, beside this one: SDL stays up, its X and GL libraries loaded, so that the exit never
  // runs a handler of a library this thread is unloading at that moment. Stopped (at the
  // program's exit, or for a new device), it ends SDL whole.
  if (!closeAsked_ || stopping_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
  close(presenterLock_);
  presenterLock_ = -1;
  Finish(why);
}

void HostDisplay::Serve() {
  shown_ = true;
  bool frameWanted = true;
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  while (!stopping_) {
    if (frameWanted && !ShowNewFrame()) return;
    frameWanted = false;
    if (ClosedAndEmpty()) return;
    HCURSOR cursor = nvwin::CurrentCursor();
    window_->ShowWaitCursor(cursor && cursor == wait);
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, kLookMs)) {
      // Another program may have drawn or moved its windows.
      frameWanted = nvwin::DeviceScreenChanges() != composed_;
      continue;
    }
    // Everything that queued up is handled before the next frame, so many changes make one.
    do {
      Handle(&e, &frameWanted);
    } while (!stopping_ && SDL_PollEvent(&e));
  }
}

void HostDisplay::Handle(const void* event, bool* frameWanted) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(event);
  if (e.type == wakeEvent_) {
    wakePending_ = false;
    *frameWanted = true;
    return;
  }
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Keys reach the program's focus window, whichever host window has the keyboard.
      UINT vk = VirtualKeyOfHostKey(e.key.keysym.sym);
      if (vk) KeyTo(vk, e.type == SDL_KEYDOWN, HostKeyTypesText(e.key.keysym.sym));
      break;
    }
    case SDL_TEXTINPUT:
      // What the key typed, after Shift and the layout: the characters of the focus window.
      for (char16_t ch : nvtext::FromUtf8(e.text.text)) CharTo(ch);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
      HandleStylus(&e);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != window_->Id()) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        AskProgramToClose();
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        window_->Redraw();
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        window_->SizeChanged();
        Published();
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && stylusDown_) {
        // A drag the host took away ends where it was, so the device's stylus is not left down.
        StylusTo(nvwin::StylusAction::Up, stylusAt_);
      }
      break;
    default:
      // SDL_QUIT (the last window closed) is not acted on: closing was asked of the program,
      // which decides.
      break;
  }
}

bool HostDisplay::ShowNewFrame() {
  // This program's own drawing up to here is in what is composed next.
  const uint64_t own = nvgdi::ScreenFrameGeneration();
  if (own == generation_ && nvwin::DeviceScreenChanges() == composed_) {
    Published();  // the frame on the host already holds it (the first one, say)
    return true;
  }
  nvgdi::ScreenFrame frame;
  nvwin::ComposeDeviceScreen(&frame);
  std::string why;
  if (!window_->Show(frame, &why)) {
    fprintf(stderr, "nimbova: the host window stops: %s\n", why.c_str());
    return false;
  }
  composed_ = frame.generation;
  generation_ = own;
  TitleAfterFront();
  Published();
  return true;
}

void HostDisplay::TitleAfterFront() {
  const uint32_t front = nvwin::ProgramInFront();
  if (front == titled_) return;
  titled_ = front;
  window_->SetTitle(TitleFor(front));
}

void HostDisplay::Published() {
  if (!window_ || !window_->Settled()) return;
  std::lock_guard<std::mutex> lk(shownLock_);
  shownGeneration_ = generation_;
  shownChanged_.notify_all();
}

void HostDisplay::HandleStylus(const void* event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(event);
  if (e.type == SDL_MOUSEMOTION) {
    if (!stylusDown_ || e.motion.windowID != window_->Id()) return;
    POINT at = window_->ToDevice(e.motion.x, e.motion.y);
    // Moves within one device pixel are nothing to the device.
    if (at.x != stylusAt_.x || at.y != stylusAt_.y) StylusTo(nvwin::StylusAction::Move, at);
    return;
  }
  if (e.button.button != SDL_BUTTON_LEFT || e.button.windowID != window_->Id()) return;
  // A second press while down or a release without a press (it began outside) are not the
  // stylus's.
  if ((e.type == SDL_MOUSEBUTTONDOWN) == stylusDown_) return;
  StylusTo(e.type == SDL_MOUSEBUTTONDOWN ? nvwin::StylusAction::Down : nvwin::StylusAction::Up,
           window_->ToDevice(e.button.x, e.button.y));
}

void HostDisplay::StylusTo(nvwin::StylusAction action, POINT at) {
  stylusAt_ = at;
  if (action != nvwin::StylusAction::Move) stylusDown_ = action == nvwin::StylusAction::Down;
  // A stroke belongs to the program it began on, wherever it goes.
  if (action == nvwin::StylusAction::Down) stylusProgram_ = nvwin::ProgramAt(at);
  if (stylusProgram_ && stylusProgram_ != GetCurrentProcessId()) {
    nvwin::SendStylusToProgram(stylusProgram_, action, at);
  } else {
    nvwin::InjectStylus(action, at);
  }
}

void HostDisplay::KeyTo(UINT vk, bool down, bool charFollows) {
  uint32_t front = nvwin::ProgramInFront();
  if (front && front != GetCurrentProcessId()) {
    nvwin::SendKeyToProgram(front, vk, down, charFollows);
  } else {
    nvwin::InjectKey(vk, down, charFollows);
  }
}

void HostDisplay::CharTo(WCHAR ch) {
  uint32_t front = nvwin::ProgramInFront();
  if (front && front != GetCurrentProcessId()) {
    nvwin::SendCharToProgram(front, ch);
  } else {
    nvwin::InjectChar(ch);
  }
}

void HostDisplay::AskProgramToClose() {
  closeAsked_ = true;
  nvwin::CloseScreenPrograms();
}

bool HostDisplay::ClosedAndEmpty() const { return closeAsked_ && nvwin::ScreenWindows().empty(); }

}  // namespace nvdisplay
