// Exit codes of ended processes, for parents and for other holders of a handle (the rules are
// in process_exit.h).
#include "platform/kernel/process_exit.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/process_record.h"

namespace nvk {

DWORD ExitCodeOfSignal(int signal) { return 128u + (DWORD)signal; }

const DWORD kEndedAbnormally = 128u + SIGKILL;

namespace {

DWORD ExitCodeOfWaitStatus(int status) {
  if (WIFEXITED(status)) return (DWORD)WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return ExitCodeOfSignal(WTERMSIG(status));
  return kEndedAbnormally;
}

DWORD ExitCodeOfChildInfo(const siginfo_t& si) {
  if (si.si_pid == 0) return kEndedAbnormally;
  if (si.si_code == CLD_EXITED) return (DWORD)si.si_status;
  return ExitCodeOfSignal(si.si_status);
}

}  // namespace

DWORD ReapChild(DWORD pid, unsigned long long start, bool block) {
  siginfo_t si;
  memset(&si, 0, sizeof si);
  int peek = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
  while (waitid(P_PID, (id_t)pid, &si, peek) != 0 && errno == EINTR) {
  }
  DWORD code = 0;
  if (!ReadExitRecord(pid, start, &code)) {
    code = ExitCodeOfChildInfo(si);
    // Written while the child is still unreaped, so that no other reader finds neither.
    WriteExitRecord(pid, start, code);
  }
  RemoveProcessRecord(pid, start);
  memset(&si, 0, sizeof si);
  while (waitid(P_PID, (id_t)pid, &si, WEXITED | WNOHANG) != 0 && errno == EINTR) {
  }
  return code;
}

DWORD ExitCodeOfEnded(DWORD pid, unsigned long long start) {
  DWORD code = 0;
  if (ReadExitRecord(pid, start, &code)) return code;
  int status = 0;
  if (UnreapedWaitStatus(pid, start, &status)) return ExitCodeOfWaitStatus(status);
  if (ReadExitRecord(pid, start, &code)) return code;
  return kEndedAbnormally;
}

}  // namespace nvk
