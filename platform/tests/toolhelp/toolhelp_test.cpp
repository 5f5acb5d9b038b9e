// ToolHelp snapshots of the device's processes, with a real child program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "platform/toolhelp/toolhelp.h"

// Runs in the child process. The parent created both named events before starting it, so these
// calls open the parent's events instead of making new ones, and the two programs can signal each
// other.
NV_TEST_CHILD(waitForRelease) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"toolhelp child ready");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"toolhelp child release");
  SetEvent(ready);
  // The limit lets the child end by itself after ten seconds if the parent's test stops early and
  // never sets the event.
  WaitForSingleObject(release, 10000);
  CloseHandle(ready);
  CloseHandle(release);
  return 0;
}

namespace {

// Takes a new snapshot on each call, so a caller that wants to see a change has to call again;
// entries from an earlier list do not update.
std::vector<PROCESSENTRY32> Processes() {
  std::vector<PROCESSENTRY32> list;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPNOHEAPS | TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
  EXPECT_NE(snap, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 pe = {};
  // The record's size has to be set before the first call; a size that is too small is refused, as
  // the heap test at the end shows.
  pe.dwSize = sizeof pe;
  for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe)) list.push_back(pe);
  // Tells a list read to its end from a walk that broke off with another error. It has to come
  // before the snapshot is closed, since that call may change the last error.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  CloseToolhelp32Snapshot(snap);
  return list;
}

// Lists threads of other programs as well as this one; callers pick out theirs by
// th32OwnerProcessID.
std::vector<THREADENTRY32> Threads() {
  std::vector<THREADENTRY32> list;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 te = {};
  te.dwSize = sizeof te;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) list.push_back(te);
  CloseHandle(snap);
  return list;
}

// The argument is the event handle itself. The thread does nothing but stay alive, so that it can
// be listed, until the event is set or ten seconds pass.
DWORD Worker(LPVOID p) {
  WaitForSingleObject((HANDLE)p, 10000);
  return 0;
}

TEST(Toolhelp, ListsThisProcessAndItsThreads) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD workerId = 0;
  HANDLE worker = CreateThread(nullptr, 0, &Worker, stop, 0, &workerId);

  auto procs = Processes();
  auto me = std::find_if(procs.begin(), procs.end(),
                         [](const PROCESSENTRY32& p) { return p.th32ProcessID == GetCurrentProcessId(); });
  ASSERT_NE(me, procs.end());
  EXPECT_EQ(std::u16string(me->szExeFile), u"platform_toolhelp_tests");
  // The testing thread and the worker make two; it is a lower bound because the process may run
  // further threads.
  EXPECT_GE(me->cntThreads, 2u);
  // Nothing of the host outside the device: the first process of the host is not listed.
  EXPECT_TRUE(std::none_of(procs.begin(), procs.end(), [](const PROCESSENTRY32& p) { return p.th32ProcessID == 1; }));

  auto threads = Threads();
  // Both the calling thread and the one just created must be listed, each with this process as its
  // owner.
  for (DWORD id : {GetCurrentThreadId(), workerId}) {
    auto t = std::find_if(threads.begin(), threads.end(), [id](const THREADENTRY32& e) { return e.th32ThreadID == id; });
    ASSERT_NE(t, threads.end()) << id;
    EXPECT_EQ(t->th32OwnerProcessID, GetCurrentProcessId());
  }
  // The order matters: the worker is released, then waited for, and only then is the event closed,
  // because the worker waits on that handle.
  SetEvent(stop);
  WaitForSingleObject(worker, 5000);
  CloseHandle(worker);
  CloseHandle(stop);
}

// A child program of the device that says when it runs and waits until it is released.
struct WaitingChild {
  // Both events exist as soon as the object does, before Start can run, so the child finds them by
  // name. They are manual-reset and stay set, so it does not matter which side reaches its wait
  // first.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"toolhelp child ready");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"toolhelp child release");
  // Zeroed so that the destructor can tell whether there are process and thread handles to close
  // when Start failed or was never called.
  PROCESS_INFORMATION pi = {};
  bool Start() {
    std::u16string exe = nvtest::InstallSelf();
    // A local string and not a literal, because CreateProcessW takes a writable command line. The
    // part after the colon names the child function above.
    std::u16string cmd = u"nvchild:waitForRelease";
    return CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi);
  }
  // Closes handles only; it neither releases the child nor waits for it. A test that needs the
  // child gone sets release and waits for the process first.
  ~WaitingChild() {
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    CloseHandle(ready);
    CloseHandle(release);
  }
};

