// nvdevice screenshot: asks a running program of the device for its screen as a PNG file.
#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {

namespace {

namespace fs = std::filesystem;


// The file name of a running process's program, from its executable.
std::string ProgramName(DWORD pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

bool SameName(std::string a, std::string b) {
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a == b || a == b + ".exe";
}

struct WindowsOf {
  std::vector<std::pair<DWORD, HWND>> all;  // process id, top-level window
};

BOOL CollectWindow(HWND hwnd, LPARAM lParam) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid) reinterpret_cast<WindowsOf*>(lParam)->all.push_back({pid, hwnd});
  return TRUE;
}

// The program answers in its message loop: it writes run/screenshot-<id>.png and sets the named

}  // namespace

// event "NvDevice Screenshot <id>" (the layer's default window procedure does this).
int Screenshot(int argc, char** argv) {
  if (argc != 2) return Usage();
  std::string program = argv[0];
  bool byId = !program.empty() &&
              program.find_first_not_of("0123456789") == std::string::npos && program.size() < 10;
  WindowsOf windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  DWORD target = 0;
  std::vector<HWND> targets;
  for (const auto& [pid, hwnd] : windows.all) {
    bool match = byId ? pid == std::stoul(program) : SameName(ProgramName(pid), program);
    if (!match) continue;
    if (target && pid != target) {
      return Fail("more than one program " + program + " runs; give its process id");
    }
    target = pid;
    targets.push_back(hwnd);
  }
  if (!target) return Fail("no running program " + program + " with a window on this device");
  std::random_device random;
  DWORD id = (static_cast<DWORD>(random()) & 0x7FFFFFFF) | 1;
  std::string idText = std::to_string(id);
  std::u16string eventName = u"NvDevice Screenshot ";
  for (char c : idText) eventName.push_back(static_cast<char16_t>(c));
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  if (!done) return Fail("cannot make the reply event: " + Win32Error(GetLastError()));
  UINT request = RegisterWindowMessageW(u"NvDevice Screenshot");
  bool posted = false;
  for (HWND hwnd : targets) posted = PostMessageW(hwnd, request, id, 0) || posted;
  DWORD waited = posted ? WaitForSingleObject(done, 10000) : WAIT_FAILED;
  CloseHandle(done);
  if (!posted) return Fail("cannot reach " + program + ": " + Win32Error(GetLastError()));
  if (waited != WAIT_OBJECT_0) return Fail(program + " did not answer the screenshot request");
  fs::path shot = fs::path(nvdev::RunDir()) / ("screenshot-" + idText + ".png");
  std::error_code ec;
  if (!fs::exists(shot, ec)) return Fail(program + " could not write its screen");
  fs::copy_file(shot, argv[1], fs::copy_options::overwrite_existing, ec);
  fs::remove(shot);
  if (ec) return Fail(std::string("cannot write ") + argv[1] + ": " + ec.message());
  return 0;
}

}  // namespace nvdevice
