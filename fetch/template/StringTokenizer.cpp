/*
 * Splits a writable, zero-terminated text in place. Ending a piece puts 0 over the character
 * behind it, keeping that character in m_Saved and its address in m_Cut. Calls that move on
 * restore it first, so m_Position may rest on the cut itself. PeekCharacter restores nothing and
 * reads m_Saved there instead.
 */
#include "fetch/template/StringTokenizer.h"

namespace {

// The separators, in the order the script language has always listed them.
const WCHAR kSeparators[] = u" ,;'\"\t\r\n/(){}[]!+=$~";

}  // namespace

CStringTokenizer::CStringTokenizer()
    : m_Position(nullptr),
      m_Cut(nullptr),
      m_Saved(0),
      m_SeparatorTokens(false),
      m_EmptyTokens(false) {}

bool CStringTokenizer::IsSeparator(WCHAR c) {
  if (c == 0) return false;
  for (const WCHAR* s = kSeparators; *s; ++s) {
    if (*s == c) return true;
  }
  return false;
}

void CStringTokenizer::SetText(WCHAR* text) {
  // This writes into the former text, so that buffer must still exist and must not have been
  // refilled before the call.
  RestoreCut();
  m_Position = text;
}

void CStringTokenizer::SetMode(bool separatorTokens, bool emptyTokens) {
  m_SeparatorTokens = separatorTokens;
  m_EmptyTokens = emptyTokens;
}

void CStringTokenizer::RestoreCut() {
  if (m_Cut) {
    *m_Cut = m_Saved;
    m_Cut = nullptr;
  }
}

WCHAR* CStringTokenizer::NextToken() {
  RestoreCut();
  if (!m_Position) return nullptr;
  if (!m_SeparatorTokens) {
    while (*m_Position && IsSeparator(*m_Position)) ++m_Position;
  }
  if (*m_Position == 0) return nullptr;
  WCHAR* start = m_Position;
  WCHAR* end = start;
  // Only with m_SeparatorTokens can a separator stand here: a=b then gives a, = and b, otherwise a
  // and b.
  if (IsSeparator(*end)) {
    ++end;
  } else {
    while (*end && !IsSeparator(*end)) ++end;
  }
  m_Saved = *end;
  m_Cut = end;
  *end = 0;
  m_Position = end;
  return start;
}

WCHAR* CStringTokenizer::TextUpTo(WCHAR stop) {
  RestoreCut();
  if (!m_Position) return nullptr;
  WCHAR* start = m_Position;
  WCHAR* end = start;
  while (*end && *end != stop) ++end;
  if (end == start && !m_EmptyTokens) return nullptr;
  m_Saved = *end;
  m_Cut = end;
  *end = 0;
  m_Position = end;
  return start;
}

WCHAR CStringTokenizer::PeekCharacter() const {
  if (!m_Position) return 0;
  return m_Cut == m_Position ? m_Saved : *m_Position;
}

void CStringTokenizer::SkipCharacter() {
  RestoreCut();
  if (m_Position && *m_Position) ++m_Position;
}

void CStringTokenizer::SkipRest() {
  RestoreCut();
  if (m_Position) {
    while (*m_Position) ++m_Position;
  }
}
