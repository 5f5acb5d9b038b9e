// CShortString: a UTF-16 string with a 32-character inline buffer, for arrays of small texts
// that are rewritten often (the debug log's ring of lines, notification texts, skin texts).
// Texts of up to 31 characters live inside the object; a longer text gets a heap buffer with
// 32 characters of room to spare, which later texts reuse while they fit.
//
// No locking: users lock around it.
#pragma once

#include "platform/base/types.h"

class CShortString {
 public:
  CShortString();
  explicit CShortString(LPCWSTR text);
  ~CShortString();
  CShortString(const CShortString&) = delete;
  CShortString& operator=(const CShortString&) = delete;

  // Copies length characters of text (a length below 0 or beyond the text means the whole
  // text; the text must be NUL-terminated either way). Texts beyond 65503 characters are cut
  // there.
  void Assign(LPCWSTR text, int length);
  void Set(LPCWSTR text) { Assign(text, -1); }
  // Empties the string; a heap buffer stays allocated for reuse.
  void Clear();
  // printf-style, at most 2047 characters (longer output is cut short).
  void Format(LPCWSTR format, ...);

  // Updater only (defined with the updater's text helpers):
  // Converts at most count bytes (count < 0: up to the terminating zero; never beyond it) from
  // the ANSI code page.
  void AssignAnsi(const char* bytes, int count);
  // A new zero-terminated copy in the ANSI code page; the caller frees it with delete[].
  char* ToAnsi() const;
  // A new copy of the text; the caller frees it with delete[].
  WCHAR* Duplicate() const;
  // Appends the text. A result that has outgrown the inline buffer moves to a heap buffer of
  // its length + 32 characters, which later appends reuse while it has room for their length + 4.
  void Append(LPCWSTR text);
  void MakeUpper();
  // Removes white space at the end, then at the start.
  void Trim();

  bool IsEmpty() const { return m_length == 0; }
  LPCWSTR GetText() const { return m_text; }
  int GetLength() const { return m_length; }
  // Characters in the heap buffer; 0 when there is none.
  int GetCapacity() const { return m_capacity; }

 private:
  WCHAR* m_text;
  WCHAR* m_heap;
  WCHAR m_inline[32];
  USHORT m_capacity;
  USHORT m_length;
};
