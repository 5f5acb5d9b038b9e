// What this program last read of the device's window records, kept until the device-wide change
// count moves, with a watch on each program that owns one of them: a broadcast or a message to
// another program's window then reads no record file and no /proc entry while nothing changes,
// and the records of a program that has ended are still never used and still removed, as when
// every call read the files. Internal to the area.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/process_watch.h"
#include "platform/window/records.h"

namespace nvwin {

class RecordCache {
 public:
  static RecordCache& Instance();

  // Every window whose program still runs, newest first.
  [[nodiscard]] std::vector<WindowRecord> Live();
  // The record of a window whose program still runs.
  [[nodiscard]] bool Find(DWORD id, WindowRecord* rec);
  // As Live and Find, for a delivery of a message: the programs are not asked whether they still
  // run (a delivery to one that has ended fails by itself, after which the caller asks
  // ForgetEnded), so that a post costs no system call of the cache while nothing changes.
  [[nodiscard]] std::vector<WindowRecord> LiveForDelivery();
  [[nodiscard]] bool FindForDelivery(DWORD id, WindowRecord* rec);
  // Drops the records of programs that have ended, with what this program keeps to reach them.
  void ForgetEnded();

 private:
  RecordCache() = default;
  using Owner = std::pair<uint32_t, uint64_t>;

  // Live and Find, and their delivery forms (checkEnded false).
  std::vector<WindowRecord> LiveAfterRefresh(bool checkEnded);
  bool FindAfterRefresh(DWORD id, WindowRecord* rec, bool checkEnded);
  // With checkEnded false, the records of programs that have ended since the last check stay.
  void RefreshLocked(bool checkEnded);
  bool FindLocked(DWORD id, WindowRecord* rec) const;
  void RescanLocked(std::vector<WindowRecord>* ended);
  // Moves the records of watched programs that have ended to ended; true when, in the same look,
  // the change count's file turned out no longer to be the device's.
  bool DropEndedLocked(std::vector<WindowRecord>* ended);
  // Whether the owner runs, opening a watch on it when it is new.
  bool WatchLocked(const Owner& owner);

  std::mutex m_;
  bool valid_ = false;
  bool unwatched_ = false;  // a running owner without a watch
  uint64_t count_ = 0;
  uint64_t mapping_ = 0;
  std::string dir_;
  std::vector<WindowRecord> records_;
  std::map<Owner, std::unique_ptr<ProcessWatch>> watches_;
};

}  // namespace nvwin
