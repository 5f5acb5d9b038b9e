/*
 * Holds the one pointer to the record that answers for the program's connection, and hands the
 * update options three callbacks that ask it. GetConnectionState returns the registered record, or
 * a built-in one while the pointer is null. The pointer does not own its record; the record's
 * destructor withdraws it.
 */
#include "core/update/ConnectionState.h"

#include <atomic>

#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"

namespace {

CConnectionState& BuiltInState() {
  static CConnectionState state;
  return state;
}

std::atomic<CConnectionState*> g_programState{nullptr};

// LastActiveSyncTime as last seen; 0 before the first look.
std::atomic<DWORD> g_rememberedActiveSyncTime{0};

}  // namespace

CConnectionState::CConnectionState() : m_ConnectionManagerEnabled(1) {}

CConnectionState::~CConnectionState() {
  CConnectionState* self = this;
  // Cleared only while it still points here, so a record registered since then stays in place.
  g_programState.compare_exchange_strong(self, nullptr);
}

bool CConnectionState::IsNetworkConnected() { return true; }

bool CConnectionState::IsNICConnectionActive() { return true; }

bool CConnectionState::IsCellularConnectionActive() { return false; }

bool CConnectionState::GetCurrentCellularProvider(WCHAR*, int) { return false; }

bool CConnectionState::IsUsingCellularConnection() {
  return IsCellularConnectionActive() && !IsNICConnectionActive() && !HasActiveSyncCompleted();
}

bool CConnectionState::HasActiveSyncCompleted() {
  DWORD value = 0;
  if (!RegReadDword(HKEY_CURRENT_USER, u"Software\\Microsoft\\AirSync\\Connection", u"LastActiveSyncTime",
                    &value)) {
    return false;
  }
  // The exchange reads and replaces in one step, so two threads cannot both report the same
  // change. With 0 remembered, a first reading of 5 gives true and a second 5 gives false.
  return g_rememberedActiveSyncTime.exchange(value) != value;
}

CConnectionState& GetConnectionState() {
  CConnectionState* state = g_programState.load();
  return state ? *state : BuiltInState();
}

void SetProgramConnectionState(CConnectionState* state) { g_programState.store(state); }

void ConnectUpdateOptionsToConnectionState() {
  // The state is looked up at each call, so a record registered later answers without connecting
  // again.
  UpdateDecisionSources().usingCellularConnection = [] {
    return GetConnectionState().IsUsingCellularConnection();
  };
  UpdateDecisionSources().currentCellularProvider = [](WCHAR* buffer, int length) {
    return GetConnectionState().GetCurrentCellularProvider(buffer, length);
  };
  UpdateDecisionSources().connectionManagerEnabled = [](bool enabled) {
    GetConnectionState().m_ConnectionManagerEnabled = enabled ? 1 : 0;
  };
}
