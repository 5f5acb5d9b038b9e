// Processes of the device.
//
// Every program of the device has a record (process_record.h: its start time and the program
// file it started from), written by CreateProcess before it returns and by the program itself at
// start-up. A process id is taken for a program of this device only when the record matches the
// process now running under that id and names a program file under the device's fs/, so a
// reused id never lets a stranger be ended, and a program whose file was replaced meanwhile is
// still itself. Process handles hold a pidfd, so once opened they stay tied to that one process.
// Exit codes follow the rules of process_exit.h.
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
#include <unordered_set>

#include "platform/base/heap_tuning.h"
#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/kernel/background_thread.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/process.h"
#include "platform/kernel/process_exit.h"
#include "platform/kernel/process_init.h"
#include "platform/kernel/process_record.h"
#include "platform/kernel/thread_stacks.h"
#include "platform/text/wtext.h"

extern char** environ;

namespace nvk {
namespace {

int PidfdOpen(pid_t pid) { return (int)syscall(SYS_pidfd_open, pid, 0); }

int PidfdSignal(int fd, int sig) {
  return (int)syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0);
}

std::u16string& CommandLine() {
  static auto* s = new std::u16string;
  return *s;
}

// Anchors this program's instance handle.
char g_instanceAnchor;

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
  if (exe.size() <= root.size() + 1 || exe.compare(0, root.size(), root) != 0 ||
      exe[root.size()] != '/')
    return false;
  if (relative) *relative = exe.substr(root.size() + 1);
  return true;
}

// Whether pid is a program of this device, still the process that its record names. *start
// receives its start time.
bool IsDeviceProgram(pid_t pid, unsigned long long* start) {
  ProcessRecord record;
  if (!LiveProcessRecord((DWORD)pid, &record) || !UnderFsRoot(record.program, nullptr))
    return false;
  *start = record.start;
  return true;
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

// One thread per program waits for the end of every process it has a handle to. The objects it
// watches are listed here as well as in the kernel's epoll set, so that the watcher's references
// are held in this program's own memory, where a leak checker sees them.
struct ExitWatcher {
  std::mutex lock;
  int epfd = -1;
  std::unordered_set<ProcessObject*> watched;  // guarded by lock
};

ExitWatcher& TheExitWatcher() {
  static auto* w = new ExitWatcher;
  return *w;
}

void ProcessEnded(ProcessObject* p) {
  DWORD code = p->child ? ReapChild((DWORD)p->pid, p->start, true)
                        : ExitCodeOfEnded((DWORD)p->pid, p->start);
  std::lock_guard<nvk::OwnedMutex> lk(StateLock());
  p->ended = true;
  p->exitCode = code;
  p->NotifyLocked();
}

void ExitWatchLoop(int epfd, int stopFd) {
  struct epoll_event events[16];
  for (;;) {
    if (!WaitReadableOrStopped(epfd, stopFd)) return;
    int n = epoll_wait(epfd, events, 16, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    for (int i = 0; i < n; ++i) {
      auto* p = static_cast<ProcessObject*>(events[i].data.ptr);
      epoll_ctl(epfd, EPOLL_CTL_DEL, p->pidfd, nullptr);
      ProcessEnded(p);
      {
        ExitWatcher& w = TheExitWatcher();
        std::lock_guard<std::mutex> lk(w.lock);
        w.watched.erase(p);
      }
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
    if (!StartBackgroundThread([fd](int stopFd) { ExitWatchLoop(fd, stopFd); })) {
      close(fd);
      return false;
    }
    w.epfd = fd;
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
  w.watched.insert(p);
  return true;
}

ProcessObject* SelfObject() {
  static ProcessObject* self = [] {
    unsigned long long start = 0;
    if (!StartTimeOf((DWORD)getpid(), &start)) start = 0;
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
  if (!ProgramFileOf(0, &exe)) return false;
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

void RemoveOwnRecord() { RemoveProcessRecord((DWORD)getpid(), SelfObject()->start); }

// Every normal end of a program passes here (returning from main, exit()), with the code it
// was given; a process forked from this one without a new program is not this program.
void RecordOwnEnd(int status, void*) {
  if (getpid() != SelfObject()->pid) return;
  RecordExitCode((DWORD)status);
  RemoveOwnRecord();
}

// Records a program just started, so that it can be opened and ended at once.
void RecordStartedProgram(pid_t pid, unsigned long long* start) {
  ProcessRecord record;
  if (!StartTimeOf((DWORD)pid, &record.start)) return;
  *start = record.start;
  if (ProgramFileOf((DWORD)pid, &record.program)) WriteProcessRecord((DWORD)pid, record);
}

}  // namespace

KObject* CurrentProcessObjectRef() {
  ProcessObject* self = SelfObject();
  self->AddRef();
  return self;
}

void RecordExitCode(DWORD exitCode) {
  WriteExitRecord((DWORD)getpid(), SelfObject()->start, exitCode);
}

void StartKernelProcess(int argc, char** argv) {
  nvdev::NoteDeviceRootInUse();
  // A program that keeps the C library's defaults only runs slower.
  (void)nvbase::TuneHeap();
  CommandLine() = nvtext::FromUtf8(argc >= 2 && argv[1] ? std::string(argv[1]) : std::string());
  ProcessRecord record;
  record.start = SelfObject()->start;
  if (ProgramFileOf(0, &record.program)) {
    WriteProcessRecord((DWORD)getpid(), record);
    on_exit(RecordOwnEnd, nullptr);
  }
  SweepProcessRecords();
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
  RecordStartedProgram(pid, &start);
  ProcessObject* obj = new ProcessObject(pid, pidfd, start, true, false);
  if (pidfd < 0 || !WatchExit(obj)) {
    // No pidfd to watch: a thread of its own waits for the child.
    obj->AddRef();
    std::thread([obj] {
      DWORD code = ReapChild((DWORD)obj->pid, obj->start, true);
      {
        std::lock_guard<nvk::OwnedMutex> lk(StateLock());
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
  if (!IsDeviceProgram(pid, &start) || PidfdSignal(pidfd, 0) != 0) {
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
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    ended = p->ended;
  }
  unsigned long long start = 0;
  // A child started here is known by its pidfd from the start; one opened by id must still
  // match the record its program made.
  bool known = p->child ? StartTimeOf((DWORD)p->pid, &start) : IsDeviceProgram(p->pid, &start);
  bool allowed = !ended && known && start == p->start && PidfdSignal(p->pidfd, 0) == 0;
  if (!allowed) {
    p->Release();
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  WriteExitRecord((DWORD)p->pid, p->start, uExitCode);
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
    std::lock_guard<nvk::OwnedMutex> lk(StateLock());
    *lpExitCode = p->ended ? p->exitCode : STILL_ACTIVE;
  }
  p->Release();
  return TRUE;
}

void ExitProcess(UINT uExitCode) {
  // The threads the program stopped on its way out (its data worker, its log's writer) are
  // gone before it is: exit() joins them after the static objects, which _exit skips.
  ThreadStacks::Instance().JoinEnded(ThreadStacks::kEndJoinMs);
  RecordExitCode(uExitCode);
  RemoveOwnRecord();
  fflush(nullptr);
  _exit((int)(uExitCode & 0xFFu));
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::string exe;
  const bool library = hModule && hModule != (HMODULE)&g_instanceAnchor;
  if (library && !LibraryFileOf(hModule, &exe)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (!library && !ProgramFileOf(0, &exe)) {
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
