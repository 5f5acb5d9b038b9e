// A program that needs one key of a large tree says so, so that its reads load only the keys
// they name. The cache otherwise takes a second sub-key's values read under one key as a sign
// that the program goes through them all, and loads the whole tree below that key in one pass:
// right for the programs that list every location at start, wasteful for the weather library,
// which a host program loads to read one location out of hundreds.
#pragma once

#include <cstdint>

namespace nvreg {

// While one lives on a thread, that thread's reads load each key on its own and never a tree;
// they are also left out of the guess that would load a tree for the thread's later reads.
// Other threads of the process read as before. Scopes may nest.
class KeyByKeyReads {
 public:
  KeyByKeyReads();
  ~KeyByKeyReads();
  KeyByKeyReads(const KeyByKeyReads&) = delete;
  KeyByKeyReads& operator=(const KeyByKeyReads&) = delete;

  // Whether a scope lives on the calling thread.
  [[nodiscard]] static bool Active();
};

// How many keys' values this process has read from the store so far, alone or in a tree's pass:
// what tests and benchmarks count to see which keys a call reads.
[[nodiscard]] uint64_t KeyValueLoads();

}  // namespace nvreg
