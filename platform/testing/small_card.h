// A small storage card a test mounts itself (tmpfs of a few megabytes), for what the suite does
// when the device's storage is full or read-only: filled to the byte the test chooses, or made
// read-only, and unmounted at the end whatever the test did. Mounting needs the right to (root
// outside a sandbox); where it is refused the test skips.
#pragma once

#include <cstdint>
#include <string>

namespace nvtest {

class SmallCard {
 public:
  SmallCard() = default;
  ~SmallCard();
  SmallCard(const SmallCard&) = delete;
  SmallCard& operator=(const SmallCard&) = delete;

  // Mounts a card of sizeMb megabytes at folder (made when missing); false with the reason when
  // the machine does not allow it.
  bool Mount(const std::string& folder, int sizeMb, std::string* why);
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
