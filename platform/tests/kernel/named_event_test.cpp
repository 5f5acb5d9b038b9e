// Named events: one name space for the whole device, alive while any program holds the name,
// and set and waited on across programs.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>

#include "kernel_test_util.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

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
  DWORD r = WaitForMultipleObjects(2, both, FALSE, 10000);
  return r == WAIT_OBJECT_0 + 1 ? 0 : r == WAIT_TIMEOUT ? 1 : 3;
}

// "NAME": sets the named event NAME.
NV_TEST_CHILD(setter) {
  HANDLE ev = OpenEventW(EVENT_ALL_ACCESS, FALSE, nvtext::FromUtf8(args).c_str());
  return ev && SetEvent(ev) ? 0 : 3;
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
  auto t0 = std::chrono::steady_clock::now();
  SetEvent(ev);
  EXPECT_EQ(child.Finish(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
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

}  // namespace
