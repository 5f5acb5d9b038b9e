// Processes: the one command-line text, exit codes, waiting, and ending only programs of this
// device.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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

// Sets "ending ready", waits for "ending go" and then ends as args say: "exit N" (ExitProcess),
// "return N" (from the entry point), "segv" (a crash), or "wait" (until it is killed).
NV_TEST_CHILD(ending) {
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ending ready");
  HANDLE go = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ending go");
  if (!ready || !go) return 3;
  SetEvent(ready);
  WaitForSingleObject(go, 20000);
  // "segv" and "wait" carry no number.
  const size_t space = args.find(' ');
  DWORD code =
      space == std::string::npos ? 0 : (DWORD)strtoul(args.c_str() + space + 1, nullptr, 10);
  if (args.rfind("exit ", 0) == 0) ExitProcess(code);
  if (args.rfind("return ", 0) == 0) return (int)code;
  if (args == "segv") {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // A crash nobody catches: AddressSanitizer's handler would report it and exit with 1.
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
  }
  Sleep(20000);
  return 4;
}

// Opens the process named by args, sets "observer ready", and writes the exit code it sees
// through that handle to observed.txt in the device root.
NV_TEST_CHILD(observe) {
  HANDLE h =
      OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, (DWORD)strtoul(args.c_str(), nullptr, 10));
  if (!h) return 3;
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"observer ready");
  SetEvent(ready);
  if (WaitForSingleObject(h, 20000) != WAIT_OBJECT_0) return 4;
  DWORD code = 0xDEADBEEF;
  GetExitCodeProcess(h, &code);
  std::ofstream(fs::path(nvtest::DeviceRoot()) / "observed.txt") << code;
  return 0;
}

// Starts "nvchild:ending wait", writes its id to orphan.txt and ends at once, leaving it
// without its parent.
NV_TEST_CHILD(orphan) {
  kt::Child child;
  if (!kt::Start(&child, u"nvchild:ending wait", u"\\windows\\nvorphan.exe")) return 3;
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ending ready");
  if (WaitForSingleObject(ready, 10000) != WAIT_OBJECT_0) return 4;
  std::ofstream(fs::path(nvtest::DeviceRoot()) / "orphan.txt") << child.pid;
  // It outlives this program: that is what the test looks at.
  CloseHandle(child.process);
  child.process = nullptr;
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
    return WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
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
      u"nvchild:report  two  spaces \"quoted \\\" text\" 'single' tab\there \u00fcn\u00ef \u20ac "
      u"end ";
  kt::Child child;
  ASSERT_TRUE(kt::Start(&child, cmd));
  EXPECT_EQ(child.Finish(), 0u);
  std::string report = ReadFile(fs::path(nvtest::DeviceRoot()) / "report.txt");
  EXPECT_EQ(report,
            nvtext::ToUtf8(cmd.c_str()) + "\n\\program files\\quelmor\\nimbova\\nvchild.exe");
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

// Every way a program can end, seen through the handle of its parent, through a handle opened
// by id in the same program, and from another program of the device.
TEST(Processes, EveryHandleGivesTheRealEnding) {
  struct Case {
    const char16_t* how;
    int killWith;  // a signal the test sends instead of letting the program end
    DWORD code;
  } cases[] = {
      {u"exit 0", 0, 0u},
      {u"exit 7", 0, 7u},
      {u"exit 3221225477", 0, 0xC0000005u},
      {u"return 300", 0, 300u},
      {u"segv", 0, 128u + SIGSEGV},
      {u"wait", SIGKILL, 128u + SIGKILL},
      {u"wait", SIGTERM, 128u + SIGTERM},
  };
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, u"ending ready");
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"ending go");
  HANDLE observerReady = CreateEventW(nullptr, FALSE, FALSE, u"observer ready");
  fs::path observed = fs::path(nvtest::DeviceRoot()) / "observed.txt";
  for (const Case& c : cases) {
    std::string what = nvtext::ToUtf8(c.how) + " " + std::to_string(c.killWith);
    ResetEvent(go);
    fs::remove(observed);
    kt::Child child, observer;
    ASSERT_TRUE(kt::Start(&child, std::u16string(u"nvchild:ending ") + c.how)) << what;
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0) << what;
    HANDLE opened = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, child.pid);
    ASSERT_NE(opened, nullptr) << what;
    ASSERT_TRUE(kt::Start(&observer,
                          u"nvchild:observe " + nvtext::FromUtf8(std::to_string(child.pid)),
                          u"\\windows\\nvobserver.exe"))
        << what;
    HANDLE waits[] = {observerReady, observer.process};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 60000), WAIT_OBJECT_0) << what;
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, (DWORD)STILL_ACTIVE) << what;

    if (c.killWith) {
      ASSERT_EQ(kill((pid_t)child.pid, c.killWith), 0);
    } else {
      SetEvent(go);
    }
    EXPECT_EQ(child.Finish(), c.code) << what;
    ASSERT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0) << what;
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, c.code) << what;
    CloseHandle(opened);
    EXPECT_EQ(observer.Finish(), 0u) << what;
    EXPECT_EQ(ReadFile(observed), std::to_string(c.code)) << what;
  }
  CloseHandle(observerReady);
  CloseHandle(go);
  CloseHandle(ready);
}

// A program whose parent is gone is reaped by a process outside the device; killed, it still
// does not count as a success.
TEST(Processes, KilledOrphanDoesNotEndWithSuccess) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"ending ready");
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"ending go");
  kt::Child parent;
  ASSERT_TRUE(kt::Start(&parent, u"nvchild:orphan"));
  ASSERT_EQ(parent.Finish(), 0u);
  DWORD pid = (DWORD)std::stoul(ReadFile(fs::path(nvtest::DeviceRoot()) / "orphan.txt"));
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(kill((pid_t)pid, SIGKILL), 0);
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, 128u + SIGKILL);
  CloseHandle(h);
  CloseHandle(go);
  CloseHandle(ready);
}

// The program can be opened and ended the moment CreateProcess returns, before it has run any
// of its own code.
TEST(Processes, StartedProgramCanBeEndedAtOnce) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"ending ready");
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"ending go");
  for (int round = 0; round < 3; ++round) {
    kt::Child child;
    ASSERT_TRUE(kt::Start(&child, u"nvchild:ending wait"));
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, child.pid);
    ASSERT_NE(h, nullptr) << round << ": " << GetLastError();
    EXPECT_TRUE(TerminateProcess(h, 41));
    EXPECT_EQ(child.Finish(), 41u);
    CloseHandle(h);
  }
  CloseHandle(go);
  CloseHandle(ready);
}

// Installing over a running program replaces its file; the program stays itself and can still
// be opened and ended, through a new handle and through its parent's.
TEST(Processes, ReplacedProgramFileKeepsTheProgram) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"ending ready");
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"ending go");
  for (bool byParent : {false, true}) {
    ResetEvent(ready);
    kt::Child child;
    ASSERT_TRUE(kt::Start(&child, u"nvchild:ending wait"));
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    fs::path file = fs::path(nvtest::DeviceRoot()) / "fs" / "program files" / "quelmor" /
                    "nimbova" / "nvchild.exe";
    fs::path fresh = file.string() + ".new";
    fs::copy_file(file, fresh);
    fs::rename(fresh, file);
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, child.pid);
    ASSERT_NE(h, nullptr) << GetLastError();
    EXPECT_TRUE(TerminateProcess(byParent ? child.process : h, 42));
    EXPECT_EQ(child.Finish(), 42u);
    CloseHandle(h);
  }
  CloseHandle(go);
  CloseHandle(ready);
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
