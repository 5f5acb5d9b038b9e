// CStopFlag: a flag that one thread sets and other threads poll while they work (stop and
// abort requests, "a run has started", "a worker is running"). Every such flag of the suite is
// one of these, so that the polling threads are sure to see the write.
#pragma once

#include <atomic>

class CStopFlag {
 public:
  CStopFlag() = default;
  CStopFlag(const CStopFlag&) = delete;
  CStopFlag& operator=(const CStopFlag&) = delete;

  void Set() { m_on.store(true); }
  void Clear() { m_on.store(false); }
  void SetTo(bool on) { m_on.store(on); }
  [[nodiscard]] bool IsSet() const { return m_on.load(); }

 private:
  std::atomic<bool> m_on{false};
};

// Many callers may leave their flag out: a missing flag is never set.
[[nodiscard]] inline bool IsFlagSet(const CStopFlag* flag) { return flag && flag->IsSet(); }
inline void SetFlag(CStopFlag* flag) {
  if (flag) flag->Set();
}
