// CRunDeadline: the one deadline of a run of the updater (a download, a connection test, a
// location added from the network), fixed the moment the run starts and handed down to every step
// of it: the connection set-up and each of its probes, the station look-up and its pages, the
// downloads. A step takes what is left of its run and never starts a clock of its own, so that
// steps one after another cannot add their time-outs up past what the run may take.
//
// The connection set-up has a share of its own within the run, fixed at the same moment: its
// probes (up to 31 of them over proxies, user agents and networks) end by that share, and the
// run's other steps keep what the set-up left.
#pragma once

#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

class CRunDeadline {
 public:
  // The deadlines of a run starting now, its pages timed out after downloadTimeoutMs each.
  static CRunDeadline Start(DWORD downloadTimeoutMs);

  // The whole run.
  [[nodiscard]] const Deadline& Whole() const { return m_whole; }
  // The connection set-up: the earlier of its share and the whole run's end.
  [[nodiscard]] const Deadline& ConnectionSetUp() const { return m_setUp; }

  // The longest a whole run may take: 15 minutes, the longest a pool of downloads may wait. The
  // environment's NIMBOVA_RUN_LIMIT_MS may shorten it (for tests), never lengthen it.
  static constexpr DWORD kWholeRunMs = 15 * 60 * 1000;
  // The set-up's share: three probes of the time-out a probe is given (the download time-out,
  // within 10 to 20 seconds).
  [[nodiscard]] static DWORD ConnectionSetUpShareMs(DWORD downloadTimeoutMs);

 private:
  CRunDeadline(Deadline whole, Deadline setUp) : m_whole(whole), m_setUp(setUp) {}
  Deadline m_whole;
  Deadline m_setUp;
};
