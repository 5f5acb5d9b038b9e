// The updater's side of the notification events: it adds and updates events in the suite's
// store, shows each as a bubble of the shell with its sound, and tells the other programs with
// "Nimbova Notify Alert Updated". A repeated alert updates the stored event of its kind in place
// instead of piling up.
#pragma once

#include "core/notifications/NotificationEvents.h"
#include "platform/base/types.h"

struct CTemplateNotification;

// The notices of the kind "failure" (NV_EVENT_KIND_FAILURE) are told apart by their key: each
// keeps a slot and a bubble of its own, so that a failed download never takes the place of the
// warning that the storage is full (nor the reverse).
enum NotificationNoticeKey {
  kNoticeFailedDownloads = 1,
  kNoticeProxyLogin = 2,
  kNoticeStorageFull = 3,
};

// The updater's one store, made on first use (its constructor reads the registry).
CNotificationEvents& GetUpdaterNotificationEvents();

// Adds the event, or updates a stored one of the same kind (see UpdateEventByType); true when
// an event was added or updated. An expired, text-less, roomless or unstorable event is logged
// and dropped without a bubble.
bool AddEvent(CNotificationEvents* store, LPCWSTR title, LPCWSTR text, int kind, const SYSTEMTIME& eventTime,
              const SYSTEMTIME& expiryTime, int lParam, int key, int number3, int number4);
// Updates the first stored event that matches by kind: kinds 5 and -1 by event time to the
// minute, 1 and 7 by key, 8 by key and event time, any other kind the first of that kind.
bool UpdateEventByType(CNotificationEvents* store, int kind, LPCWSTR title, LPCWSTR text,
                       const SYSTEMTIME& eventTime, const SYSTEMTIME& expiryTime, int key, bool showAgain);
// Moves the first stored event that matches by kind (as UpdateEventByType) to new times and
// keeps its title and text: a forecast alert that did not change still knows its latest times,
// and a bubble the user dismissed does not come back for it. False without a match.
bool UpdateEventTimesByType(CNotificationEvents* store, int kind, const SYSTEMTIME& eventTime,
                            const SYSTEMTIME& expiryTime, int key);
// Sets new times and texts of the event in the slot and of its bubble wherever one stands, also
// one shown while bubbles were on (a bubble must never tell what is no longer so); a new bubble
// only while they are on. An empty title or text deletes the event and its bubble (false).
bool UpdateExistingEvent(CNotificationEvents* store, int slot, const SYSTEMTIME* eventTime,
                         const SYSTEMTIME* expiryTime, LPCWSTR title, LPCWSTR text, bool showAgain);
// Shows the event as a bubble when the options ask for bubbles (at most 11 per run).
bool CreateNewShellNotifyEvent(CNotificationEvents* store, const CNotificationEvent* event);
// Writes the store's next id as NextID.
void SaveNextId(const CNotificationEvents* store);
// An event dated now, without expiry.
void ShowNotification(CNotificationEvents* store, LPCWSTR title, LPCWSTR text, int kind);
// The same for a notice of the failure kind, in the notice's own slot.
void ShowNotice(CNotificationEvents* store, LPCWSTR title, LPCWSTR text, NotificationNoticeKey notice);
// The user's notice that automatic updates keep overrunning.
void NotifyUpdateOverrun(CNotificationEvents* store);
// The user's notice that a proxy wants a password; once per run.
void NotifyProxyAuthentication(CNotificationEvents* store);

// The user's notice that the storage holding the image cache is full; once per run.
void ShowLowStorageWarning(CNotificationEvents* store);

// The bubble's HTML of an event text: web texts escaped, line feeds as "<br/>".
[[nodiscard]] SharedString BuildNotificationHtml(LPCWSTR text);

// A download of this run that stored nothing, named by what failed ("Forecast for London
// (UKXX0085)", the feed runners' DownloadFailureName): gathered for the run's one failure
// notification. Once the run is stopped nothing more is gathered.
void NotifyFailure(LPCWSTR detail);
// The download named so failed and then stored after all: no failure any more, neither in this
// run's gathering nor in a notification an earlier run gave (its bubble goes, or names the rest).
void WithdrawFailure(LPCWSTR detail);
// End of a run, however it ends (its work done, stopped, ended by a newer run or a shutdown):
// one notification names every download that failed in it (their number and the first few when
// there are many); nothing when none did or the person asked not to hear. Called again in the
// same run it tells nothing more, so that the stop and the worker's own end may both call it.
void NotifyGatheredFailures();
// Start of each run: the one-shot notifications may be given again, no failure is gathered and
// no bubble counts yet.
void ResetFailureNotification();
// Adds an event a template or station report raised to the updater's store.
void AddNotificationEvent(const CTemplateNotification& notification);
// Loads the stored events into the updater's store.
void LoadStoredNotificationEvents();
// Empties the updater's store at exit (the stored events stay).
void ClearNotificationEventsAtExit();
