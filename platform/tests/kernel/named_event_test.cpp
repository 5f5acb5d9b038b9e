// Named events: one name space for the whole device, alive while any program holds the name,
// and set and waited on across programs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "kernel_test_util.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/device/device.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {


// "NAME": holds the named event NAME, tells the parent through "NAME ready" and keeps the name
// until the parent sets "NAME release" (or it is killed). Exit code 0 when the name was new to
// it, 2 when it already existed, 3 on a failure.
NV_TEST_CHILD(hold) {
  std::u16string name = nvtext::FromUtf8(args);
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  int code = !held ? 3 : GetLastError() == ERROR_ALREADY_EXISTS ? 2 : 0;
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, (name + u" ready").c_str());
  HANDLE release = OpenEventW(EVENT_ALL_ACCESS, FALSE, (name + u" release").c_str());
  if (!ready || !release) return 3;
  SetEvent(ready);
  if (WaitForSingleObject(release, 20000) != WAIT_OBJECT_0) return 3;
  CloseHandle(held);
  return code;
}

// "NAME": waits for the auto-reset event NAME (created by the parent) after telling the parent
// through "NAME ready". Exit code 0 when it was woken, 1 on a time-out, 3 on a failure.
NV_TEST_CHILD(waitfor) {
  std::u16string name = nvtext::FromUtf8(args);
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  if (!ev || GetLastError() != ERROR_ALREADY_EXISTS) return 3;
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, (name + u" ready").c_str());
  if (!ready) return 3;
  // Waits among a local event too, as a thread that also waits for its own work would.
  HANDLE local = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[] = {local, ev};
  SetEvent(ready);
  // Only a guard against a hang: the exit code, not the time taken, tells a wake from a time-out.
  DWORD r = WaitForMultipleObjects(2, both, FALSE, 120000);
  return r == WAIT_OBJECT_0 + 1 ? 0 : r == WAIT_TIMEOUT ? 1 : 3;
}

// "NAME": sets the named event NAME.
NV_TEST_CHILD(setter) {
  HANDLE ev = OpenEventW(EVENT_ALL_ACCESS, FALSE, nvtext::FromUtf8(args).c_str());
  return ev && SetEvent(ev) ? 0 : 3;
}

// "NAME": a program whose second thread keeps waiting on the named event NAME, a short while at
// a time, while its first thread answers messages to its window "NAME" until asked to quit.
DWORD WINAPI KeepWaiting(LPVOID param) {
  for (;;) WaitForSingleObject((HANDLE)param, 5);
}

LRESULT CALLBACK AnswerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) return (LRESULT)(wParam + 1);
  if (msg == WM_USER + 1) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

