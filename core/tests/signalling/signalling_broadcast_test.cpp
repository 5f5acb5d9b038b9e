// Registered messages and broadcasts between the programs of one device.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"

using sigtest::Receiver;

namespace {

// A program with one top-level window that waits for "Nimbova Reload" and exits with
// 100 + the location it carried. Args: "<ready event> <window title>".
NV_TEST_CHILD(reload_listener) {
  // Comes before the receiver, whose ready event lets the parent broadcast: by then the message
  // must have its number in this program.
  RegisterWindowMessages();
  sigtest::ReadyReceiver receiver(args);
  // Exit codes 1 and 2 name the step that failed, no window or no message within 20 s. Both are
  // far from the 96 the parent expects.
  if (!receiver.Window()) return 1;
  if (!receiver.WaitFor(m_NV_Msg_Reload, 20000)) return 2;
  // The cast to int turns the wide wParam back into a negative number, and the added 100 keeps the
  // exit code positive: -4 gives 96.
  return 100 + (int)receiver.Of(m_NV_Msg_Reload)[0].wParam;
}

TEST(SignallingBroadcast, ReachesTheWindowsOfTwoOtherProgramsAndTheSendersOwn) {
  RegisterWindowMessages();
  Receiver own;
  ASSERT_NE(own.Window(), nullptr);
  // Made before the children start, under the names passed in their arguments, so that parent and
  // child meet at the same event.
  HANDLE ready[2] = {sigtest::NamedEvent("listener_one_ready"),
                     sigtest::NamedEvent("listener_two_ready")};
  PROCESS_INFORMATION one =
      sigtest::StartChild("reload_listener", "listener_one_ready first listener");
  PROCESS_INFORMATION two =
      sigtest::StartChild("reload_listener", "listener_two_ready second listener");
  ASSERT_NE(one.hProcess, nullptr);
  ASSERT_NE(two.hProcess, nullptr);
  // TRUE waits for both events. A broadcast reaches only windows that exist when it is sent, so
  // sending it before both children are ready could miss one.
  ASSERT_EQ(WaitForMultipleObjects(2, ready, TRUE, 20000), (DWORD)WAIT_OBJECT_0);

  // A negative value must arrive as the same negative number in another program.
  BroadcastReload(NV_RELOAD_EARTHQUAKES);

  ASSERT_TRUE(own.WaitFor(m_NV_Msg_Reload));
  // The number itself rather than the constant, so that a change of the value sent between
  // programs is noticed.
  EXPECT_EQ((int)own.Of(m_NV_Msg_Reload)[0].wParam, -4);
  // 100 + (-4): the child got the same negative number that was sent.
  EXPECT_EQ(sigtest::WaitExit(one.hProcess), 96);
  EXPECT_EQ(sigtest::WaitExit(two.hProcess), 96);
  sigtest::CloseProcess(one);
  sigtest::CloseProcess(two);
  CloseHandle(ready[0]);
  CloseHandle(ready[1]);
}

TEST(SignallingBroadcast, UpdatingWithStageZeroPostsTheRememberedStage) {
  Receiver own;
  BroadcastUpdating(4, true);   // only remembered
  BroadcastUpdating(0, false);  // posts 4
  BroadcastUpdating(3, false);  // posts 3 without remembering it
  BroadcastUpdating(0, false);  // still 4
  BroadcastUpdateFinished();    // fence: everything before it has arrived once it has
  // Messages posted to one window from one thread keep their order, so once the finish has arrived
  // no stage can still be on its way.
  ASSERT_TRUE(own.WaitFor(m_NV_Msg_UpdateFinished));
  std::vector<int> stages;
  for (const sigtest::Received& r : own.Of(m_NV_Msg_Updating)) {
    stages.push_back((int)r.wParam);
    EXPECT_EQ(r.lParam, 0);
  }
  // Three messages from four calls, as the first posts nothing. The last 4 shows that the posted 3
  // did not replace the remembered stage.
  EXPECT_EQ(stages, (std::vector<int>{4, 3, 4}));
}

TEST(SignallingBroadcast, EachRoutinePostsItsOwnMessage) {
  RegisterWindowMessages();
  struct Case {
    const char* what;
    std::function<void()> send;
    // A pointer to the message object; its number is loaded when a row runs.
    const CRegisteredMessage* message;
    int wParam;
  };
  // The numbers in the last column are the wParam each routine must send. Three rows share the
  // reload message and differ only in that number: 3, -4 and -7.
  const Case cases[] = {
      {"UpdateStarted", BroadcastUpdateStarted, &m_NV_Msg_UpdateProcessHasBeenStarted, 0},
      {"NotifyAlertsUpdated", BroadcastNotifyAlertsUpdated, &m_NV_Msg_NotifyAlertUpdated, 0},
      {"Updating", [] { BroadcastUpdating(6); }, &m_NV_Msg_Updating, 6},
      {"Reload", [] { BroadcastReload(3); }, &m_NV_Msg_Reload, 3},
      {"AbortDownload", BroadcastAbortDownload, &m_NV_Msg_AbortDownload, 0},
      {"UnloadDLLResources", BroadcastUnloadDLLResources, &m_NV_Msg_UnloadDLLResources, 0},
      {"HomeLocationForecastUpdated", BroadcastHomeLocationForecastUpdated,
       &m_NV_Msg_HomeLocationForecastUpdated, 0},
      {"OptionsChanged", BroadcastOptionsChanged, &m_NV_Msg_OptionsChanged, 0},
      {"DefaultLocationChanged", BroadcastDefaultLocationChanged, &m_NV_Msg_DefaultLocationChanged,
       0},
      {"ReloadEarthquakes", BroadcastReloadEarthquakes, &m_NV_Msg_Reload, -4},
      {"ReloadImages", BroadcastReloadImages, &m_NV_Msg_Reload, -7},
      {"UpdateFinished", BroadcastUpdateFinished, &m_NV_Msg_UpdateFinished, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each row, so that messages of earlier rows are not counted. Without it the
    // second reload row would find two messages instead of one.
    Receiver own;
    c.send();
    ASSERT_TRUE(own.WaitFor(c.message->load()));
    std::vector<sigtest::Received> got = own.Of(c.message->load());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ((int)got[0].wParam, c.wParam);
    EXPECT_EQ(got[0].lParam, 0);
  }
}

TEST(SignallingBroadcast, LocalLocationChangedGoesToOneWindowOrToAll) {
  RegisterWindowMessages();
  Receiver first(u"first"), second(u"second");
  // Sent to one window first and to all after it, so the first window must end with two messages
  // and the second with one.
  PostLocalLocationChanged(first.Window(), 7, 8);
  PostLocalLocationChanged(nullptr, 1, 2);
  ASSERT_TRUE(second.WaitFor(m_NV_Msg_LocalLocationChanged));
  // The second window having its message does not mean the first has both of its own, so this
  // pumps until they are there.
  ASSERT_TRUE(
      sigtest::PumpUntil([&] { return first.Of(m_NV_Msg_LocalLocationChanged).size() == 2; }));
  std::vector<sigtest::Received> atFirst = first.Of(m_NV_Msg_LocalLocationChanged);
  EXPECT_EQ(atFirst[0].wParam, 7u);
  EXPECT_EQ(atFirst[0].lParam, 8);
  EXPECT_EQ(atFirst[1].wParam, 1u);
  std::vector<sigtest::Received> atSecond = second.Of(m_NV_Msg_LocalLocationChanged);
  // Exactly one: the message with 7 and 8, meant for the first window alone, did not come here.
  ASSERT_EQ(atSecond.size(), 1u);
  EXPECT_EQ(atSecond[0].wParam, 1u);
  EXPECT_EQ(atSecond[0].lParam, 2);
}

// Which names a program registers depends on which program it is.
struct VariantCase {
  const char* name;
  NVProgram program;
  // Whether the three extra names (GPS position, location with selected tab, location with skin)
  // are expected to be registered.
  bool consoleSet;
  // The same for the one extra name, the location rotation command. No program in the list below
  // has both kinds.
  bool todaySet;
};

class SignallingVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(SignallingVariant, RegistersTheCommonNamesAndItsOwnExtras) {
  const VariantCase& c = GetParam();
  // Must come before the registration, which picks the extra names by the program set here.
  SetSignallingProgram(c.program);
  RegisterWindowMessages();
  const CRegisteredMessage* common[] = {&m_NV_Msg_UpdateProcessHasBeenStarted,
                                       &m_NV_Msg_Updating,
                                       &m_NV_Msg_UpdateFinished,
                                       &m_NV_Msg_HomeLocationForecastUpdated,
                                       &m_NV_Msg_Reload,
                                       &m_NV_Msg_ShutdownNow,
                                       &m_NV_Msg_AbortDownload,
                                       &m_NV_Msg_OptionsChanged,
                                       &m_NV_Msg_DefaultLocationChanged,
                                       &m_NV_Msg_LocalLocationChanged,
                                       &m_NV_Msg_Device_Wakeup,
                                       &m_NV_Msg_RedrawAllViewsNow,
                                       &m_NV_Msg_NotifyAlertUpdated,
                                       &m_NV_Msg_UnloadDLLResources};
  std::set<UINT> distinct;
  for (const CRegisteredMessage* id : common) {
    // RegisterWindowMessage gives numbers from 0xC000 to 0xFFFF and 0 on failure, so this also
    // catches a name that was not registered.
    EXPECT_GE(id->load(), 0xC000u);
    distinct.insert(id->load());
  }
  // As many numbers as names: two messages sharing one text would get the same number and make the
  // set smaller.
  EXPECT_EQ(distinct.size(), 14u);
  // A message that is not registered reads 0, so comparing with 0 tells whether this program took
  // the name.
  EXPECT_EQ(m_NV_Msg_GPSPositionUpdate != 0, c.consoleSet);
  EXPECT_EQ(m_NV_Msg_LocationAndSelectedTabChanged != 0, c.consoleSet);
  EXPECT_EQ(m_NV_Msg_LocationAndSkinChanged != 0, c.consoleSet);
  EXPECT_EQ(m_NV_Msg_LocationRotationCommand != 0, c.todaySet);
  // The same name gives the same number to every program.
  EXPECT_EQ(m_NV_Msg_Reload.load(), RegisterWindowMessageW(u"Nimbova Reload"));
  if (c.consoleSet) {
    EXPECT_EQ(m_NV_Msg_LocationAndSkinChanged.load(),
              RegisterWindowMessageW(u"Skyloom Location and Skin Changed"));
  }
  if (c.todaySet) {
    EXPECT_EQ(m_NV_Msg_LocationRotationCommand.load(),
              RegisterWindowMessageW(u"Nimbova Location Rotation Command"));
  }
}

// Each row's name becomes the end of its test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Programs, SignallingVariant,
    ::testing::Values(VariantCase{"Other", NVProgram_Other, false, false},
                      VariantCase{"Skyloom", NVProgram_Skyloom, true, false},
                      VariantCase{"NVUpdater", NVProgram_NVUpdater, true, false},
                      VariantCase{"Skytune", NVProgram_Skytune, false, true},
                      VariantCase{"Today", NVProgram_Today, false, true},
                      VariantCase{"NVCMStub", NVProgram_NVCMStub, false, false},
                      VariantCase{"About", NVProgram_About, false, false}),
    [](const auto& variant) { return std::string(variant.param.name); });

TEST(SignallingVariant, ANameLeftOutEarlierRegistersOnceTheProgramIsNamed) {
  RegisterWindowMessages();
  // No program has been named yet at this point, so the extra names are left out while the common
  // ones are registered.
  EXPECT_EQ(m_NV_Msg_GPSPositionUpdate.load(), 0u);
  // Not registered yet: no message is it, not even the number 0 it reads.
  EXPECT_FALSE(m_NV_Msg_GPSPositionUpdate.Is(0));
  // Kept to compare at the end: the later registration fills in what is missing and must not
  // change a number already given out.
  UINT reload = m_NV_Msg_Reload;
  EXPECT_TRUE(m_NV_Msg_Reload.Is(reload));
  EXPECT_FALSE(m_NV_Msg_Reload.Is(reload + 1));
  SetSignallingProgram(NVProgram_Skyloom);
  BroadcastUpdateStarted();  // every broadcast registers what is still missing
  EXPECT_NE(m_NV_Msg_GPSPositionUpdate.load(), 0u);
  EXPECT_TRUE(m_NV_Msg_GPSPositionUpdate.Is(m_NV_Msg_GPSPositionUpdate.load()));
  EXPECT_EQ(m_NV_Msg_Reload.load(), reload);
}

}  // namespace
