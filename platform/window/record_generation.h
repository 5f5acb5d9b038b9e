// The device-wide change count of the window records. Every program that writes, replaces or
// removes a record in run/windows counts one up afterwards, so that a program can keep what it
// read of the records and read them again only when the count has moved, instead of reading every
// record file (and every owner's /proc entry) for each broadcast and each message to another
// program's window. Internal to the area.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace nvwin {

class RecordGeneration {
 public:
  // The count of this program's current device; one instance serves the whole program.
  static RecordGeneration& Instance();

  // The count now, read without a lock between programs, and which mapping of the count it came
  // from (a device made again under the same name starts counting anew); false when the device
  // has no count to share (its run folder cannot be written), in which case every read must go to
  // the files. Reads memory only while the count's file is watched: whether it is still the
  // device's is then told by ChangeFd.
  [[nodiscard]] bool Read(uint64_t* count, uint64_t* mapping);
  // A descriptor that becomes readable when the count's file loses its name (the device folder
  // removed), for a poll beside others; -1 when there is none (Read then asks the file itself).
  [[nodiscard]] int ChangeFd();
  // After ChangeFd was readable: the count of the device as it is now is mapped at the next Read.
  void Recheck();
  // Counts a change of the records, after the change is made.
  void Bump();

 private:
  RecordGeneration() = default;
  // The shared count of the device whose records live in dir, opened or made when needed; null
  // when there is none.
  uint64_t* MappedLocked(const std::string& dir);
  void CloseLocked();

  std::mutex m_;
  std::string dir_;
  int fd_ = -1;
  int watchFd_ = -1;  // an inotify descriptor on the count's file
  uint64_t* count_ = nullptr;
  uint64_t mappings_ = 0;
};

// The folder of the window records, without making it (readers must not make a device again
// that has been removed).
std::string WindowsPath();

}  // namespace nvwin
