// Name folding needs ICU, which only the platform layer may include.
#include "platform/registry/key_names.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace nvreg {

void FoldInto(const char16_t* s, size_t n, std::u16string* out) {
  // Names are nearly always ASCII: folded in place without a push per character (every read of
  // a value folds its name).
  out->resize(n);
  char16_t* to = out->data();
  size_t i = 0;
  for (; i < n && s[i] < 0x80; ++i) {
    const char16_t u = s[i];
    to[i] = u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u;
  }
  if (i == n) return;
  out->resize(i);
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

void FoldWhereItLies(std::u16string* s) {
  for (char16_t& c : *s) {
    // Folding is the same for a name partly folded already.
    if (c >= 0x80) {
      *s = Fold(*s);
      return;
    }
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
}

// Each name is made once from its characters where they lie in the path: opening a key splits
// its path on every call.
bool SplitKeyPath(LPCWSTR path, std::vector<std::u16string>* names) {
  names->clear();
  if (!path) return true;
  // Room for every name at once: growing the list moved the names made before.
  size_t parts = 1;
  for (const char16_t* p = path; *p; ++p) parts += *p == u'\\';
  names->reserve(parts);
  const char16_t* start = path;
  for (const char16_t* p = path;; ++p) {
    if (*p == u'\\' || *p == 0) {
      const size_t length = static_cast<size_t>(p - start);
      if (length > kMaxKeyNameChars) return false;
      if (length > 0) names->emplace_back(start, length);
      if (*p == 0) break;
      start = p + 1;
    }
  }
  return true;
}

}  // namespace nvreg
