// CStringTokenizer: cuts one line of a template script into tokens in place. The line stays in
// the caller's buffer; the tokenizer writes a terminator behind the token it hands out and puts
// the character it overwrote back before it moves on, so a token is valid until the next call.
#pragma once

#include "platform/base/types.h"

class CStringTokenizer {
 public:
  CStringTokenizer();
  CStringTokenizer(const CStringTokenizer&) = delete;
  CStringTokenizer& operator=(const CStringTokenizer&) = delete;

  // Starts on a new text (null: no text). The text is changed while tokens are handed out.
  void SetText(WCHAR* text);

  // With separatorTokens every separator character is a token of its own (otherwise separators
  // are skipped); with emptyTokens TextUpTo answers an empty text instead of none. The template
  // engine always sets both.
  void SetMode(bool separatorTokens, bool emptyTokens);

  // The next token, or null when the text is used up.
  WCHAR* NextToken();

  // The text from the current position up to (not including) the next stop character of the
  // text, or up to its end when there is none. The stop character itself stays unread. Null only
  // when no text is set (or, without emptyTokens, when the text found is empty).
  WCHAR* TextUpTo(WCHAR stop);

  // The character that follows the last token or text handed out (0 at the end of the text).
  WCHAR PeekCharacter() const;
  // Steps over that character.
  void SkipCharacter();

  // Drops the rest of the text (a comment runs to the end of its line).
  void SkipRest();

  static bool IsSeparator(WCHAR c);

 private:
  void RestoreCut();

  WCHAR* m_Position;
  WCHAR* m_Cut;
  WCHAR m_Saved;
  bool m_SeparatorTokens;
  bool m_EmptyTokens;
};
