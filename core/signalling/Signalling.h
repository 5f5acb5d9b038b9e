// The suite's registered window messages and the broadcasts that carry them.
//
// The programs share no memory; they tell one another of changes by messages registered by name
// (so every program of the device gets the same number for a name) and posted to every top-level
// window of the device, the sender's own included. Each program keeps the number of every name it
// registers in one table, read through the m_NV_Msg_ handles below; a number stays 0 until its
// name is registered, and a message whose number is 0 is never posted.
//
// Which program this is (the program variant) decides which names register beyond the fourteen
// every program shares:
//
//   NVProgram_Skyloom (console), NVProgram_NVUpdater (updater):
//       "Nimbova GPS Position Update", "Skyloom Location and Selected Tab Changed",
//       "Skyloom Location and Skin Changed"
//   NVProgram_Skytune (settings program), NVProgram_Today (Today item):
//       "Nimbova Location Rotation Command"
//   every other program and library (NVProgram_Other, the weather library, the installer
//   library, the connection stub, about): none
//
// A program names itself once, at the very start, with SetSignallingProgram. The default is
// NVProgram_Other (the common names only). Registration is lazy and repeatable: every broadcast
// calls RegisterWindowMessages first, which registers what is still 0, so a variant set after an
// early broadcast still gets its extra names at the next registration.
#pragma once

#include <atomic>

#include "platform/base/types.h"
// The waiting side of the same signalling: a wait that ends on the suite's quit messages.
#include "core/signalling/WindowsFriendlyMsgWait.h"
// The stages that "Nimbova Updating" carries belong to the updater's protocol.
#include "core/signalling/UpdaterProtocol.h"

enum NVProgram {
  NVProgram_Other = 0,
  NVProgram_Skyloom,
  NVProgram_NVUpdater,
  NVProgram_Skytune,
  NVProgram_Today,
  NVProgram_QuelmorNVUtils,
  NVProgram_NVSetupDLL,
  NVProgram_NVCMStub,
  NVProgram_About,
};

void SetSignallingProgram(NVProgram program);
NVProgram GetSignallingProgram();

// A registered message: a constant handle naming the message's place in the program's table of
// registered numbers, which Signalling.cpp owns together with the lock its registration takes.
// A handle compares and converts like the plain UINT number it reads; the number is 0 until the
// name is registered. Broadcasts may come from any thread, so the numbers are atomics.
class CRegisteredMessage {
 public:
  constexpr explicit CRegisteredMessage(int index) : m_index(index) {}
  [[nodiscard]] UINT load() const { return Number().load(); }
  operator UINT() const { return load(); }
  // For code that keeps the number's cell rather than its value.
  operator const std::atomic<UINT>&() const { return Number(); }
  [[nodiscard]] int Index() const { return m_index; }
  // Whether message is this one; a message not yet registered (0) is never any message.
  [[nodiscard]] bool Is(UINT message) const {
    const UINT number = load();
    return number != 0 && message == number;
  }

 private:
  [[nodiscard]] const std::atomic<UINT>& Number() const;
  int m_index;
};

// The fourteen names of every program:
// "Nimbova Update Process Has Been Started"
inline constexpr CRegisteredMessage m_NV_Msg_UpdateProcessHasBeenStarted{0};
inline constexpr CRegisteredMessage m_NV_Msg_Updating{1};  // "Nimbova Updating" (wParam stage)
inline constexpr CRegisteredMessage m_NV_Msg_UpdateFinished{2};  // "Nimbova Update Finished"
// "Nimbova Home Location Forecast Updated"
inline constexpr CRegisteredMessage m_NV_Msg_HomeLocationForecastUpdated{3};
inline constexpr CRegisteredMessage m_NV_Msg_Reload{4};  // "Nimbova Reload" (wParam location)
inline constexpr CRegisteredMessage m_NV_Msg_ShutdownNow{5};  // "Nimbova Shutdown Now"
inline constexpr CRegisteredMessage m_NV_Msg_AbortDownload{6};  // "Nimbova Abort Download"
inline constexpr CRegisteredMessage m_NV_Msg_OptionsChanged{7};  // "Nimbova Options Changed"
// "Nimbova Default Location Changed"
inline constexpr CRegisteredMessage m_NV_Msg_DefaultLocationChanged{8};
// "Nimbova Local Location Changed"
inline constexpr CRegisteredMessage m_NV_Msg_LocalLocationChanged{9};
inline constexpr CRegisteredMessage m_NV_Msg_Device_Wakeup{10};  // "Nimbova Device Wakeup"
// "Nimbova Redraw all views now"
inline constexpr CRegisteredMessage m_NV_Msg_RedrawAllViewsNow{11};
// "Nimbova Notify Alert Updated"
inline constexpr CRegisteredMessage m_NV_Msg_NotifyAlertUpdated{12};
// "Nimbova Unload DLL Resources"
inline constexpr CRegisteredMessage m_NV_Msg_UnloadDLLResources{13};
// Console and updater only:
// "Nimbova GPS Position Update"
inline constexpr CRegisteredMessage m_NV_Msg_GPSPositionUpdate{14};
// "Skyloom Location and Selected Tab Changed"
inline constexpr CRegisteredMessage m_NV_Msg_LocationAndSelectedTabChanged{15};
// "Skyloom Location and Skin Changed"
inline constexpr CRegisteredMessage m_NV_Msg_LocationAndSkinChanged{16};
// Settings program and Today item only:
// "Nimbova Location Rotation Command"
inline constexpr CRegisteredMessage m_NV_Msg_LocationRotationCommand{17};
// How many registered messages there are.
constexpr int kRegisteredMessageCount = 18;

// Registers every name of this program that is not registered yet. Safe from any thread and
// cheap once everything is registered.
void RegisterWindowMessages();

// Values of "Nimbova Reload" beside a location index.
#define NV_RELOAD_ALL_LOCATIONS (-1)
#define NV_RELOAD_EARTHQUAKES (-4)
#define NV_RELOAD_IMAGES (-7)

// Each broadcast registers the program's names, posts to every top-level window of the device
// (HWND_BROADCAST) when the message's number is not 0, and yields the processor once so that the
// receivers get a chance to run.
void BroadcastUpdateStarted();
void BroadcastUpdateFinished();
void BroadcastNotifyAlertsUpdated();
// With rememberOnly, only stores the stage for a later BroadcastUpdating(0). Otherwise posts the
// stage, a stage of 0 standing for the one stored.
void BroadcastUpdating(int stage, bool rememberOnly = false);
// A location index, or one of the NV_RELOAD_ values; negative values arrive sign-extended, so a
// receiver reads them back with (int)wParam.
void BroadcastReload(int location);
void BroadcastAbortDownload();
// Sent by the connection stub after the device woke up.
void BroadcastDeviceWakeup();
void BroadcastUnloadDLLResources();
// To one window, or to every top-level window when window is null.
void PostLocalLocationChanged(HWND window, WPARAM wParam, LPARAM lParam);

// Sent only by the updater.
void BroadcastHomeLocationForecastUpdated();
void BroadcastOptionsChanged();
// "Nimbova Options Changed" once what this process wrote is kept (after the outermost registry
// change group commits, at once outside one): however many option and list writes one change
// holds, the others are told once.
void BroadcastOptionsChangedWhenCommitted();
void BroadcastDefaultLocationChanged();
void BroadcastReloadEarthquakes();  // BroadcastReload(-4)
void BroadcastReloadImages();       // BroadcastReload(-7)
