#include "fetch/download/RunDeadline.h"

namespace {

const DWORD kShortestProbeMs = 10000;
const DWORD kLongestProbeMs = 20000;
const DWORD kProbesInTheSetUpShare = 3;

}  // namespace

DWORD CRunDeadline::ConnectionSetUpShareMs(DWORD downloadTimeoutMs) {
  DWORD probe = downloadTimeoutMs;
  if (probe < kShortestProbeMs) probe = kShortestProbeMs;
  if (probe > kLongestProbeMs) probe = kLongestProbeMs;
  return kProbesInTheSetUpShare * probe;
}

CRunDeadline CRunDeadline::Start(DWORD downloadTimeoutMs) {
  const Deadline whole = Deadline::In(kWholeRunMs);
  const Deadline setUp =
      Deadline::Earlier(whole, Deadline::In(ConnectionSetUpShareMs(downloadTimeoutMs)));
  return CRunDeadline(whole, setUp);
}
