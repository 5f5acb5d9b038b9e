// Named events as presence markers, within a program and across programs of the device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/signalling/NamedEventMarker.h"
#include "core/tests/support/signalling_testutil.h"

namespace {

// Holds a marker until the release event is set (or for at most 30 s), then exits normally, or
// crashes with "crash". Exits 3 when the marker's name was already held.
// Args: "<ready event> <release event> [crash]".
NV_TEST_CHILD(marker_holder) {
  size_t space = args.find(' ');
  std::string ready = args.substr(0, space);
  std::string rest = args.substr(space + 1);
  bool crash = rest.size() > 6 && rest.compare(rest.size() - 6, 6, " crash") == 0;
  if (crash) rest.resize(rest.size() - 6);
  HANDLE release = sigtest::NamedEvent(rest);
  CNamedEventMarker marker(u"NVUpdaterMarkerTest", true);
  if (marker.Existed()) return 3;
  sigtest::SignalNamed(ready);
  WaitForSingleObject(release, 30000);
  if (crash) std::abort();
  CloseHandle(release);
  return 0;
}

TEST(SignallingMarker, ASecondMarkerOfAHeldNameReportsExisted) {
  auto first = std::make_unique<CNamedEventMarker>(u"NVUpdater", true);
  EXPECT_FALSE(first->Existed());
  {
    CNamedEventMarker second(u"NVUpdater", true);
    EXPECT_TRUE(second.Existed());
    // Names compare without regard to case.
    CNamedEventMarker third(u"nvupdater", true);
    EXPECT_TRUE(third.Existed());
  }
  CNamedEventMarker other(u"NVUpdaterIconSearch", true);
  EXPECT_FALSE(other.Existed());
  first.reset();
  CNamedEventMarker again(u"NVUpdater", true);
  EXPECT_FALSE(again.Existed());
}

TEST(SignallingMarker, CloseLetsGoOfTheName) {
  CNamedEventMarker first(u"NVUpdater", true);
  first.Close();
  CNamedEventMarker second(u"NVUpdater", true);
  EXPECT_FALSE(second.Existed());
}

TEST(SignallingMarker, WithoutCreateItHoldsNothingUntilCreated) {
  CNamedEventMarker idle(u"NVUpdaterRebuildIcons", false);
  EXPECT_FALSE(idle.Existed());
  CNamedEventMarker probe(u"NVUpdaterRebuildIcons", true);
  EXPECT_FALSE(probe.Existed());  // the idle marker did not take the name
  EXPECT_TRUE(idle.Create(u"NVUpdaterRebuildIcons"));
  EXPECT_TRUE(idle.Existed());
  // A marker that holds an event keeps it and its answer.
  EXPECT_TRUE(idle.Create(u"SomethingElse"));
}

// The holder ends normally or crashes after the probe has seen its marker.
class SignallingMarkerHolder : public ::testing::TestWithParam<bool> {};

TEST_P(SignallingMarkerHolder, AMarkerHeldByAnotherProgramExistsUntilThatProgramEnds) {
  bool crash = GetParam();
  HANDLE ready = sigtest::NamedEvent("holder_ready");
  HANDLE release = sigtest::NamedEvent("holder_release");
  PROCESS_INFORMATION holder = sigtest::StartChild(
      "marker_holder", std::string("holder_ready holder_release") + (crash ? " crash" : ""));
  ASSERT_NE(holder.hProcess, nullptr);
  ASSERT_EQ(WaitForSingleObject(ready, 20000), (DWORD)WAIT_OBJECT_0);
  {
    CNamedEventMarker probe(u"NVUpdaterMarkerTest", true);
    EXPECT_TRUE(probe.Existed());
  }
  SetEvent(release);
  long code = sigtest::WaitExit(holder.hProcess);
  ASSERT_NE(code, -1);
  if (!crash) {
    EXPECT_EQ(code, 0);
  }
  CNamedEventMarker after(u"NVUpdaterMarkerTest", true);
  EXPECT_FALSE(after.Existed());
  sigtest::CloseProcess(holder);
  CloseHandle(ready);
  CloseHandle(release);
}

INSTANTIATE_TEST_SUITE_P(EndsBy, SignallingMarkerHolder, ::testing::Values(false, true),
                         [](const auto& ending) { return ending.param ? "Crash" : "Exit"; });

TEST(SignallingMarker, AMarkerOfAKilledProgramVanishes) {
  HANDLE ready = sigtest::NamedEvent("holder_ready");
  PROCESS_INFORMATION holder = sigtest::StartChild("marker_holder", "holder_ready holder_release");
  ASSERT_NE(holder.hProcess, nullptr);
  ASSERT_EQ(WaitForSingleObject(ready, 20000), (DWORD)WAIT_OBJECT_0);
  ASSERT_TRUE(TerminateProcess(holder.hProcess, 77));
  EXPECT_EQ(sigtest::WaitExit(holder.hProcess), 77);
  CNamedEventMarker after(u"NVUpdaterMarkerTest", true);
  EXPECT_FALSE(after.Existed());
  sigtest::CloseProcess(holder);
  CloseHandle(ready);
}

TEST(SignallingMarker, NetworkNotifyEventIsManualResetAndStartsNotSignalled) {
  CreateNetworkNotifyEvent();
  ASSERT_NE(GetNetworkNotifyEvent(), nullptr);
  HANDLE same = CreateEventW(nullptr, FALSE, TRUE, u"nimbova event notify network");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(same, 0), (DWORD)WAIT_TIMEOUT);
  SetEvent(same);
  EXPECT_EQ(WaitForSingleObject(GetNetworkNotifyEvent(), 0), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(GetNetworkNotifyEvent(), 0), (DWORD)WAIT_OBJECT_0);
  CloseHandle(same);
  CloseNetworkNotifyEvent();
  EXPECT_EQ(GetNetworkNotifyEvent(), nullptr);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"nimbova event notify network"), nullptr);
}

}  // namespace
