#include "core/signalling/Signalling.h"

#include <mutex>
#include <new>

#include "core/base/LogSink.h"
#include "platform/base/device_reset.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/change_group.h"
#include "platform/window/window.h"

namespace {

// The program's registered numbers, with the lock that keeps two threads from registering at
// once and the program variant that picks the names. Made on first use and kept until the
// process ends, so that a broadcast made while other program-wide objects are torn down still
// finds it.
struct CSignallingState {
  // Taken by registration only; readers load the atomics without it.
  std::mutex registering;
  std::atomic<UINT> numbers[kRegisteredMessageCount] = {};
  std::atomic<int> program{NVProgram_Other};
  // The stage BroadcastUpdating(0) stands for.
  std::atomic<int> rememberedUpdatingStage{0};
};

CSignallingState& State() {
  // In storage of the code's own rather than on the heap: a library that holds this code (the
  // installer library, the home-screen item) is unloaded again, and nothing it made may outlive
  // it where nothing reaches it any more.
  alignas(CSignallingState) static unsigned char storage[sizeof(CSignallingState)];
  static CSignallingState* state = new (storage) CSignallingState;
  return *state;
}

std::atomic<UINT>& Cell(CRegisteredMessage message) {
  return State().numbers[message.Index()];
}

// Which names a program registers beyond the common ones.
enum : unsigned {
  kCommon = 1u,
  kConsoleSet = 2u,  // console and updater
  kTodaySet = 4u,    // settings program and Today item
};

struct MessageName {
  CRegisteredMessage id;
  LPCWSTR name;
  unsigned set;
};

const MessageName kMessageNames[] = {
    {m_NV_Msg_UpdateProcessHasBeenStarted, u"Nimbova Update Process Has Been Started", kCommon},
    {m_NV_Msg_Updating, u"Nimbova Updating", kCommon},
    {m_NV_Msg_UpdateFinished, u"Nimbova Update Finished", kCommon},
    {m_NV_Msg_HomeLocationForecastUpdated, u"Nimbova Home Location Forecast Updated", kCommon},
    {m_NV_Msg_Reload, u"Nimbova Reload", kCommon},
    {m_NV_Msg_ShutdownNow, u"Nimbova Shutdown Now", kCommon},
    {m_NV_Msg_AbortDownload, u"Nimbova Abort Download", kCommon},
    {m_NV_Msg_OptionsChanged, u"Nimbova Options Changed", kCommon},
    {m_NV_Msg_DefaultLocationChanged, u"Nimbova Default Location Changed", kCommon},
    {m_NV_Msg_LocalLocationChanged, u"Nimbova Local Location Changed", kCommon},
    {m_NV_Msg_Device_Wakeup, u"Nimbova Device Wakeup", kCommon},
    {m_NV_Msg_RedrawAllViewsNow, u"Nimbova Redraw all views now", kCommon},
    {m_NV_Msg_NotifyAlertUpdated, u"Nimbova Notify Alert Updated", kCommon},
    {m_NV_Msg_UnloadDLLResources, u"Nimbova Unload DLL Resources", kCommon},
    {m_NV_Msg_GPSPositionUpdate, u"Nimbova GPS Position Update", kConsoleSet},
    {m_NV_Msg_LocationAndSelectedTabChanged, u"Skyloom Location and Selected Tab Changed",
     kConsoleSet},
    {m_NV_Msg_LocationAndSkinChanged, u"Skyloom Location and Skin Changed", kConsoleSet},
    {m_NV_Msg_LocationRotationCommand, u"Nimbova Location Rotation Command", kTodaySet},
};

unsigned SetsOfProgram(int program) {
  switch (program) {
    case NVProgram_Skyloom:
    case NVProgram_NVUpdater:
      return kCommon | kConsoleSet;
    case NVProgram_Skytune:
    case NVProgram_Today:
      return kCommon | kTodaySet;
    default:
      return kCommon;
  }
}

// Posts one registered message, unless its registration failed.
void PostRegistered(HWND window, const std::atomic<UINT>& id, WPARAM wParam, LPARAM lParam) {
  UINT msg = id.load();
  if (msg != 0) PostMessageW(window, msg, wParam, lParam);
  Sleep(0);
}

void Broadcast(const std::atomic<UINT>& id, WPARAM wParam = 0, LPARAM lParam = 0) {
  RegisterWindowMessages();
  PostRegistered(HWND_BROADCAST, id, wParam, lParam);
}

// A test program plays one program after another, each on a new device: the names only some
// programs register are forgotten, so that the program it plays next registers its own alone. The
// program it plays stays as it was set (a test program may name it once for all its tests); the
// common names keep their numbers, which the device's message bus keeps too.
void ForgetSignallingProgram() {
  State().rememberedUpdatingStage.store(0);
  for (const MessageName& m : kMessageNames) {
    if (m.set != kCommon) Cell(m.id).store(0);
  }
}

const bool kForgetsSignallingProgram = nvbase::AddDeviceReset(&ForgetSignallingProgram);

}  // namespace

