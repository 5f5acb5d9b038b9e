/*
 * Keeps one registry time stamp: a stop writes it over any earlier one, and the next download
 * deletes it.
 */
#include "core/update/DownloadStop.h"

#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/time/RegistryTimeStamp.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

void RecordDownloadStoppedByPerson() {
  // With no download running, the stop stopped nothing a location could miss.
  if (!IsMarkerHeld(NV_UPDATER_DOWNLOAD_MARKER)) return;
  SYSTEMTIME now;
  // UTC, unlike the local time in LastNetworkAccess, so the two texts cannot be compared directly.
  GetSystemTime(&now);
  if (!RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, NV_DOWNLOAD_STOPPED_BY_PERSON, now))
    LogMessage(u"RecordDownloadStoppedByPerson - ERROR - not saved");
}

// The result is dropped, since a value that was not there leaves the same state.
void ForgetDownloadStoppedByPerson() {
  (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_DOWNLOAD_STOPPED_BY_PERSON);
}
