// Every keyword value and literal run of a skin text passes through one work buffer of 1024
// characters on the stack. Whatever a getter or a format gives is cut to fit: a long alert, a
// long language text or a long literal never runs past it.
#pragma once

#include "platform/base/types.h"

class CSkinKeywordBuffer {
 public:
  // Characters a piece may hold; one more slot keeps the terminator.
  static constexpr int Capacity = 1024;
  static constexpr int Size = Capacity + 1;

  CSkinKeywordBuffer() { Clear(); }
  CSkinKeywordBuffer(const CSkinKeywordBuffer&) = delete;
  CSkinKeywordBuffer& operator=(const CSkinKeywordBuffer&) = delete;

  void Clear();
  // Appends up to length characters (-1: up to the NUL), as many as still fit.
  void Append(LPCWSTR text, int length = -1);
  void Append(WCHAR c);
  // Replaces the piece with the formatted text, cut to fit.
  void Format(LPCWSTR format, ...);

  // For getters that write a terminated text of at most a given size: they write into Data()
  // with Size (or less), then Adopt() measures what they wrote.
  [[nodiscard]] WCHAR* Data() { return m_Text; }
  void Adopt();

  [[nodiscard]] LPCWSTR Text() const { return m_Text; }
  [[nodiscard]] int Length() const { return m_Length; }
  [[nodiscard]] bool IsEmpty() const { return m_Length == 0; }

 private:
  WCHAR m_Text[Size];
  int m_Length = 0;
};
