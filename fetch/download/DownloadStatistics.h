// CDownloadStatistics: per server and start of path, how many downloads of a run were started,
// succeeded, failed and failed because the server could not be reached, so that the end of the
// run can log which servers behaved badly. Every download thread counts into the one instance
// at once.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/kernel/kernel.h"

#define NV_STATISTICS_SLOTS 32
// URLs that share this many leading characters count as one server.
#define NV_STATISTICS_PREFIX 32

class CDownloadStatistics {
 public:
  struct Slot {
    // The full URL of the first download that claimed the slot; empty while the slot is free.
    SharedString url;
    // CRC of the URL's first NV_STATISTICS_PREFIX characters.
    DWORD key = 0;
    LONG started = 0;
    LONG succeeded = 0;
    // Every failure, cannot-connect failures included.
    LONG failed = 0;
    LONG cannotConnect = 0;
  };

  CDownloadStatistics();
  ~CDownloadStatistics();
  CDownloadStatistics(const CDownloadStatistics&) = delete;
  CDownloadStatistics& operator=(const CDownloadStatistics&) = delete;

  // The slot that counts this URL, claiming a free one for a new prefix; NV_STATISTICS_SLOTS
  // for no URL or when every slot counts another prefix (the URL is then not counted).
  int FindSlot(LPCWSTR url);

  void CountStarted(LPCWSTR url);
  void CountSucceeded(LPCWSTR url);
  void CountFailed(LPCWSTR url);
  // A failure because the server could not be reached (error 12029): counts as failed too.
  void CountCannotConnect(LPCWSTR url);

  // Empties every slot.
  void ResetStatistics();
  // One log line for every claimed slot.
  void LogServerStatistics();

  // A copy of a slot, for reports and tests; a free slot for an index out of range.
  Slot GetSlot(int index);

 private:
  int FindSlotLocked(LPCWSTR url);

  CRITICAL_SECTION m_lock;
  Slot m_slots[NV_STATISTICS_SLOTS];
};

// The updater's statistics.
extern CDownloadStatistics g_DownloadStatistics;
