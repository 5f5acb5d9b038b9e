// Shared helpers of the kernel tests: starting this test program as a child of the device.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"

namespace kt {

// Starts the child program NAME of this test file with the given arguments; the process handle
// (null on failure) and its id.
struct Child {
  HANDLE process = nullptr;
  DWORD pid = 0;
  ~Child() {
    if (!process) return;
    // A test that failed half-way leaves no program behind: one still waiting for the test would
    // keep its device and its output open.
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
  }
  // The child's exit code once it ended (waiting at most 10 s), or 0xDEADBEEF.
  DWORD Finish() {
    if (!process || WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) return 0xDEADBEEF;
    DWORD code = 0xDEADBEEF;
    GetExitCodeProcess(process, &code);
    return code;
  }
};

inline bool Start(Child* child, const std::u16string& commandLine,
                  const std::u16string& devicePath = u"\\program files\\quelmor\\nimbova\\nvchild.exe") {
  std::u16string program = nvtest::InstallSelf(devicePath);
  if (program.empty()) return false;
  std::u16string cmd = commandLine;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &pi))
    return false;
  CloseHandle(pi.hThread);
  child->process = pi.hProcess;
  child->pid = pi.dwProcessId;
  return true;
}

}  // namespace kt
