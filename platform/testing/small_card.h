// A small storage card a test mounts itself (tmpfs), for what the suite does when the device's
// storage is full or read-only: sized for what the test copies onto it plus the room its cases
// need, filled to the byte the test chooses, or made read-only, and unmounted at the end whatever
// the test did. Mounting needs the right to (root outside a sandbox); where it is refused the
// test skips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nvtest {

class SmallCard {
 public:
  SmallCard() = default;
  ~SmallCard();
  SmallCard(const SmallCard&) = delete;
  SmallCard& operator=(const SmallCard&) = delete;

  // What files and folders (each followed when it is a link itself, never below; missing ones
  // nothing) take on a card: each file in whole pages. A card sized by it holds what a test
  // copies whatever the build made of it: a program with its debug information is several times
  // its size without.
  static uint64_t SpaceFor(const std::vector<std::string>& paths);

  // Mounts a card of `bytes` (rounded up to whole pages) at folder (made when missing); false
  // with the reason when the machine does not allow it.
  bool Mount(const std::string& folder, uint64_t bytes, std::string* why);
  // Fills the card until no more than `leave` bytes are free (after taking back an earlier fill).
  bool Fill(uint64_t leave);
  // Takes the fill back.
  bool Unfill();
  bool MakeReadOnly();

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace nvtest
