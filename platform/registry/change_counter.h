// The change counter that every program of the device shares in registry.gen beside the store.
// A writer, holding the store's write lock, makes the counter odd before its change and even
// (and new) after its commit. A reader uses its cache only while the counter is even and still
// the one it read before filling the cache; checking costs one load from shared memory, no
// system call.
//
// Both steps are compare-and-swaps, so no lock of the counter's own is needed: the store's write
// lock orders the writers, and the one moment two of them meet (the first between its commit and
// its even step, the next already marking its change) ends with the next one's odd mark, which
// the first one's even step then leaves alone. The writer that marked last records its process
// beside the counter, so that an odd counter whose writer died can be told from a live one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace nvreg {

constexpr uint64_t kNoTag = ~uint64_t{0};

class ChangeCounter {
 public:
  // Opens (making it when missing) the counter file beside the store; null when it cannot.
  [[nodiscard]] static std::unique_ptr<ChangeCounter> Open(const std::string& storePath);
  ~ChangeCounter();
  ChangeCounter(const ChangeCounter&) = delete;
  ChangeCounter& operator=(const ChangeCounter&) = delete;

  [[nodiscard]] uint64_t Load() const;
  void Store(uint64_t v);

  // With the store's write lock held: marks a change as under way and returns the mark; *before
  // receives the counter of before it. A counter left odd by a writer that died stays odd, and
  // changes all the same.
  uint64_t MarkChangeStarted(uint64_t* before);
  // After the commit (or the rollback): the counter moves from the mark to the even value after
  // it, unless another writer has marked its change meanwhile.
  void MarkChangeEnded(uint64_t mark);

  // The counter to trust, given an odd one just read (see the source).
  [[nodiscard]] uint64_t Repair(uint64_t now);

 private:
  ChangeCounter(int fd, void* map);

  int fd_;
  // This process's id, asked once: a counter belongs to one connection, and a forked child
  // opens a connection (and so a counter) of its own.
  uint64_t pid_;
  void* map_;
  uint64_t* counter_;
  // The process id of the writer that marked last, in the word after the counter.
  uint64_t* writer_;
  uint64_t lastOdd_ = kNoTag;
};

}  // namespace nvreg
