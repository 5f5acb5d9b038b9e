// CTemplateTextSearch: finds a script's text in a downloaded page in time linear in the page's
// length, exactly or ignoring case. Pages run to millions of characters and a searched text to a
// thousand, so comparing the text at every place of the page (length times length) would keep a
// run busy for seconds in one statement. The search reads the page a piece at a time, keeping
// what it has matched between pieces, so that its caller can ask the clock and the stop between
// the pieces.
//
// Ignoring case, two characters are the same when towlower makes them the same (ordinal, one
// UTF-16 unit at a time, as the scripts' other comparisons without case are).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

class CTemplateTextSearch {
 public:
  CTemplateTextSearch(const std::u16string& text, bool exact);

  size_t Length() const { return m_Text.size(); }
  // Starts again as if no character had been read.
  void Reset() { m_Matched = 0; }
  // Reads the characters of [from, to) that follow those read before; the character behind the
  // first place where the whole text has been read, or null when the piece holds none. Reading
  // may go on from there. Not for an empty text.
  const WCHAR* Read(const WCHAR* from, const WCHAR* to);
  // Reads up to (not including) to; true when the whole text ends just before it.
  bool EndsAt(const WCHAR* from, const WCHAR* to);
  // The first place in [from, to) where the whole text lies inside the range, or null, reading
  // it all at once (for callers that need no pauses).
  const WCHAR* Find(const WCHAR* from, const WCHAR* to);

 private:
  WCHAR Fold(WCHAR c) const {
    if (m_Exact) return c;
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c;
    return FoldWide(c);
  }
  static WCHAR FoldWide(WCHAR c);

  bool m_Exact;
  // The text as compared (folded when case is ignored).
  std::u16string m_Text;
  // For each length of a matched start, the longest shorter start of the text that is also an
  // end of it: where the match goes on after a mismatch.
  std::vector<size_t> m_Fallback;
  size_t m_Matched;
};
