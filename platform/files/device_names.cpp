// Device names to host names and to their case-folded form for comparison; ICU decides what
// counts as the same letter in another case.
#include "platform/files/device_names.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "platform/text/wtext.h"

namespace nvfs {

bool ToUtf8(const std::u16string& s, std::string* out) { return nvtext::ToUtf8Strict(s, out); }
bool FromUtf8(const std::string& s, std::u16string* out) { return nvtext::FromUtf8Strict(s, out); }

std::u32string Fold32(const std::u16string& s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    UChar32 c;
    U16_NEXT(s.data(), i, n, c);
    out.push_back(static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
  }
  return out;
}

}  // namespace nvfs