const std::atomic<UINT>& CRegisteredMessage::Number() const { return Cell(*this); }

void SetSignallingProgram(NVProgram program) { State().program.store(program); }

NVProgram GetSignallingProgram() { return (NVProgram)State().program.load(); }

void RegisterWindowMessages() {
  // Two threads registering at once would both get the same numbers; the lock only keeps the
  // work from being done twice.
  CSignallingState& state = State();
  std::lock_guard<std::mutex> guard(state.registering);
  unsigned sets = SetsOfProgram(state.program.load());
  for (const MessageName& m : kMessageNames) {
    if ((m.set & sets) == 0 || Cell(m.id).load() != 0) continue;
    Cell(m.id).store(RegisterWindowMessageW(m.name));
  }
}

void BroadcastUpdateStarted() { Broadcast(m_NV_Msg_UpdateProcessHasBeenStarted); }

void BroadcastUpdateFinished() { Broadcast(m_NV_Msg_UpdateFinished); }

void BroadcastNotifyAlertsUpdated() { Broadcast(m_NV_Msg_NotifyAlertUpdated); }

void BroadcastUpdating(int stage, bool rememberOnly) {
  if (rememberOnly) {
    State().rememberedUpdatingStage.store(stage);
    return;
  }
  if (stage == NV_UPDATING_STAGE_REMEMBERED) stage = State().rememberedUpdatingStage.load();
  Broadcast(m_NV_Msg_Updating, (WPARAM)(INT_PTR)stage);
}

void BroadcastReload(int location) { Broadcast(m_NV_Msg_Reload, (WPARAM)(INT_PTR)location); }

void BroadcastAbortDownload() {
  LogMessage(u"Signal_AbortDownload");
  Broadcast(m_NV_Msg_AbortDownload);
}

void BroadcastDeviceWakeup() { Broadcast(m_NV_Msg_Device_Wakeup); }

void BroadcastUnloadDLLResources() {
  LogMessage(u"Signal_Unload_DLL_Resources");
  Broadcast(m_NV_Msg_UnloadDLLResources);
}

void PostLocalLocationChanged(HWND window, WPARAM wParam, LPARAM lParam) {
  RegisterWindowMessages();
  PostRegistered(window ? window : HWND_BROADCAST, m_NV_Msg_LocalLocationChanged, wParam, lParam);
}

void BroadcastHomeLocationForecastUpdated() { Broadcast(m_NV_Msg_HomeLocationForecastUpdated); }

void BroadcastOptionsChanged() { Broadcast(m_NV_Msg_OptionsChanged); }

namespace {
// The tag under which the notice waits for the commit, whichever store of the change asked.
const char kOptionsChangedNotice = 0;
}  // namespace

void BroadcastOptionsChangedWhenCommitted() {
  nvreg::WhenCommitted([] { BroadcastOptionsChanged(); }, &kOptionsChangedNotice);
}

void BroadcastDefaultLocationChanged() { Broadcast(m_NV_Msg_DefaultLocationChanged); }

void BroadcastReloadEarthquakes() { BroadcastReload(NV_RELOAD_EARTHQUAKES); }

void BroadcastReloadImages() { BroadcastReload(NV_RELOAD_IMAGES); }
