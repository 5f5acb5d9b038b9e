// The change counter that every program of the device shares in registry.gen beside the store.
// A writer, holding the store's write lock and then the counter's lock, makes the counter odd
// before its change and even (and new) after its commit. A reader uses its cache only while the
// counter is even and still the one it read before filling the cache; checking costs one load
// from shared memory, no system call.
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

  // With the counter's lock taken: marks a change as under way and returns the mark; *before
  // receives the counter of before it. A counter left odd by a writer that died stays odd, and
  // changes all the same.
  uint64_t MarkChangeStarted(uint64_t* before);

  // The counter to trust, given an odd one just read (see the source).
  [[nodiscard]] uint64_t Repair(uint64_t now);

  // The file's descriptor: also the counter's lock.
  [[nodiscard]] int fd() const { return fd_; }

 private:
  ChangeCounter(int fd, void* map);

  int fd_;
  void* map_;
  uint64_t* counter_;
  uint64_t lastOdd_ = kNoTag;
};

}  // namespace nvreg
