// The yardstick for a program's first load of the registry: every value of a registry store read
// with plain SQLite into memory, by a process with nothing cached, so that a benchmark can set a
// cold load of the locations beside it in the same run; and the values of a few keys alone, beside
// a program that reads only those.
#pragma once

#include <string>
#include <vector>

namespace peers {

class PlainRead {
 public:
  // Reads every value of the store at `path` (read-only), key by key in creation order, each
  // value's name and data copied into `out`; the number of values, -1 when it cannot.
  [[nodiscard]] static long AllValues(const std::string& path, std::vector<std::string>* out);
  // Reads the values of the named keys only (paths under HKEY_CURRENT_USER, '\\' between ASCII
  // names, in any case), in one read transaction, each key found by its names as a program opens
  // it; the number of values, -1 when it cannot or a key is missing.
  [[nodiscard]] static long KeyValues(const std::string& path, const std::vector<std::string>& keys,
                                      std::vector<std::string>* out);
};

}  // namespace peers
