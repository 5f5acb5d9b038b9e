// Named events as presence markers.
//
// A program or task that wants to be seen running holds a named event for as long as it runs;
// another program learns of it by creating the same name and being told that it already exists.
// The name vanishes when its last holder closes it or ends, a crash included, so a marker never
// outlives the program that held it.
#pragma once

#include <memory>

#include "platform/base/types.h"

class CNamedEventMarker {
 public:
  // With create, creates the marker at once (see Create); without, holds nothing and reports not
  // existed.
  CNamedEventMarker(LPCWSTR name, bool create);
  ~CNamedEventMarker();
  CNamedEventMarker(const CNamedEventMarker&) = delete;
  CNamedEventMarker& operator=(const CNamedEventMarker&) = delete;

  // Creates a manual-reset, signalled event of the name unless the marker already holds one, and
  // returns whether the name was already held by someone else (or could not be created, which
  // is read the same way: better to stay out of the way of a task that may be running).
  bool Create(LPCWSTR name);
  // Lets go of the event; the name stays taken while anybody else holds it.
  void Close();

  bool Existed() const { return m_existed; }

 private:
  std::unique_ptr<WCHAR[]> m_name;
  HANDLE m_event;
  bool m_existed;
};

// Whether some program holds the marker, learnt by opening the name and never by creating it:
// a program taking the name at that very moment would otherwise see it taken and step aside.
[[nodiscard]] bool IsMarkerHeld(LPCWSTR name);

// "nimbova event notify network": a manual-reset event, initially not signalled, that the
// console, the settings program, the updater and the Today item hold from start to exit.
#define NV_NETWORK_NOTIFY_EVENT_NAME u"nimbova event notify network"
void CreateNetworkNotifyEvent();
void CloseNetworkNotifyEvent();
// The program's handle of that event, or null.
HANDLE GetNetworkNotifyEvent();
