// The first page of a spool file, shared by the program that reads the spool and the programs
// that append to it or hand it frames in datagrams (each maps it). Internal to the area.
#pragma once

#include <cstdint>

namespace nvwin {

constexpr uint64_t kSpoolMagic = 0x4C4F4F5053564E00ull;  // "\0NVSPOOL"
constexpr uint32_t kFrameMagic = 0x5153564Eu;            // "NVSQ"
constexpr uint64_t kSpoolHeaderSize = 4096;

struct SpoolHeader {
  uint64_t magic;
  uint64_t consumed;  // offset up to which the receiver has read
  uint64_t held;      // bytes the receiver keeps elsewhere for its senders
  uint64_t appended;  // offset up to which senders have appended, counted after each append
  uint64_t watchers;  // the receiver's threads that wait on its wait socket (see bus.cpp)
  uint64_t drained;   // every append counted up to this count has been handed over
  uint64_t carried;   // bytes of frames senders sent to the wait socket, counted after each send
  uint64_t carriedTaken;  // bytes of those frames the receiver has taken
};

}  // namespace nvwin
