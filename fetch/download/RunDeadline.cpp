#include "fetch/download/RunDeadline.h"

#include <cstdlib>

#include "core/text/TextHelpers.h"

namespace {

const DWORD kShortestProbeMs = 10000;
const DWORD kLongestProbeMs = 20000;
const DWORD kProbesInTheSetUpShare = 3;

// The length of a whole run: kWholeRunMs, or less where the environment's
// NIMBOVA_RUN_LIMIT_MS (whole milliseconds) says so, which lets a test see a run end by its
// deadline in seconds. It never lengthens a run.
DWORD WholeRunMs() {
  const char* text = std::getenv("NIMBOVA_RUN_LIMIT_MS");
  long long value = 0;
  if (!text || ScanWholeNumber(text, 0, CRunDeadline::kWholeRunMs, &value) != WholeNumber::kInRange)
    return CRunDeadline::kWholeRunMs;
  return static_cast<DWORD>(value);
}

}  // namespace

DWORD CRunDeadline::ConnectionSetUpShareMs(DWORD downloadTimeoutMs) {
  DWORD probe = downloadTimeoutMs;
  if (probe < kShortestProbeMs) probe = kShortestProbeMs;
  if (probe > kLongestProbeMs) probe = kLongestProbeMs;
  return kProbesInTheSetUpShare * probe;
}

CRunDeadline CRunDeadline::Start(DWORD downloadTimeoutMs) {
  const Deadline whole = Deadline::In(WholeRunMs());
  const Deadline setUp =
      Deadline::Earlier(whole, Deadline::In(ConnectionSetUpShareMs(downloadTimeoutMs)));
  return CRunDeadline(whole, setUp);
}
