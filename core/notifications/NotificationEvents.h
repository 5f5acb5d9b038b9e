// The store of notification events every program of the suite holds once: at most 20 events
// read from the registry, with the id the next new event gets. The updater adds and updates
// events; the console and the Today item load them, pick the one to show and delete those the
// user dismisses.
#pragma once

#include <memory>

#include "core/drawing/MyHdc.h"
#include "core/notifications/NotificationEvent.h"
#include "core/notifications/NotificationOptions.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"

#define NV_MAX_NOTIFICATION_EVENTS 20
// The class of the suite's shell notification bubbles.
#define NV_NOTIFICATION_CLASS {0x5C44DD0E, 0xBDA3, 0x4859, {0xBB, 0xAD, 0x91, 0x5E, 0x75, 0x73, 0xCC, 0xB6}}

// Notification options (DWORD "Options" of the Notifications key).
#define NV_NOTIFY_EARTHQUAKE_ALL 0x1u
#define NV_NOTIFY_EARTHQUAKE_NEAR 0x2u
// The settings' "Failed downloads" box keeps its tick in the same bit: a download that stored
// nothing is told by a bubble only while it is set (it is in the default).
#define NV_NOTIFY_FAILED_DOWNLOADS 0x2u
#define NV_NOTIFY_EARTHQUAKE_STRONG 0x4u
#define NV_NOTIFY_EARTHQUAKE_EXPIRES 0x8u
#define NV_NOTIFY_SOUND 0x80u
#define NV_NOTIFY_SHELL 0x100u
#define NV_NOTIFY_ALERTS_HOME_ONLY 0x10000u
#define NV_NOTIFY_ALERTS_ALL 0x20000u
#define NV_NOTIFY_OPTIONS_DEFAULT NV_NOTIFICATION_OPTIONS_DEFAULT

// The stored notification options; the default when the value is missing.
DWORD ReadNotificationOptions();
// The stored NextID; 1 when it is missing, zero or beyond an id's range (a positive int).
int GetNextNotificationId();

// The pause around each call of the shell, which gives the shell time to take it in. Tests make
// it a no-op; the default sleeps.
using NotificationPauseFunction = void (*)(DWORD milliseconds);
void SetNotificationPause(NotificationPauseFunction pause);
void NotificationPause(DWORD milliseconds);

class CNotificationEvents {
 public:
  CNotificationEvents();
  CNotificationEvents(const CNotificationEvents&) = delete;
  CNotificationEvents& operator=(const CNotificationEvents&) = delete;

  // Destroys every event; the registry is not touched.
  void Clear();
  // Replaces the contents with the stored events (in the registry's order, at most 20; loading
  // ends at the first value that does not read) and expires old ones.
  void Load();
  // Deletes every event whose expiry has passed; tells the other programs when one went.
  void ExpireEvents();
  CNotificationEvent* FindEventById(int id) const;
  bool DeleteEventById(int id);
  // Removes the event from the store, the shell and the registry; false for an empty slot.
  bool DeleteEventByIndex(int index);
  // The event to show now: the one that expires last, else the newest one in the past.
  CNotificationEvent* GetNextEvent();
  // The headline above the event's text: its title, with its date in front for most kinds.
  SharedString GetEventTitle(const CNotificationEvent* event) const;
  // The event drawn as a framed note (a red frame around a light yellow note with its headline
  // and text, word-wrapped) to fit the rectangle's width, made compatible with the DC; null when
  // there is no such event or no bitmap could be made.
  [[nodiscard]] std::unique_ptr<TMyHdc> DrawEvent(HDC dc, int left, int top, int right, int bottom, int id) const;

  // Slot access for the updater's additions.
  CNotificationEvent* GetAt(int index) const;
  // Puts the event into the first free slot; the slot index, or -1 (the event is then left with
  // the caller) when every slot is taken.
  int Insert(std::unique_ptr<CNotificationEvent>& event);

  // The stored NextID for a new event, held by no stored event; m_NextId becomes the one after
  // it (1 after the largest id), for the caller to save.
  int TakeNextId();

  int m_NextId;
  int m_ShellNotificationsAdded;

 private:
  std::unique_ptr<CNotificationEvent> m_Events[NV_MAX_NOTIFICATION_EVENTS];
};
