// Processes of the device.
//
// Every program of the device records itself when it starts (run/procs/<pid>: the start time
// of the process as /proc/<pid>/stat gives it, and its executable). A process id is taken for a
// program of this device only when its executable lies under the device's fs/ and the record
// matches the process now running under that id, so a reused id never lets a stranger be ended.
// Process handles hold a pidfd, so once opened they stay tied to that one process.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/process.h"
#include "platform/kernel/process_init.h"
#include "platform/text/wtext.h"

extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace nvk {
namespace {

int PidfdOpen(pid_t pid) { return (int)syscall(SYS_pidfd_open, pid, 0); }

int PidfdSignal(int fd, int sig) { return (int)syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0); }

std::u16string& CommandLine() {
  static auto* s = new std::u16string;
  return *s;
}

// Anchors this program's instance handle.
char g_instanceAnchor;

std::string ProcsDir() {
  std::string dir = nvdev::RunDir() + "/procs";
  nvdev::MakeDirs(dir, 0700);
  return dir;
}

std::string RecordPath(pid_t pid) { return ProcsDir() + "/" + std::to_string(pid); }
std::string ExitRecordPath(pid_t pid) { return RecordPath(pid) + ".exit"; }

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks since boot. Together
// with the id it names one process for the life of the system.
bool StartTimeOf(pid_t pid, unsigned long long* start) {
  std::string stat;
  if (!ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", &stat)) return false;
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  const char* p = stat.c_str() + close + 1;
  for (int field = 3; field <= 22; ++field) {
    while (*p == ' ') ++p;
    if (!*p) return false;
    if (field == 22) {
      char* end = nullptr;
      *start = strtoull(p, &end, 10);
      return end != p;
    }
    while (*p && *p != ' ') ++p;
  }
  return false;
}

bool ExeOf(pid_t pid, std::string* exe) {
  char buf[PATH_MAX];
  std::string link = pid == 0 ? std::string("/proc/self/exe") : "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return false;
  exe->assign(buf, (size_t)n);
  return true;
}

// The device's fs/ as the kernel names it (symbolic links resolved), without trailing slash.
bool RealFsRoot(std::string* out) {
  char buf[PATH_MAX];
  if (!realpath(nvdev::FsRoot().c_str(), buf)) return false;
  *out = buf;
  while (out->size() > 1 && out->back() == '/') out->pop_back();
  return true;
}

bool UnderFsRoot(const std::string& exe, std::string* relative) {
  std::string root;
  if (!RealFsRoot(&root)) return false;
  if (exe.size() <= root.size() + 1 || exe.compare(0, root.size(), root) != 0 || exe[root.size()] != '/')
    return false;
  if (relative) *relative = exe.substr(root.size() + 1);
  return true;
}

// Whether pid is a program of this device that recorded itself (when needRecord) and is still
// the process that made the record. *start receives its start time.
bool IsDeviceProgram(pid_t pid, bool needRecord, unsigned long long* start) {
  std::string exe;
  if (!ExeOf(pid, &exe) || !UnderFsRoot(exe, nullptr)) return false;
  if (!StartTimeOf(pid, start)) return false;
  if (!needRecord) return true;
  std::string record;
  if (!ReadSmallFile(RecordPath(pid), &record)) return false;
  size_t nl = record.find('\n');
  if (nl == std::string::npos) return false;
  unsigned long long recorded = strtoull(record.substr(0, nl).c_str(), nullptr, 10);
  std::string recordedExe = record.substr(nl + 1);
  if (!recordedExe.empty() && recordedExe.back() == '\n') recordedExe.pop_back();
  return recorded == *start && recordedExe == exe;
}

class ProcessObject : public KObject {
 public:
  ProcessObject(pid_t p, int fd, unsigned long long s, bool c, bool self)
      : pid(p), pidfd(fd), start(s), child(c), isSelf(self) {}
  ~ProcessObject() override {
    if (pidfd >= 0) ::close(pidfd);
  }
  bool IsSignalled() override { return ended; }

  const pid_t pid;
  const int pidfd;
  const unsigned long long start;
  const bool child;   // started by this program, which reaps it
  const bool isSelf;  // the object of the calling program itself
  // Guarded by StateLock.
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
};

// The exit code a program left for its waiters, when it belongs to that very process.
bool ReadExitRecord(pid_t pid, unsigned long long start, DWORD* code) {
  std::string text;
  if (!ReadSmallFile(ExitRecordPath(pid), &text)) return false;
  unsigned long long recordedStart = 0;
  unsigned long recordedCode = 0;
  if (sscanf(text.c_str(), "%llu %lu", &recordedStart, &recordedCode) != 2) return false;
  if (recordedStart != start) return false;
  *code = (DWORD)recordedCode;
  return true;
}

DWORD CollectExitCode(ProcessObject* p) {
  DWORD recorded = 0;
  bool haveRecord = ReadExitRecord(p->pid, p->start, &recorded);
  siginfo_t si;
  memset(&si, 0, sizeof si);
  int flags = WEXITED | WNOHANG | (p->child ? 0 : WNOWAIT);
  bool waited = waitid((idtype_t)P_PIDFD, (id_t)p->pidfd, &si, flags) == 0 && si.si_pid != 0;
  if (p->child && haveRecord) unlink(ExitRecordPath(p->pid).c_str());
  if (haveRecord) return recorded;
  if (waited) {
    if (si.si_code == CLD_EXITED) return (DWORD)si.si_status;
    return 128u + (DWORD)si.si_status;  // ended by a signal, as a shell reports it
  }
  return 0;
}

// One thread per program waits for the end of every process it has a handle to.
struct ExitWatcher {
  std::mutex lock;
  int epfd = -1;
};

ExitWatcher& TheExitWatcher() {
  static auto* w = new ExitWatcher;
  return *w;
}

void ProcessEnded(ProcessObject* p) {
  DWORD code = CollectExitCode(p);
  std::lock_guard<std::mutex> lk(StateLock());
  p->ended = true;
  p->exitCode = code;
  p->NotifyLocked();
}

void ExitWatchLoop(int epfd) {
  struct epoll_event events[16];
  for (;;) {
    int n = epoll_wait(epfd, events, 16, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    for (int i = 0; i < n; ++i) {
      auto* p = static_cast<ProcessObject*>(events[i].data.ptr);
      epoll_ctl(epfd, EPOLL_CTL_DEL, p->pidfd, nullptr);
      ProcessEnded(p);
      p->Release();  // the watcher's reference
    }
  }
}

bool WatchExit(ProcessObject* p) {
  ExitWatcher& w = TheExitWatcher();
  std::lock_guard<std::mutex> lk(w.lock);
  if (w.epfd < 0) {
    int fd = epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0) return false;
    w.epfd = fd;
    std::thread(ExitWatchLoop, fd).detach();
  }
  struct epoll_event ev;
  memset(&ev, 0, sizeof ev);
  ev.events = EPOLLIN;
  ev.data.ptr = p;
  p->AddRef();
  if (epoll_ctl(w.epfd, EPOLL_CTL_ADD, p->pidfd, &ev) != 0) {
    p->Release();
    return false;
  }
  return true;
}

ProcessObject* SelfObject() {
  static ProcessObject* self = [] {
    unsigned long long start = 0;
    StartTimeOf(getpid(), &start);
    return new ProcessObject(getpid(), -1, start, false, true);
  }();
  return self;
}

// ---- Device paths -------------------------------------------------------------------------

// The host file of a device path (the files area finds names without regard to case and never
// leaves fs/).
bool HostPathOf(const std::u16string& devicePath, std::string* host) {
  DWORD err = GetLastError();
  *host = nvfs::HostPath(devicePath.c_str(), false);
  SetLastError(err);
  return !host->empty();
}

// The device path of this program's folder, when the program lies in the device.
bool OwnDeviceFolder(std::u16string* folder) {
  std::string exe;
  if (!ExeOf(0, &exe)) return false;
  std::u16string path = nvfs::DevicePath(exe);
  size_t slash = path.rfind(u'\\');
  if (path.empty() || slash == std::u16string::npos) return false;
  *folder = path.substr(0, slash);
  return true;
}

bool ResolveProgram(const std::u16string& name, std::string* host) {
  if (name.find(u'\\') != std::u16string::npos || name.find(u'/') != std::u16string::npos)
    return HostPathOf(name, host);
  std::u16string file = name;
  if (file.find(u'.') == std::u16string::npos) file += u".exe";
  std::u16string own;
  if (OwnDeviceFolder(&own)) {
    std::u16string candidate = own;
    if (candidate.empty() || candidate.back() != u'\\') candidate += u"\\";
    if (HostPathOf(candidate + file, host)) return true;
  }
  return HostPathOf(u"\\windows\\" + file, host);
}

DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

void RemoveOwnRecord() {
  // Only the record this process made: a later process may have taken the id meanwhile.
  unsigned long long start = SelfObject()->start;
  std::string record;
  std::string path = RecordPath(getpid());
  if (ReadSmallFile(path, &record) && strtoull(record.c_str(), nullptr, 10) == start) unlink(path.c_str());
}

}  // namespace

KObject* CurrentProcessObjectRef() {
  ProcessObject* self = SelfObject();
  self->AddRef();
  return self;
}

void RecordExitCode(DWORD exitCode) {
  if ((exitCode & 0xFFu) == exitCode) return;  // the exit status carries it whole
  WriteFileAtomically(ExitRecordPath(getpid()),
                      std::to_string(SelfObject()->start) + " " + std::to_string(exitCode) + "\n");
}

void InitProcess(int argc, char** argv) {
  CommandLine() = nvtext::FromUtf8(argc >= 2 && argv[1] ? std::string(argv[1]) : std::string());
  ProcessObject* self = SelfObject();
  std::string exe;
  if (ExeOf(0, &exe)) {
    unlink(ExitRecordPath(getpid()).c_str());
    WriteFileAtomically(RecordPath(getpid()), std::to_string(self->start) + "\n" + exe + "\n");
    atexit(RemoveOwnRecord);
  }
}

}  // namespace nvk

