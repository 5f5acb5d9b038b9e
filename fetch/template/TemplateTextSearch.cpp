/*
 * Searches for one text with a fallback table that the constructor builds and Read follows. Text
 * and page characters go through the same Fold, so they compare directly. m_Matched carries over
 * from one Read to the next, so pieces go in page order; EndsAt continues from that state, while
 * Find resets it first.
 */
#include "fetch/template/TemplateTextSearch.h"

#include "core/signalling/Verify.h"
#include "platform/text/wtext.h"

CTemplateTextSearch::CTemplateTextSearch(const std::u16string& text, bool exact)
    : m_Exact(exact), m_Text(text), m_Fallback(text.size() + 1, 0), m_Matched(0) {
  for (WCHAR& c : m_Text) c = Fold(c);
  // Knuth, Morris and Pratt: each character of the page is read once, and a mismatch falls back
  // without reading again.
  size_t k = 0;
  // For "abab" the table becomes 0, 0, 0, 1, 2.
  for (size_t i = 1; i < m_Text.size(); ++i) {
    while (k > 0 && m_Text[i] != m_Text[k]) k = m_Fallback[k];
    if (m_Text[i] == m_Text[k]) ++k;
    m_Fallback[i + 1] = k;
  }
}

WCHAR CTemplateTextSearch::FoldWide(WCHAR c) { return towlower(c); }

const WCHAR* CTemplateTextSearch::Read(const WCHAR* from, const WCHAR* to) {
  NV_VERIFY(!m_Text.empty());
  const size_t n = m_Text.size();
  for (const WCHAR* p = from; p < to; ++p) {
    const WCHAR c = Fold(*p);
    while (m_Matched > 0 && c != m_Text[m_Matched]) m_Matched = m_Fallback[m_Matched];
    if (c == m_Text[m_Matched]) ++m_Matched;
    if (m_Matched == n) {
      // Falling back instead of to 0 finds overlapping places: "aa" ends twice in "aaa".
      m_Matched = m_Fallback[n];
      return p + 1;
    }
  }
  return nullptr;
}

bool CTemplateTextSearch::EndsAt(const WCHAR* from, const WCHAR* to) {
  const WCHAR* end = nullptr;
  for (const WCHAR* p = from; p < to;) {
    end = Read(p, to);
    if (!end) return false;
    p = end;
  }
  // An earlier end does not count, only one exactly at to.
  return end == to;
}

const WCHAR* CTemplateTextSearch::Find(const WCHAR* from, const WCHAR* to) {
  if (!from || from >= to) return nullptr;
  if (m_Text.empty()) return from;
  Reset();
  const WCHAR* end = Read(from, to);
  return end ? end - m_Text.size() : nullptr;
}