TEST(Toolhelp, ListsAChildProgramOfTheDevice) {
  WaitingChild c;
  ASSERT_TRUE(c.Start());
  HANDLE ready = c.ready;
  HANDLE release = c.release;
  const PROCESS_INFORMATION& pi = c.pi;
  // From here on the child is running its own code and stays alive until released, so the lists
  // below cannot miss it by timing.
  ASSERT_EQ(WaitForSingleObject(ready, 10000), (DWORD)WAIT_OBJECT_0);

  auto procs = Processes();
  auto child = std::find_if(procs.begin(), procs.end(),
                            [&](const PROCESSENTRY32& p) { return p.th32ProcessID == pi.dwProcessId; });
  ASSERT_NE(child, procs.end());
  EXPECT_EQ(std::u16string(child->szExeFile), u"nvchild.exe");
  EXPECT_EQ(child->th32ParentProcessID, GetCurrentProcessId());
  EXPECT_GE(child->cntThreads, 1u);
  auto threads = Threads();
  EXPECT_TRUE(std::any_of(threads.begin(), threads.end(),
                          [&](const THREADENTRY32& t) { return t.th32OwnerProcessID == pi.dwProcessId; }));

  SetEvent(release);
  // The process handle is signalled when the child has ended; only after that must a new snapshot
  // no longer list it.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), (DWORD)WAIT_OBJECT_0);
  procs = Processes();
  EXPECT_TRUE(std::none_of(procs.begin(), procs.end(),
                           [&](const PROCESSENTRY32& p) { return p.th32ProcessID == pi.dwProcessId; }));
}

// A program is listed from the moment CreateProcess returns, and under its own name after its
// file was replaced by a new installation.
TEST(Toolhelp, ListsAProgramFromItsStartAndAfterItsFileIsReplaced) {
  WaitingChild c;
  ASSERT_TRUE(c.Start());
  HANDLE ready = c.ready;
  HANDLE release = c.release;
  const PROCESS_INFORMATION& pi = c.pi;
  // Gives the listed name, or a marker text when the process is missing, so that one comparison
  // checks both presence and name.
  auto listedAs = [&](const std::vector<PROCESSENTRY32>& procs) {
    auto it = std::find_if(procs.begin(), procs.end(),
                           [&](const PROCESSENTRY32& p) { return p.th32ProcessID == pi.dwProcessId; });
    return it == procs.end() ? std::u16string(u"(not listed)") : std::u16string(it->szExeFile);
  };
  // Deliberately ahead of the wait for ready: the child may not have reached its own code yet and
  // must be listed under its name all the same.
  EXPECT_EQ(listedAs(Processes()), u"nvchild.exe");

  ASSERT_EQ(WaitForSingleObject(ready, 10000), (DWORD)WAIT_OBJECT_0);
  std::filesystem::path file =
      std::filesystem::path(nvtest::DeviceRoot()) / "fs" / "program files" / "quelmor" / "nimbova" / "nvchild.exe";
  // The new file is written beside the old one and then renamed over it. The running program keeps
  // the old file, which no longer has a name in the directory, so its listed name must not depend
  // on that file still being there.
  std::filesystem::copy_file(file, file.string() + ".new");
  std::filesystem::rename(file.string() + ".new", file);
  EXPECT_EQ(listedAs(Processes()), u"nvchild.exe");

  SetEvent(release);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(listedAs(Processes()), u"(not listed)");
}

TEST(Toolhelp, HeapReportOfThisProcess) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPHEAPLIST, GetCurrentProcessId());
  ASSERT_NE(snap, INVALID_HANDLE_VALUE);
  HEAPLIST32 hl = {};
  hl.dwSize = sizeof hl;
  ASSERT_TRUE(Heap32ListFirst(snap, &hl));
  EXPECT_EQ(hl.th32ProcessID, GetCurrentProcessId());
  EXPECT_TRUE(hl.dwFlags & HF32_DEFAULT);
  DWORD ram = 0, vm = 0;
  HEAPENTRY32 he = {};
  he.dwSize = sizeof he;
  int blocks = 0;
  // The walk takes the process and heap ids from the heap list record read above. Each block's
  // size goes to one of two sums by a flag bit, and exactly two blocks are expected.
  for (BOOL ok = Heap32First(snap, &he, hl.th32ProcessID, hl.th32HeapID); ok; ok = Heap32Next(snap, &he)) {
    ++blocks;
    (he.dwFlags & 0x10 ? vm : ram) += he.dwBlockSize;
  }
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  EXPECT_EQ(blocks, 2);
  EXPECT_GT(ram, 0u);
  // There is one heap only, so the second step already reports the end of the list.
  EXPECT_FALSE(Heap32ListNext(snap, &hl));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  EXPECT_TRUE(CloseToolhelp32Snapshot(snap));

  // Without heaps, for a process outside the device, and with a record too small.
  snap = CreateToolhelp32Snapshot(TH32CS_SNAPHEAPLIST | TH32CS_SNAPNOHEAPS, 0);
  // The no-heaps flag wins over the heap list flag: the snapshot is valid but its list is empty,
  // so the first call reports the end and not a bad parameter.
  EXPECT_FALSE(Heap32ListFirst(snap, &hl));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  PROCESSENTRY32 pe = {};
  // Smaller than the record, so the call must be refused with a parameter error and not with the
  // end of a list.
  pe.dwSize = 8;
  EXPECT_FALSE(Process32First(snap, &pe));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  CloseHandle(snap);
  // Process 1 belongs to the host and not to the device, so no snapshot is made. Failure is
  // INVALID_HANDLE_VALUE, not null, which is what callers have to test for.
  EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPHEAPLIST, 1), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

}  // namespace
