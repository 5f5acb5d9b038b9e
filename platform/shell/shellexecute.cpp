#include "platform/shell/shellexecute.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/host_programs.h"
#include "platform/text/wtext.h"

extern char** environ;

namespace {

bool IsAddress(const std::u16string& s) {
  // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':'. One letter alone
  // would be a drive name, which the device does not have.
  if (s.empty() || !((s[0] >= u'a' && s[0] <= u'z') || (s[0] >= u'A' && s[0] <= u'Z'))) {
    return false;
  }
  for (size_t i = 1; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u':') return i >= 2;
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
              c == u'+' || c == u'-' || c == u'.';
    if (!ok) return false;
  }
  return false;
}

bool IsOpenVerb(LPCWSTR verb) { return !verb || !*verb || _wcsicmp(verb, u"open") == 0; }

// Starts the handler with the one argument and reaps it in the background.
bool Spawn(const std::string& program, const std::string& argument) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

// One log field: line breaks, tabs and backslashes are escaped so a field cannot start a line.
std::string Field(LPCWSTR text) {
  std::string in = nvtext::ToUtf8(text);
  std::string out;
  for (char c : in) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void Record(const SHELLEXECUTEINFOW& info, const char* outcome) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  char stamp[40];
  snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  std::string line = std::string(stamp) + "\t" +
                     (info.lpVerb && *info.lpVerb ? Field(info.lpVerb) : std::string("open")) +
                     "\t" + Field(info.lpFile) + "\t" + Field(info.lpParameters) + "\t" + outcome +
                     "\n";
  nvdev::AppendToRunFile("shell.log", line);
}

}  // namespace

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW lpExecInfo) {
  if (!lpExecInfo || lpExecInfo->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SHELLEXECUTEINFOW& info = *lpExecInfo;
  info.hProcess = nullptr;
  if (!info.lpFile || !*info.lpFile) {
    info.hInstApp = (HINSTANCE)(ULONG_PTR)SE_ERR_FNF;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsOpenVerb(info.lpVerb)) {
    info.hInstApp = (HINSTANCE)(ULONG_PTR)SE_ERR_NOASSOC;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::u16string file(info.lpFile);
  std::string argument;
  if (IsAddress(file)) {
    argument = nvtext::ToUtf8(file);
  } else {
    // A device file: the handler gets its Linux path, which is absolute and so can never be
    // taken for one of the handler's options.
    argument = nvfs::HostPath(file.c_str(), false);
    if (argument.empty()) {
      info.hInstApp = (HINSTANCE)(ULONG_PTR)SE_ERR_FNF;
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
  }
  std::string handler = nvshell::FindHostProgram("xdg-open");
  const char* outcome = "not opened: no xdg-open";
  bool opened = false;
  if (!handler.empty()) {
    opened = Spawn(handler, argument);
    outcome = opened ? "xdg-open" : "not opened: xdg-open did not start";
  }
  Record(info, outcome);
  // What nothing could open is a failure the caller can tell the person of, not a success.
  if (!opened) {
    info.hInstApp = (HINSTANCE)(ULONG_PTR)SE_ERR_NOASSOC;
    SetLastError(ERROR_NO_ASSOCIATION);
    return FALSE;
  }
  info.hInstApp = (HINSTANCE)(ULONG_PTR)42;
  return TRUE;
}
