// The handheld's wildcard rules for folder listings, on case-folded names.
#pragma once

#include <string>

namespace nvfs {

// '*' matches any run of code points, '?' exactly one; a pattern ending in ".*" also matches
// names without that extension. Both texts are folded already.
bool WildcardMatch(const std::u32string& pattern, const std::u32string& name);

}  // namespace nvfs
