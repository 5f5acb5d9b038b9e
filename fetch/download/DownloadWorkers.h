// CDownloadWorkers: the threads that carry DownloadPage's transfers. A thread that finished a
// page waits a while for the next one instead of ending, so a run of pages does not start a
// thread for each.
#pragma once

#include "platform/base/types.h"

struct CDownloadJob;

class CDownloadWorkers {
 public:
  // Hands the job to a waiting worker, else to a new thread; the worker takes over the job's
  // reference the caller gave it, runs the transfer (CDownloadJob::Run as a worker), sets the
  // job's done event and drops the reference. False, with the reference still the caller's,
  // when no thread could be started.
  [[nodiscard]] static bool Start(CDownloadJob* job);
};
