#include "fetch/download/PageChars.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/signalling/Verify.h"

namespace {

// Widens `count` bytes into the characters that start where they lie. It goes from the end to
// the start: a character's two bytes then only cover bytes already taken. Whole blocks of a fixed
// length are loaded first and widened with vector moves; built twice, the processor picking at
// start-up, since wider moves halve the time of the page's largest single step. Not in a
// sanitizer build: the pick runs as the program is loaded, before the sanitizer's run-time is
// ready, and the program would crash at start.
#if defined(NV_SANITIZED)
#define NV_WIDEN_FORMS
#else
#define NV_WIDEN_FORMS __attribute__((target_clones("avx2", "default")))
#endif
NV_WIDEN_FORMS void WidenInPlace(WCHAR* chars, size_t count) {
  typedef unsigned char Bytes __attribute__((vector_size(16)));
  typedef unsigned short Wide __attribute__((vector_size(32)));
  static_assert(sizeof(WCHAR) == sizeof(unsigned short));
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(chars);
  const size_t kHalf = sizeof(Bytes);
  const size_t kBlock = 2 * kHalf;
  size_t end = count;
  for (; end >= kBlock; end -= kBlock) {
    const size_t start = end - kBlock;
    Bytes low, high;
    memcpy(&low, bytes + start, kHalf);
    memcpy(&high, bytes + start + kHalf, kHalf);
    const Wide wideLow = __builtin_convertvector(low, Wide);
    const Wide wideHigh = __builtin_convertvector(high, Wide);
    memcpy(chars + start, &wideLow, sizeof wideLow);
    memcpy(chars + start + kHalf, &wideHigh, sizeof wideHigh);
  }
  while (end > 0) {
    --end;
    chars[end] = bytes[end];
  }
}

}  // namespace

bool CPageChars::Reserve(size_t room, size_t most) {
  if (room <= room_) return true;
  // A page of unknown length asks for a little more at each read: its room grows by half at
  // least, or a large page would be copied over and over again as it comes.
  if (room_ > 0) room = std::max(room, std::min(room_ + room_ / 2, most));
  std::unique_ptr<WCHAR[]> more(new (std::nothrow) WCHAR[room + 1]);
  if (!more) return false;
  if (size_) memcpy(more.get(), chars_.get(), size_ * sizeof(WCHAR));
  chars_ = std::move(more);
  room_ = room;
  return true;
}

void CPageChars::Append(size_t count) {
  NV_VERIFY(count <= room_ - size_);
  if (count == 0) return;
  WidenInPlace(chars_.get() + size_, count);
  size_ += count;
}

WCHAR* CPageChars::Release() {
  if (!chars_) chars_.reset(new (std::nothrow) WCHAR[1]);
  if (!chars_) return nullptr;
  chars_[size_] = 0;
  size_ = room_ = 0;
  return chars_.release();
}
