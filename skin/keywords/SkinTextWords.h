// The small text tests every keyword group makes: whether the text from a position begins with a
// word, and where a keyword ends.
#pragma once

#include "platform/base/types.h"
#include "platform/text/wtext.h"

namespace skinwords {

// Whether text begins with word (case as written: skins spell keywords in capitals).
[[nodiscard]] inline bool Begins(LPCWSTR text, LPCWSTR word) {
  return wcsncmp(text, word, wcslen(word)) == 0;
}

// The characters of a keyword: up to its closing "#" or the end of the text.
[[nodiscard]] inline size_t KeywordLength(LPCWSTR key) { return wcscspn(key, u"#"); }

}  // namespace skinwords
