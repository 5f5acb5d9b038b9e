// Text helpers of the template interpreter: character sets of skip_chars and skip_to_chars,
// the addresses open_url may fetch, and the path part of an address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

// A set read from left to right as elements: a backslash and the character after it, a range
// "a-z" (inclusive, by UTF-16 value), or a single character; a leading "^" makes the set match
// exactly what the rest does not.
class CTemplateCharacterSet {
 public:
  explicit CTemplateCharacterSet(const std::u16string& set);
  bool Matches(WCHAR c) const {
    bool in = false;
    if (!m_Bits.empty()) {
      in = (m_Bits[c >> 6] >> (c & 63)) & 1u;
    } else {
      for (int r = 0; r < m_RangeCount && !in; ++r) in = c >= m_From[r] && c <= m_To[r];
    }
    return in != m_Negated;
  }

 private:
  static const int kRanges = 8;
  void Add(WCHAR from, WCHAR to);
  // A few ranges are tested one by one; a longer set becomes a bitmap.
  WCHAR m_From[kRanges];
  WCHAR m_To[kRanges];
  int m_RangeCount;
  std::vector<uint64_t> m_Bits;
  bool m_Negated;
};

// open_url fetches web pages only: true for an http, https or ftp address, and for an address
// without a scheme, which the download engine takes as http.
bool IsPermittedTemplateURL(LPCWSTR url);

// The path of an address as the download engine splits it: everything from the first "/" behind
// the host, the query included ("/" when there is none). False when the address cannot be split
// (12 characters or fewer than that, or no host).
bool GetTemplateURLPath(LPCWSTR url, std::u16string* path);