using namespace nvk;

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION lpProcessInformation) {
  if (!lpApplicationName || !*lpApplicationName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host;
  if (!ResolveProgram(lpApplicationName, &host)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (access(host.c_str(), X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string cmd = lpCommandLine ? nvtext::ToUtf8(lpCommandLine) : std::string();

  // The child lives on this device whatever its environment said.
  std::vector<std::string> envStore;
  std::string deviceVar = "NIMBOVA_DEVICE=" + nvdev::DeviceRoot();
  for (char** e = environ; e && *e; ++e) {
    if (strncmp(*e, "NIMBOVA_DEVICE=", 15) != 0) envStore.push_back(*e);
  }
  envStore.push_back(deviceVar);
  std::vector<char*> envp;
  for (auto& s : envStore) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* argv[] = {host.data(), cmd.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Nothing of this program's open files (named-event locks, sockets) leaks into the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, host.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    SetLastError(ErrorFromErrno(rc));
    return FALSE;
  }
  int pidfd = PidfdOpen(pid);
  unsigned long long start = 0;
  StartTimeOf(pid, &start);
  ProcessObject* obj = new ProcessObject(pid, pidfd, start, true, false);
  if (pidfd < 0 || !WatchExit(obj)) {
    // No pidfd to watch: a thread of its own waits for the child.
    obj->AddRef();
    std::thread([obj] {
      int status = 0;
      while (waitpid(obj->pid, &status, 0) < 0 && errno == EINTR) {
      }
      DWORD code = 0;
      if (!ReadExitRecord(obj->pid, obj->start, &code))
        code = WIFEXITED(status) ? (DWORD)WEXITSTATUS(status) : 128u + (DWORD)WTERMSIG(status);
      {
        std::lock_guard<std::mutex> lk(StateLock());
        obj->ended = true;
        obj->exitCode = code;
        obj->NotifyLocked();
      }
      obj->Release();
    }).detach();
  }
  if (lpProcessInformation) {
    obj->AddRef();
    lpProcessInformation->hProcess = NewHandle(obj);
    lpProcessInformation->hThread = NewHandle(obj);  // the primary thread ends with the process
    lpProcessInformation->dwProcessId = (DWORD)pid;
    lpProcessInformation->dwThreadId = (DWORD)pid;
  } else {
    obj->Release();
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

LPWSTR GetCommandLineW() { return CommandLine().data(); }

HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
  pid_t pid = (pid_t)dwProcessId;
  if (dwProcessId == 0 || pid < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (pid == getpid()) return NewHandle(CurrentProcessObjectRef());
  int pidfd = PidfdOpen(pid);
  if (pidfd < 0) {
    SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  unsigned long long start = 0;
  // The pidfd pins the process: when it is still alive after the checks, they were about it.
  if (!IsDeviceProgram(pid, true, &start) || PidfdSignal(pidfd, 0) != 0) {
    close(pidfd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ProcessObject* obj = new ProcessObject(pid, pidfd, start, false, false);
  if (!WatchExit(obj)) {
    obj->Release();
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  return NewHandle(obj);
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  ProcessObject* p = RefHandleAs<ProcessObject>(hProcess);
  if (!p) return FALSE;
  if (p->isSelf) {
    p->Release();
    ExitProcess(uExitCode);
  }
  bool ended;
  {
    std::lock_guard<std::mutex> lk(StateLock());
    ended = p->ended;
  }
  unsigned long long start = 0;
  // A child started here is known by its pidfd from the start; one opened by id must still
  // match the record its program made.
  bool allowed = !ended && IsDeviceProgram(p->pid, !p->child, &start) && start == p->start &&
                 PidfdSignal(p->pidfd, 0) == 0;
  if (!allowed) {
    p->Release();
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  WriteFileAtomically(ExitRecordPath(p->pid), std::to_string(p->start) + " " + std::to_string(uExitCode) + "\n");
  int rc = PidfdSignal(p->pidfd, SIGKILL);
  p->Release();
  if (rc != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ProcessObject* p = RefHandleAs<ProcessObject>(hProcess);
  if (!p) return FALSE;
  {
    std::lock_guard<std::mutex> lk(StateLock());
    *lpExitCode = p->ended ? p->exitCode : STILL_ACTIVE;
  }
  p->Release();
  return TRUE;
}

void ExitProcess(UINT uExitCode) {
  RecordExitCode(uExitCode);
  RemoveOwnRecord();
  fflush(nullptr);
  _exit((int)(uExitCode & 0xFFu));
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  if (hModule && hModule != (HMODULE)&g_instanceAnchor) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string exe;
  if (!ExeOf(0, &exe)) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  std::u16string path = nvfs::DevicePath(exe);
  if (path.empty()) path = u"\\" + nvtext::FromUtf8(exe.substr(exe.rfind('/') + 1));
  if (path.size() + 1 > nSize) {
    path.copy(lpFilename, nSize - 1);
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  path.copy(lpFilename, path.size());
  lpFilename[path.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return (DWORD)path.size();
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  if (lpModuleName) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return (HMODULE)&g_instanceAnchor;
}
