// One notification event: something that needs the user's attention (an alert, a strong
// earthquake, a failed download, a proxy that wants a password, an overrunning update). Events
// live in the registry, one value each under Notifications\Events named by the event's id, so
// that every program of the suite sees the same list.
#pragma once

#include "core/text/ShortString.h"
#include "platform/base/types.h"

#define NV_NOTIFICATIONS_KEY u"SOFTWARE\\Quelmor\\Nimbova\\Notifications"
#define NV_NOTIFICATION_EVENTS_KEY u"SOFTWARE\\Quelmor\\Nimbova\\Notifications\\Events"

// Kinds of event.
#define NV_EVENT_KIND_FAILURE 1      // failed download or image, proxy authentication
#define NV_EVENT_KIND_EARTHQUAKE 5
#define NV_EVENT_KIND_ALERT 7        // alert of a template or a station report
#define NV_EVENT_KIND_TAF_ALERT 8
#define NV_EVENT_KIND_OVERRUN 10

// The longest stored event text, without the terminator.
#define NV_EVENT_TEXT_MAX 1023

class CNotificationEvent {
 public:
  CNotificationEvent();
  CNotificationEvent(const CNotificationEvent&) = delete;
  CNotificationEvent& operator=(const CNotificationEvent&) = delete;

  // Both times zero, numbers -1 (lParam 0), texts empty, id 0.
  void Clear();
  // Reads the stored event of that id; true when it read and has a text.
  [[nodiscard]] bool Load(int id);
  // Writes the event as value "%d" of its id, or deletes the value when the text is empty;
  // false for id 0 or when the registry refused.
  [[nodiscard]] bool Save() const;
  // Deletes the stored value; false for id 0 or when it could not be deleted.
  bool DeleteValue() const;
  // The registry text of the event (at most NV_EVENT_TEXT_MAX characters).
  void FormatText(CShortString* out) const;
  // Reads a registry text into the event (the id is kept); true when it parsed and has a text.
  [[nodiscard]] bool ParseText(LPCWSTR value);

  CShortString m_Title;
  CShortString m_Text;
  SYSTEMTIME m_EventTime;   // UTC
  SYSTEMTIME m_ExpiryTime;  // UTC; year 0: never expires
  int m_lParam;
  int m_Key;
  int m_Number3;
  int m_Number4;
  int m_Kind;
  int m_Id;
};
