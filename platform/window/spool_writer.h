// Another program's spool as a sender keeps it open: the file for appending and its first page
// mapped, so that the bound on what the receiver holds unread is checked without a read of the
// file. Internal to the area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace nvwin {

enum class SpoolAppend { Ok, Gone, Full };

class SpoolWriter {
 public:
  // The spool at path; null when there is none.
  [[nodiscard]] static std::unique_ptr<SpoolWriter> Open(const std::string& path);
  ~SpoolWriter();
  SpoolWriter(const SpoolWriter&) = delete;
  SpoolWriter& operator=(const SpoolWriter&) = delete;

  // Appends one record. With a bound (in bytes, 0 for none) the record is refused (Full) once
  // what the receiver holds unread would pass it. *watched tells, after the append is counted,
  // whether a thread of the receiver waits on its wait socket (bus.cpp).
  [[nodiscard]] SpoolAppend Append(const std::string& record, uint64_t bound, bool* watched) const;

 private:
  SpoolWriter(int fd, void* header) : fd_(fd), header_(header) {}
  int fd_;
  void* header_;
};

}  // namespace nvwin
