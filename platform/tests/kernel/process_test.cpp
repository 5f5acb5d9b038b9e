// Processes: the one command-line text, exit codes, waiting, and ending only programs of this
// device.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel_test_util.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes its command line and its module path to report.txt in the device root.
NV_TEST_CHILD(report) {
  WCHAR module[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, module, MAX_PATH)) return 3;
  std::ofstream out(fs::path(nvtest::DeviceRoot()) / "report.txt", std::ios::binary);
  out << nvtext::ToUtf8(GetCommandLineW()) << "\n" << nvtext::ToUtf8(module);
  return GetModuleHandleW(nullptr) ? 0 : 4;
}

NV_TEST_CHILD(exitwith) { ExitProcess((UINT)strtoul(args.c_str(), nullptr, 10)); }

// Sets "linger ready" and stays until it is ended (at most 20 s).
NV_TEST_CHILD(linger) {
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"linger ready");
  if (!ready) return 3;
  SetEvent(ready);
  Sleep(20000);
  return 0;
}

struct Lingering {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"linger ready");
  kt::Child child;
  ~Lingering() {
    if (child.process) TerminateProcess(child.process, 0);
    CloseHandle(ready);
  }
  bool Start() {
    if (!kt::Start(&child, u"nvchild:linger")) return false;
    HANDLE both[] = {ready, child.process};
    return WaitForMultipleObjects(2, both, FALSE, 10000) == WAIT_OBJECT_0;
  }
};

// A host process started behind the layer's back; ended and reaped at the end of the test.
struct Stranger {
  pid_t pid = 0;
  explicit Stranger(const std::string& program) {
    std::string p = program;
    std::string arg = "30";
    char* argv[] = {p.data(), arg.data(), nullptr};
    if (posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ) != 0) pid = 0;
  }
  ~Stranger() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  bool Alive() const { return pid > 0 && kill(pid, 0) == 0; }
};

TEST(Processes, CommandLineIsReadBackWhole) {
  const std::u16string cmd =
      u"nvchild:report  two  spaces \"quoted \\\" text\" 'single' tab\there \u00fcn\u00ef \u20ac end ";
  kt::Child child;
  ASSERT_TRUE(kt::Start(&child, cmd));
  EXPECT_EQ(child.Finish(), 0u);
  std::string report = ReadFile(fs::path(nvtest::DeviceRoot()) / "report.txt");
  EXPECT_EQ(report, nvtext::ToUtf8(cmd.c_str()) + "\n\\program files\\quelmor\\nimbova\\nvchild.exe");
}

TEST(Processes, ExitCodesKeepAll32Bits) {
  for (DWORD code : {0u, 7u, 255u, 256u, 911u, 912u, 0xC0000005u}) {
    kt::Child child;
    ASSERT_TRUE(kt::Start(&child, u"nvchild:exitwith " + nvtext::FromUtf8(std::to_string(code))));
    EXPECT_EQ(child.Finish(), code);
  }
}

TEST(Processes, BareNameIsFoundInTheWindowsFolder) {
  ASSERT_FALSE(nvtest::InstallSelf(u"\\Windows\\nvbare.exe").empty());
  std::u16string cmd = u"nvchild:exitwith 3";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(u"NVBARE", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_TRUE(GetExitCodeThread(pi.hThread, &code));
  EXPECT_EQ(code, 3u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST(Processes, StartFailuresAreReported) {
  std::u16string cmd = u"x";
  PROCESS_INFORMATION pi = {};
  EXPECT_FALSE(CreateProcessW(u"\\windows\\missing.exe", cmd.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CreateProcessW(u"\\..\\..\\bin\\sleep", cmd.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, nullptr, &pi));
  EXPECT_FALSE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(Processes, RunningChildTimesOutThenEndsWithTheTerminateCode) {
  Lingering l;
  ASSERT_TRUE(l.Start());
  EXPECT_EQ(WaitForSingleObject(l.child.process, 0), (DWORD)WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(l.child.process, &code));
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  EXPECT_TRUE(TerminateProcess(l.child.process, 999));
  EXPECT_EQ(l.child.Finish(), 999u);
  // An ended process cannot be ended again.
  EXPECT_FALSE(TerminateProcess(l.child.process, 1));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

TEST(Processes, OpenedByIdAndEnded) {
  Lingering l;
  ASSERT_TRUE(l.Start());
  HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, l.child.pid);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(TerminateProcess(h, 999));
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  CloseHandle(h);
  EXPECT_EQ(l.child.Finish(), 999u);
}

TEST(Processes, ProcessesThatAreNotDeviceProgramsAreRefused) {
  Stranger sleeper("/bin/sleep");
  ASSERT_TRUE(sleeper.Alive());
  EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, (DWORD)sleeper.pid), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);

  // A copy inside the device's file system that was not started as a program of the device
  // (it never recorded itself) is refused as well.
  fs::path inside = fs::path(nvtest::DeviceRoot()) / "fs" / "windows" / "sleep.exe";
  fs::create_directories(inside.parent_path());
  fs::copy_file("/bin/sleep", inside);
  Stranger copy(inside.string());
  ASSERT_TRUE(copy.Alive());
  EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, (DWORD)copy.pid), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_TRUE(sleeper.Alive());
  EXPECT_TRUE(copy.Alive());

  // An id that names no process at all.
  Stranger gone("/bin/true");
  waitpid(gone.pid, nullptr, 0);
  DWORD freeId = (DWORD)gone.pid;
  gone.pid = 0;
  EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, freeId), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(Processes, StaleRecordIsRefused) {
  Lingering l;
  ASSERT_TRUE(l.Start());
  HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, l.child.pid);
  ASSERT_NE(h, nullptr);
  fs::path record = fs::path(nvtest::DeviceRoot()) / "run" / "procs" / std::to_string(l.child.pid);
  std::string original = ReadFile(record);
  ASSERT_FALSE(original.empty());
  // The record now speaks of an earlier process that had the same id.
  unsigned long long start = std::stoull(original);
  std::string stale = std::to_string(start - 1) + original.substr(original.find('\n'));
  { std::ofstream(record, std::ios::binary | std::ios::trunc) << stale; }
  EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, l.child.pid), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(TerminateProcess(h, 999));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(WaitForSingleObject(l.child.process, 0), (DWORD)WAIT_TIMEOUT);

  { std::ofstream(record, std::ios::binary | std::ios::trunc) << original; }
  EXPECT_TRUE(TerminateProcess(h, 998));
  EXPECT_EQ(l.child.Finish(), 998u);
  CloseHandle(h);
}

TEST(Processes, OwnProcessAndModule) {
  HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(self, &code));
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(self, 0), (DWORD)WAIT_TIMEOUT);
  CloseHandle(self);
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);

  // This test program lies outside the device: its name alone, at the root.
  WCHAR buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  EXPECT_EQ(std::u16string(buf, n), u"\\platform_kernel_tests");
  WCHAR small[5];
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(small), u"\\pla");
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

}  // namespace
