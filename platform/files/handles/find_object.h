// The kernel object behind a FindFirstFile handle: the folder's matching entries, read at once
// so the order is sorted and stable however the folder changes meanwhile.
#pragma once

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/kobject.h"

namespace nvfs {

struct FindEntryData {
  std::u16string name;
  std::u32string fold;
  std::string sortKey8;
  struct stat st;
  struct timespec birth;
};

class FindObject : public nvk::KObject {
 public:
  std::mutex mutex;  // guards next
  std::vector<FindEntryData> entries;
  size_t next = 0;
};

}  // namespace nvfs
