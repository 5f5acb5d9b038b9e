// CConnectionState: what a program knows about the device's network connection.
//
// One program-wide record of two flags: whether the connection manager may be used (cleared when
// the update options ask to leave it alone, UpdateType bit 13) and whether the updater is busy
// bringing a connection up. Outside the updater nobody watches the connection, so the queries
// give fixed answers: connected, over a network card, not cellular, no carrier. In the updater
// the record is the base of the connection manager, which answers from the device's
// connections instead and registers itself as the program's state.
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"

class CConnectionState {
 public:
  CConnectionState();
  virtual ~CConnectionState();
  CConnectionState(const CConnectionState&) = delete;
  CConnectionState& operator=(const CConnectionState&) = delete;

  // Fixed answers here: connected, a network card, no cellular link, no carrier name.
  virtual bool IsNetworkConnected();
  virtual bool IsNICConnectionActive();
  virtual bool IsCellularConnectionActive();
  // The carrier of the cellular connection (buffer of length characters, normally 64); false,
  // with nothing written, when there is none.
  virtual bool GetCurrentCellularProvider(WCHAR* buffer, int length);

  // A cellular link is up, no network card is, and no desktop synchronisation has just
  // finished (tested in that order, so the last test only runs while the first two hold).
  bool IsUsingCellularConnection();

  // Reads LastActiveSyncTime (HKEY_CURRENT_USER "Software\Microsoft\AirSync\Connection"); true
  // when it can be read and differs from the value remembered so far, which it then replaces.
  // The remembered value starts at 0 and is shared by the whole program.
  static bool HasActiveSyncCompleted();

  BYTE m_ConnectionManagerEnabled;  // initially 1; set by the update options on every load
  CStopFlag m_Connecting;           // set by the updater while it brings a connection up
};

// The program's connection state: the one registered by SetProgramConnectionState, else a
// built-in record with the fixed answers.
CConnectionState& GetConnectionState();
// Registers the record that answers for this program (null: back to the built-in one). The
// record must outlive its registration.
void SetProgramConnectionState(CConnectionState* state);

// Lets the update options ask the program's connection state: whether the connection in use is
// cellular, the current carrier, and (on every load of the options) whether the connection
// manager may be used. A program calls it once at start, before it loads the update options.
void ConnectUpdateOptionsToConnectionState();
