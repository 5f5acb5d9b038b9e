// Wildcard matching by backtracking to the last '*' only, so a pattern costs linear time per
// name however many stars it holds.
#include "platform/files/wildcard.h"

namespace nvfs {
namespace {

bool GlobMatch(const char32_t* p, const char32_t* pe, const char32_t* s, const char32_t* se) {
  const char32_t* starP = nullptr;
  const char32_t* starS = nullptr;
  while (s < se) {
    if (p < pe && (*p == U'?' || *p == *s)) {
      ++p;
      ++s;
    } else if (p < pe && *p == U'*') {
      starP = p++;
      starS = s;
    } else if (starP) {
      p = starP + 1;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < pe && *p == U'*') ++p;
  return p == pe;
}

}  // namespace

bool WildcardMatch(const std::u32string& pattern, const std::u32string& name) {
  const char32_t* p = pattern.data();
  if (GlobMatch(p, p + pattern.size(), name.data(), name.data() + name.size())) return true;
  // A trailing ".*" stands for "any extension or none": "*.*" matches "README".
  size_t n = pattern.size();
  if (n >= 2 && pattern[n - 2] == U'.' && pattern[n - 1] == U'*') {
    return GlobMatch(p, p + n - 2, name.data(), name.data() + name.size());
  }
  return false;
}

}  // namespace nvfs
