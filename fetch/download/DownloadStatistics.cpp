/*
 * Counts download outcomes in a fixed table that all threads share under one lock. A count call
 * finds its slot by the CRC of the URL's opening characters, claims the first free slot for a new
 * prefix, and drops the count when the table is full. Slots fill from the front and are emptied
 * only all together, so no gap arises, and the lookup relies on that. Logging and copying a slot
 * take the same lock, so they see counters that belong together.
 */
#include "fetch/download/DownloadStatistics.h"

#include "core/signalling/AutoLock.h"
#include "core/log/DebugLog.h"
#include "platform/base/device_reset.h"
#include "platform/text/wtext.h"
#include "core/maps/Crc32.h"

// Defined ahead of kForgetsStatistics, so the table and its lock exist before the reset that uses
// them is registered.
CDownloadStatistics g_DownloadStatistics;

namespace {

// The servers of one device's downloads; a new device starts with none.
const bool kForgetsStatistics = nvbase::AddDeviceReset([] { g_DownloadStatistics.ResetStatistics(); });

// A slot is told free by its empty URL rather than by its key, so a prefix whose CRC happens to
// be 0 still gets a slot of its own.
bool IsFree(const CDownloadStatistics::Slot& slot) {
  LPCWSTR url = slot.url;
  return !url || !*url;
}

}  // namespace

CDownloadStatistics::CDownloadStatistics() { InitializeCriticalSection(&m_lock); }

CDownloadStatistics::~CDownloadStatistics() { DeleteCriticalSection(&m_lock); }

// The caller must hold m_lock: a claim writes the slot, and the index is used for counting right
// afterwards.
int CDownloadStatistics::FindSlotLocked(LPCWSTR url) {
  if (!url || !*url) return NV_STATISTICS_SLOTS;
  DWORD key = ComputeTextCRC(url, NV_STATISTICS_PREFIX);  // it stops at the end of a shorter URL
  for (int i = 0; i < NV_STATISTICS_SLOTS; ++i) {
    Slot& slot = m_slots[i];
    // The first free slot ends the search, as no later slot can be in use. Clearing a single slot
    // in the middle would break this: a prefix stored behind it would get a second slot.
    if (IsFree(slot)) {
      slot.key = key;
      slot.url.Set(url);
      return i;
    }
    if (slot.key == key) return i;
  }
  return NV_STATISTICS_SLOTS;
}

int CDownloadStatistics::FindSlot(LPCWSTR url) {
  CAutoLock lock(&m_lock);
  return FindSlotLocked(url);
}

void CDownloadStatistics::CountStarted(LPCWSTR url) {
  CAutoLock lock(&m_lock);
  int i = FindSlotLocked(url);
  if (i < NV_STATISTICS_SLOTS) ++m_slots[i].started;
}

void CDownloadStatistics::CountSucceeded(LPCWSTR url) {
  CAutoLock lock(&m_lock);
  int i = FindSlotLocked(url);
  if (i < NV_STATISTICS_SLOTS) ++m_slots[i].succeeded;
}

void CDownloadStatistics::CountFailed(LPCWSTR url) {
  CAutoLock lock(&m_lock);
  int i = FindSlotLocked(url);
  if (i < NV_STATISTICS_SLOTS) ++m_slots[i].failed;
}

void CDownloadStatistics::CountCannotConnect(LPCWSTR url) {
  CAutoLock lock(&m_lock);
  int i = FindSlotLocked(url);
  if (i < NV_STATISTICS_SLOTS) {
    // Both counters go up, so cannotConnect never exceeds failed and the log can give it as a part
    // of the failures.
    ++m_slots[i].failed;
    ++m_slots[i].cannotConnect;
  }
}

void CDownloadStatistics::ResetStatistics() {
  CAutoLock lock(&m_lock);
  for (Slot& slot : m_slots) {
    // Releasing the URL is what frees the slot, since IsFree looks at nothing else.
    slot.url.Release();
    slot.key = 0;
    slot.started = slot.succeeded = slot.failed = slot.cannotConnect = 0;
  }
}

void CDownloadStatistics::LogServerStatistics() {
  CAutoLock lock(&m_lock);
  for (const Slot& slot : m_slots) {
    if (IsFree(slot)) continue;
    LPCWSTR url = slot.url;
    if (slot.failed && slot.cannotConnect)
      LogMessage(u"Server %s: %d/%d successes - %d failures - %d are 12029 failures", url, (int)slot.succeeded,
                 (int)slot.started, (int)slot.failed, (int)slot.cannotConnect);
    else if (slot.failed)
      LogMessage(u"Server %s: %d/%d successes - %d failures", url, (int)slot.succeeded, (int)slot.started,
                 (int)slot.failed);
    else
      LogMessage(u"Server %s: %d/%d successes", url, (int)slot.succeeded, (int)slot.started);
  }
}

CDownloadStatistics::Slot CDownloadStatistics::GetSlot(int index) {
  CAutoLock lock(&m_lock);
  Slot copy;
  // An index out of range gets the default slot, with no URL and zero counters.
  if (index < 0 || index >= NV_STATISTICS_SLOTS) return copy;
  copy.url.Set(m_slots[index].url);
  copy.key = m_slots[index].key;
  copy.started = m_slots[index].started;
  copy.succeeded = m_slots[index].succeeded;
  copy.failed = m_slots[index].failed;
  copy.cannotConnect = m_slots[index].cannotConnect;
  return copy;
}
