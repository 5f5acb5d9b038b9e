// nvdevice run: starts a program of the device with one command-line text and waits for it.
// The tool stands in for the program at the user's terminal, so an interrupt or a request to
// end is passed on to the program rather than ending the tool and orphaning the program.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/program_windows.h"

namespace nvdevice {

namespace {

std::atomic<pid_t> g_child{0};
std::atomic<int> g_signal{0};

void PassOn(int sig) {
  g_signal.store(sig);
  pid_t child = g_child.load();
  if (child > 0) kill(child, sig);
}

// From here on SIGINT and SIGTERM reach the program once it runs; one that came before it was
// started is passed on as soon as it is.
void CatchSignals() {
  struct sigaction sa = {};
  sa.sa_handler = PassOn;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void Started(pid_t child) {
  g_child.store(child);
  int pending = g_signal.load();
  if (pending) kill(child, pending);
}

// A device path as given, or a bare name found in the installation folder or in \windows.
bool FindProgram(const std::u16string& program, std::u16string* devicePath) {
  if (program.find(u'\\') != std::u16string::npos || program.find(u'/') != std::u16string::npos) {
    *devicePath = program;
    return true;
  }
  std::vector<std::u16string> names = {program};
  if (program.find(u'.') == std::u16string::npos) names.push_back(program + u".exe");
  for (const char16_t* folder : {kInstallFolder, kWindowsFolder}) {
    for (const auto& n : names) {
      std::u16string candidate = std::u16string(folder) + u"\\" + n;
      DWORD attrs = GetFileAttributesW(candidate.c_str());
      if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        *devicePath = candidate;
        return true;
      }
    }
  }
  return false;
}

// The platform's window class of a message box that waits for a person (see platform/dialog).
const char16_t kQuestionClass[] = u"NvMessageBox";
// How often the tool looks for a question while the program runs.
const DWORD kQuestionLook = 500;

struct Questions {
  std::vector<std::pair<DWORD, HWND>> found;  // the asking program's process id, the box
};

BOOL CollectQuestion(HWND hwnd, LPARAM lParam) {
  auto* questions = reinterpret_cast<Questions*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  WCHAR cls[32] = {};
  if (!pid || !GetClassNameW(hwnd, cls, 32)) return TRUE;
  if (std::u16string(cls) == kQuestionClass) questions->found.push_back({pid, hwnd});
  return TRUE;
}

// With a person at the screen, a question waits in the host window while the terminal shows
// nothing: the terminal is told, once for each question, whichever program of the device asks
// it (the program started here, or one it started in turn, such as the settings program the
// updater opens for a location it added), by the asking program's name.
void TellWaitingQuestions(DWORD pid, const std::string& program, std::vector<HWND>* told) {
  Questions questions;
  EnumWindows(CollectQuestion, reinterpret_cast<LPARAM>(&questions));
  for (const auto& [asking, box] : questions.found) {
    if (std::find(told->begin(), told->end(), box) != told->end()) continue;
    told->push_back(box);
    WCHAR caption[256] = {};
    GetWindowTextW(box, caption, 256);
    std::string name = asking == pid ? program : ProgramName(asking);
    if (name.empty()) name = "process " + std::to_string(asking);
    std::fprintf(stderr,
                 "nvdevice: %s asks a question in the host window (\"%s\"); answer it there\n",
                 name.c_str(), Narrow(caption).c_str());
    std::fflush(stderr);
  }
}

// Waits for the program to end, telling the terminal of each question it asks meanwhile.
DWORD WaitTellingQuestions(const PROCESS_INFORMATION& pi, const std::string& program) {
  std::vector<HWND> told;
  DWORD waited;
  while ((waited = WaitForSingleObject(pi.hProcess, kQuestionLook)) == WAIT_TIMEOUT)
    TellWaitingQuestions(pi.dwProcessId, program, &told);
  return waited;
}

}  // namespace

int Run(int argc, char** argv) {
  if (argc < 1) return Usage();
  std::u16string program;
  if (!nvtext::FromUtf8Strict(argv[0], &program)) return Fail("the program name is not UTF-8");
  std::u16string devicePath;
  if (!FindProgram(program, &devicePath)) {
    return Fail("no program " + std::string(argv[0]) + " in " + Narrow(kInstallFolder) + " or " +
                Narrow(kWindowsFolder));
  }
  DWORD attrs = GetFileAttributesW(devicePath.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    return Fail("no program " + Narrow(devicePath) + " on the device");
  }
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line.push_back(' ');
    line += argv[i];
  }
  std::u16string commandLine;
  if (!nvtext::FromUtf8Strict(line, &commandLine)) return Fail("the command line is not UTF-8");
  CatchSignals();
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(devicePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, nullptr, &pi)) {
    return Fail("cannot start " + Narrow(devicePath) + ": " + Win32Error(GetLastError()));
  }
  Started(static_cast<pid_t>(pi.dwProcessId));
  DWORD code = 1;
  if (WaitTellingQuestions(pi, argv[0]) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(pi.hProcess, &code)) {
    code = 1;
    Fail("lost track of " + Narrow(devicePath) + ": " + Win32Error(GetLastError()));
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Only the low 8 bits of the program's exit code survive as this process's exit status.
  return static_cast<int>(code & 0xFF);
}

}  // namespace nvdevice
