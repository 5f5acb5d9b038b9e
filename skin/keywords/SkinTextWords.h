// Where a keyword ends, which every keyword group needs. (Whether a keyword begins with a word is
// StartsWith of core/text/TextBasics.h, case as written: skins spell keywords in capitals.)
#pragma once

#include "platform/base/types.h"
#include "platform/text/wtext.h"

namespace skinwords {

// The characters of a keyword: up to its closing "#" or the end of the text.
[[nodiscard]] inline size_t KeywordLength(LPCWSTR key) { return wcscspn(key, u"#"); }

}  // namespace skinwords
