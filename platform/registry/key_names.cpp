// Name folding needs ICU, which only the platform layer may include.
#include "platform/registry/key_names.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace nvreg {

void FoldInto(const char16_t* s, size_t n, std::u16string* out) {
  out->clear();
  size_t i = 0;
  while (i < n) {
    char16_t u = s[i];
    if (u < 0x80) {
      out->push_back(u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u);
      ++i;
      continue;
    }
    UChar32 c;
    U16_NEXT(s, i, n, c);
    c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (c <= 0xFFFF) {
      out->push_back(static_cast<char16_t>(c));
    } else {
      out->push_back(static_cast<char16_t>(U16_LEAD(c)));
      out->push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
}

std::u16string Fold(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  FoldInto(s.data(), s.size(), &out);
  return out;
}

const std::u16string& FoldedName(LPCWSTR name) {
  static std::u16string buffer;
  FoldInto(name ? name : u"", name ? std::char_traits<char16_t>::length(name) : 0, &buffer);
  return buffer;
}

std::u16string FromPtr(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

bool SplitKeyPath(LPCWSTR path, std::vector<std::u16string>* names) {
  names->clear();
  if (!path) return true;
  std::u16string cur;
  for (const char16_t* p = path;; ++p) {
    if (*p == u'\\' || *p == 0) {
      if (!cur.empty()) {
        if (cur.size() > kMaxKeyNameChars) return false;
        names->push_back(cur);
        cur.clear();
      }
      if (*p == 0) break;
    } else {
      cur.push_back(*p);
    }
  }
  return true;
}

}  // namespace nvreg
