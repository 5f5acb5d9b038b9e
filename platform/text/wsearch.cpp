// Block searches over UTF-16 text. memchr and memmem look at bytes, so a byte match is taken
// only where it is a whole character: at an even distance from the start, with the other byte
// matching too.
#include <string.h>

#include <cstdint>

#include "platform/text/wtext.h"

namespace nvtext {
namespace {

// Characters whose low byte is 0 would stop memchr at the high byte of nearly every ASCII
// character: those are looked for one at a time.
const WCHAR* FindCharSlowly(const WCHAR* begin, const WCHAR* end, WCHAR c) {
  for (const WCHAR* p = begin; p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

bool IsWholeCharacter(const WCHAR* begin, const void* at) {
  return (reinterpret_cast<const char*>(at) - reinterpret_cast<const char*>(begin)) % 2 == 0;
}

}  // namespace

const WCHAR* FindChar(const WCHAR* begin, const WCHAR* end, WCHAR c) {
  if (!begin || begin >= end) return nullptr;
  const unsigned char low = static_cast<unsigned char>(c & 0xFF);
  if (low == 0) return FindCharSlowly(begin, end, c);
  const char* from = reinterpret_cast<const char*>(begin);
  const char* stop = reinterpret_cast<const char*>(end);
  while (from < stop) {
    const void* hit = memchr(from, low, static_cast<size_t>(stop - from));
    if (!hit) return nullptr;
    if (IsWholeCharacter(begin, hit)) {
      const WCHAR* at = reinterpret_cast<const WCHAR*>(hit);
      if (*at == c) return at;
      from = reinterpret_cast<const char*>(at + 1);
    } else {
      from = static_cast<const char*>(hit) + 1;
    }
  }
  return nullptr;
}

const WCHAR* FindText(const WCHAR* begin, const WCHAR* end, const WCHAR* text, size_t n) {
  if (!begin || begin >= end) return nullptr;
  if (n == 0) return begin;
  if (static_cast<size_t>(end - begin) < n) return nullptr;
  if (n == 1) return FindChar(begin, end, text[0]);
  const char* from = reinterpret_cast<const char*>(begin);
  const char* stop = reinterpret_cast<const char*>(end);
  const size_t needle = n * sizeof(WCHAR);
  while (static_cast<size_t>(stop - from) >= needle) {
    const void* hit = memmem(from, static_cast<size_t>(stop - from), text, needle);
    if (!hit) return nullptr;
    if (IsWholeCharacter(begin, hit)) return reinterpret_cast<const WCHAR*>(hit);
    from = static_cast<const char*>(hit) + 1;
  }
  return nullptr;
}

}  // namespace nvtext
