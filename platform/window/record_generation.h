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
  // the files.
  [[nodiscard]] bool Read(uint64_t* count, uint64_t* mapping);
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
  uint64_t* count_ = nullptr;
  uint64_t mappings_ = 0;
};

// The folder of the window records, without making it (readers must not make a device again
// that has been removed).
std::string WindowsPath();

}  // namespace nvwin