NV_TEST_CHILD(waitandanswer) {
  std::u16string name = nvtext::FromUtf8(args);
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  WNDCLASSW wc{};
  wc.lpfnWndProc = AnswerProc;
  wc.lpszClassName = u"NVTestAnswer";
  if (!ev || !RegisterClassW(&wc)) return 3;
  if (!CreateWindowW(u"NVTestAnswer", name.c_str(), WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr)) return 3;
  HANDLE thread = CreateThread(nullptr, 0, KeepWaiting, ev, 0, nullptr);
  if (!thread) return 3;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

struct HeldByChild {
  HANDLE ready = nullptr;
  HANDLE release = nullptr;
  kt::Child child;
  ~HeldByChild() {
    if (ready) CloseHandle(ready);
    if (release) CloseHandle(release);
  }
  // Starts a child holding name and waits until it holds it.
  bool Start(const std::u16string& name) {
    ready = CreateEventW(nullptr, TRUE, FALSE, (name + u" ready").c_str());
    release = CreateEventW(nullptr, TRUE, FALSE, (name + u" release").c_str());
    ResetEvent(ready);  // an earlier holder may have left it set
    if (!kt::Start(&child, u"nvchild:hold " + name)) {
      ADD_FAILURE() << "start failed " << GetLastError();
      return false;
    }
    HANDLE both[] = {ready, child.process};
    DWORD r = WaitForMultipleObjects(2, both, FALSE, 10000);
    if (r != WAIT_OBJECT_0) ADD_FAILURE() << "wait gave " << r << " error " << GetLastError();
    return r == WAIT_OBJECT_0;
  }
};

// Whether CreateEventW finds the name held elsewhere; closes the handle again.
bool NameHeld(const std::u16string& name) {
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  EXPECT_NE(h, nullptr);
  bool held = GetLastError() == ERROR_ALREADY_EXISTS;
  CloseHandle(h);
  return held;
}

TEST(NamedEvents, OneEventPerNameWithinAProgramWhateverTheCase) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"NVUpdater");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  HANDLE b = CreateEventW(nullptr, FALSE, TRUE, u"nvupdater");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  // The second creation opened the first event: manual reset, not signalled.
  EXPECT_EQ(WaitForSingleObject(b, 0), (DWORD)WAIT_TIMEOUT);
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  HANDLE c = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"NVUPDATER");
  ASSERT_NE(c, nullptr);
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_TRUE(NameHeld(u"NVUpdater"));  // c still holds it
  CloseHandle(c);
  EXPECT_FALSE(NameHeld(u"NVUpdater"));
  SetLastError(0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"NVUpdater"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(NamedEvents, NamesNeverLeaveTheRunFolder) {
  namespace fs = std::filesystem;
  const std::u16string names[] = {u"..\\..\\escape", u"../../escape", u"/tmp/x", u".", u"a\\b:c*?",
                                  std::u16string(300, u'\u00e9')};
  std::vector<HANDLE> handles;
  for (const auto& n : names) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, n.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    handles.push_back(h);
  }
  // Each name is its own event, all of them files directly inside run/events.
  size_t files = 0;
  fs::path events = fs::path(nvtest::DeviceRoot()) / "run" / "events";
  for (auto& e : fs::directory_iterator(events)) {
    EXPECT_TRUE(e.is_regular_file());
    ++files;
  }
  EXPECT_EQ(files, std::size(names));
  for (auto& e : fs::recursive_directory_iterator(nvtest::DeviceRoot())) {
    if (e.path().parent_path() == events) continue;
    EXPECT_EQ(e.path().filename().string().find("escape"), std::string::npos) << e.path();
  }
  EXPECT_FALSE(fs::exists(fs::path(nvtest::DeviceRoot()).parent_path() / "escape"));
  for (HANDLE h : handles) CloseHandle(h);
}

TEST(NamedEvents, HeldByAnotherProgramUntilItExits) {
  HeldByChild holder;
  ASSERT_TRUE(holder.Start(u"Marker Exit"));
  EXPECT_TRUE(NameHeld(u"marker exit"));
  SetEvent(holder.release);
  EXPECT_EQ(holder.child.Finish(), 0u);
  EXPECT_FALSE(NameHeld(u"Marker Exit"));
}

TEST(NamedEvents, FreeAgainWhenTheHolderIsKilled) {
  HeldByChild holder;
  ASSERT_TRUE(holder.Start(u"Marker Kill"));
  EXPECT_TRUE(NameHeld(u"Marker Kill"));
  ASSERT_EQ(kill((pid_t)holder.child.pid, SIGKILL), 0);
  EXPECT_EQ(holder.child.Finish(), 128u + SIGKILL);
  EXPECT_FALSE(NameHeld(u"Marker Kill"));
  // And a new holder elsewhere makes it exist again.
  HeldByChild second;
  ASSERT_TRUE(second.Start(u"Marker Kill"));
  EXPECT_TRUE(NameHeld(u"Marker Kill"));
  SetEvent(second.release);
  EXPECT_EQ(second.child.Finish(), 0u);
}

TEST(NamedEvents, ChildSeesTheNameThisProgramHolds) {
  HANDLE mine = CreateEventW(nullptr, TRUE, FALSE, u"Marker Parent");
  HeldByChild holder;
  ASSERT_TRUE(holder.Start(u"Marker Parent"));
  SetEvent(holder.release);
  EXPECT_EQ(holder.child.Finish(), 2u);
  CloseHandle(mine);
}

TEST(NamedEvents, SetInOneProgramWakesAWaiterInAnother) {
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, u"Wake Me");
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"Wake Me ready");
  kt::Child child;
  ASSERT_TRUE(kt::Start(&child, u"nvchild:waitfor Wake Me"));
  HANDLE both[] = {ready, child.process};
  ASSERT_EQ(WaitForMultipleObjects(2, both, FALSE, 10000), WAIT_OBJECT_0);
  SetEvent(ev);
  EXPECT_EQ(child.Finish(), 0u) << "the waiter over there was not woken";
  // The auto-reset event was taken by the waiter over there.
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
  CloseHandle(ev);
  CloseHandle(ready);
}

