// A page as the download reads it, held as the caller receives it: one character per byte.
// Each read lands as bytes in the room behind the characters already widened and is widened
// where it lies, while it is still in the cache; the room then becomes the caller's buffer as it
// is. The page is so copied once after the connection's buffer, and no second buffer of its size
// is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/base/types.h"

class CPageChars {
 public:
  const WCHAR* data() const { return chars_.get(); }
  size_t size() const { return size_; }
  size_t room() const { return room_; }

  // Room for at least `room` characters (and the terminating zero), the characters in use kept;
  // room that grows takes half as much again at least, but no more than `most` unless asked for.
  // False when there is no memory for it (the page stays as it was).
  bool Reserve(size_t room, size_t most = SIZE_MAX);

  // Where the next read puts its bytes: room()-size() characters hold twice as many bytes.
  void* ReadPlace() { return chars_.get() + size_; }

  // Takes the `count` bytes just read at ReadPlace() as the page's next characters. At most the
  // room that is left.
  void Append(size_t count);

  // Hands the page over, terminated, as a buffer made with new[]; the page is empty after it.
  WCHAR* Release();

  void Free() {
    chars_.reset();
    size_ = room_ = 0;
  }

 private:
  std::unique_ptr<WCHAR[]> chars_;
  size_t size_ = 0;
  size_t room_ = 0;
};
