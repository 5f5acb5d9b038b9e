// Reaching a running program of the device through its windows (see program_windows.h).
#include "tools/nvdevice/program_windows.h"

#include <cctype>
#include <filesystem>
#include <random>

#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {
namespace {

namespace fs = std::filesystem;

}  // namespace

// From the process's executable. A program whose file was replaced while it runs (the suite
// installed again) still goes by its name: Linux then marks the old file's link " (deleted)".
std::string ProgramName(DWORD pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  // The link cannot be read when, for instance, the process has ended since its id was collected.
  if (ec) return std::string();
  std::string name = exe.filename().string();
  const std::string replaced = " (deleted)";
  // The strict size test leaves a file named exactly " (deleted)" alone instead of turning it into
  // an empty name.
  if (name.size() > replaced.size() &&
      name.compare(name.size() - replaced.size(), replaced.size(), replaced) == 0)
    name.erase(name.size() - replaced.size());
  return name;
}

namespace {

// Compares without regard to case, and b, the name the user gave, may lack the extension:
// "skytune" matches the running "Skytune.exe". The reverse does not hold, so "skytune.exe" does
// not match a process called "Skytune".
bool SameName(std::string a, std::string b) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // the bytes of a non-ASCII name can be where char is signed.
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a == b || a == b + ".exe";
}

// Carries the result through EnumWindows, which hands its callback one LPARAM and no other
// context.
struct WindowsOf {
  std::vector<std::pair<DWORD, HWND>> all;  // process id, top-level window
};

// Called by EnumWindows once per top-level window. Windows without a process id are dropped, which
// lets FindProgramWindows use 0 for "no program found yet". Returning TRUE keeps the enumeration
// going; FALSE would end it early.
BOOL CollectWindow(HWND hwnd, LPARAM lParam) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid) reinterpret_cast<WindowsOf*>(lParam)->all.push_back({pid, hwnd});
  return TRUE;
}

}  // namespace

// Collects every top-level window first and filters afterwards. Matches are appended to *windows,
// which is not cleared, and a false return for a second matching program can leave the first one's
// windows in it.
bool FindProgramWindows(const std::string& program, std::vector<HWND>* windows, std::string* error) {
  // At most nine digits count as a process id, so the largest, 999999999, fits a DWORD and stoul
  // cannot throw. A longer run of digits is taken as a file name.
  bool byId = !program.empty() &&
              program.find_first_not_of("0123456789") == std::string::npos && program.size() < 10;
  WindowsOf found;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
  DWORD target = 0;
  for (const auto& [pid, hwnd] : found.all) {
    bool match = byId ? pid == std::stoul(program) : SameName(ProgramName(pid), program);
    if (!match) continue;
    // Several windows of one process are fine; a second process with the same name is ambiguous,
    // and the request must reach a single program.
    if (target && pid != target) {
      *error = "more than one program " + program + " runs; give its process id";
      return false;
    }
    target = pid;
    windows->push_back(hwnd);
  }
  if (!target) {
    *error = "no running program " + program + " with a window on this device";
    return false;
  }
  return true;
}

// The event is created before the message is posted, so that it already exists when a quick
// program comes to set it. An id of 0 in the answer with ended false means failure or timeout.
ProgramAnswer AskProgram(const std::vector<HWND>& windows, const char16_t* name, LPARAM lParam,
                         DWORD timeoutMs, std::string* error) {
  ProgramAnswer answer;
  std::random_device random;
  // Clearing the top bit and setting the lowest gives an odd number from 1 to 0x7FFFFFFF, so a
  // request number is never 0, the value that stands for "no answer".
  DWORD id = (static_cast<DWORD>(random()) & 0x7FFFFFFF) | 1;
  std::string idText = std::to_string(id);
  std::u16string eventName = std::u16string(name) + u" ";
  for (char c : idText) eventName.push_back(static_cast<char16_t>(c));
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  if (!done) {
    *error = "cannot make the reply event: " + Win32Error(GetLastError());
    return answer;
  }
  DWORD pid = 0;
  if (!windows.empty()) GetWindowThreadProcessId(windows.front(), &pid);
  // SYNCHRONIZE is all the access a wait needs. If the process cannot be opened, the wait below
  // goes on with the event alone and an ending program shows up as a timeout.
  HANDLE process = pid ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr;
  UINT request = RegisterWindowMessageW(name);
  bool posted = false;
  // One successful post is enough. PostMessageW stands left of the || so that every window gets
  // the message even after an earlier post succeeded.
  for (HWND hwnd : windows) posted = PostMessageW(hwnd, request, id, lParam) || posted;
  // Saved before the CloseHandle calls, which could change the last error.
  DWORD postError = GetLastError();
  DWORD waited = WAIT_FAILED;
  if (posted) {
    // The event comes first because the wait reports the lowest signalled index: a program that
    // answers and then ends at once still counts as having answered.
    const HANDLE both[2] = {done, process};
    waited = WaitForMultipleObjects(process ? 2 : 1, both, FALSE, timeoutMs);
  }
  CloseHandle(done);
  if (process) CloseHandle(process);
  if (!posted) {
    *error = "cannot reach the program: " + Win32Error(postError);
  } else if (waited == WAIT_OBJECT_0) {
    answer.id = id;
  } else if (waited == WAIT_OBJECT_0 + 1) {
    answer.ended = true;
    *error = "the program ended before it answered";
  } else {
    *error = "the program did not answer";
  }
  return answer;
}

}  // namespace nvdevice