TEST(NamedEvents, SetByAnotherProgramWakesAWaitHere) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, u"Wake Parent");
  kt::Child child;
  ASSERT_TRUE(kt::Start(&child, u"nvchild:setter WAKE PARENT"));
  EXPECT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(child.Finish(), 0u);
  // Manual reset: it stays set, here and for others, until reset.
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  ResetEvent(ev);
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
  CloseHandle(ev);
}

// The state letter of a thread of a process in /proc ('S' while it sleeps in a wait).
char ThreadState(DWORD pid) {
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  char buf[512];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  std::string stat(buf, n);
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Two programs wait on the event; this one pulses it, or sets and at once resets it. A
// manual-reset event lets both go, an auto-reset one exactly one.
TEST(NamedEvents, PulseAndSetThenResetReachWaitersInOtherPrograms) {
  struct Case {
    bool manual;
    bool pulse;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "manual " << c.manual << " pulse " << c.pulse);
    std::u16string name = std::u16string(u"Pulse ") + (c.manual ? u"M" : u"A") + (c.pulse ? u"P" : u"S");
    HANDLE ev = CreateEventW(nullptr, c.manual, FALSE, name.c_str());
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (name + u" ready").c_str());
    kt::Child children[2];
    for (kt::Child& child : children) {
      ResetEvent(ready);
      // Each from its own copy: a program file cannot be replaced while it runs.
      std::u16string copy = &child == children ? u"nvchild.exe" : u"nvchild2.exe";
      ASSERT_TRUE(kt::Start(&child, u"nvchild:waitfor " + name, u"\\program files\\" + copy));
      HANDLE both[] = {ready, child.process};
      ASSERT_EQ(WaitForMultipleObjects(2, both, FALSE, 10000), WAIT_OBJECT_0);
      // Told just before its wait: it is waiting once its thread sleeps.
      while (ThreadState(child.pid) != 'S') Sleep(1);
    }
    if (c.pulse) {
      ASSERT_TRUE(PulseEvent(ev));
    } else {
      ASSERT_TRUE(SetEvent(ev));
      ASSERT_TRUE(ResetEvent(ev));
    }
    HANDLE processes[] = {children[0].process, children[1].process};
    DWORD first = WaitForMultipleObjects(2, processes, FALSE, 10000) - WAIT_OBJECT_0;
    ASSERT_LT(first, 2u);
    EXPECT_EQ(children[first].Finish(), 0u);
    kt::Child& other = children[1 - first];
    if (!c.manual) {
      // The other one still waits: a set now is taken by it and does not stay.
      SetEvent(ev);
      EXPECT_EQ(other.Finish(), 0u);
      EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
    } else {
      EXPECT_EQ(other.Finish(), 0u);
      EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);  // and it stays reset
    }
    CloseHandle(ev);
    CloseHandle(ready);
  }
}

// Another program holding the device-wide lock of named events must not stop a program with a
// thread waiting on a named event from answering its messages.
TEST(NamedEvents, AWaiterKeepsItsProgramAnsweringWhileTheDeviceLockIsHeld) {
  kt::Child child;
  ASSERT_TRUE(kt::Start(&child, u"nvchild:waitandanswer Frozen"));
  HWND window = nullptr;
  while (!(window = FindWindowW(u"NVTestAnswer", u"Frozen"))) Sleep(1);
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(window, WM_USER, 41, 0, SMTO_NORMAL, 5000, &answer)) << GetLastError();
  int lock = open((nvdev::RunDir() + "/events.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  for (WPARAM i = 0; i < 3; ++i) {
    EXPECT_TRUE(SendMessageTimeoutW(window, WM_USER, i, 0, SMTO_NORMAL, 3000, &answer)) << i;
    EXPECT_EQ(answer, i + 1);
  }
  close(lock);
  PostMessageW(window, WM_USER + 1, 0, 0);
  EXPECT_EQ(child.Finish(), 0u);
}

}  // namespace
