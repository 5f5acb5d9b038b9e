// SharedString: a reference-counted UTF-16 string. Copies share one buffer until one of them
// changes; every empty string points at one program-wide empty buffer that is never counted or
// freed, so empty strings cost no allocation.
//
// A buffer is one allocation: int reference count, int length, the characters, a terminating
// NUL; the object holds a pointer to the first character, so the text can be handed to any
// function that wants a plain LPCWSTR.
#pragma once

#include <cstdarg>

#include "platform/base/types.h"

// Formats into buffer (count characters, count >= 1) with the platform's wide printf rules.
// Output that does not fit is cut short; the buffer is always terminated. Returns the number
// of characters written before the terminator.
int FormatTextV(WCHAR* buffer, int count, LPCWSTR format, va_list args);

class SharedString {
 public:
  SharedString();
  SharedString(const SharedString& other);
  explicit SharedString(LPCWSTR text);
  virtual ~SharedString();

  SharedString& operator=(const SharedString& other) {
    Share(other);
    return *this;
  }

  // Takes the other's buffer (nothing happens when both already share one).
  void Share(const SharedString& other);
  // Replaces the text with a copy of the whole NUL-terminated text.
  void Set(LPCWSTR text);
  // Low level: adopts a new buffer holding length characters of text (-1: up to the NUL)
  // without releasing the current one first; callers release. Returns the new length.
  int Assign(LPCWSTR text, int length);
  // Appends length characters of text (-1: up to the NUL).
  void Append(LPCWSTR text, int length = -1);
  // Appends the whole of another string, taking its stored length.
  void AppendString(const SharedString& other);
  // This string followed by the other one; this string is unchanged.
  SharedString Concat(const SharedString& other) const;
  SharedString ConcatText(LPCWSTR text) const;
  // Keeps the first n characters; n < 0 or n >= length leaves the string alone.
  void Truncate(int n);
  // Updater only (defined with the updater's text helpers):
  // keeps the last n characters; n < 0 or n >= length leaves the string alone.
  void Right(int n);
  // The character at the index; 0 for an index below 0 or not below the length.
  WCHAR GetAt(int index) const;
  void TrimEnd();
  void TrimStart();
  void Trim();
  // printf-style, at most 2047 characters (longer output is cut short).
  void Format(LPCWSTR format, ...);
  // Gives this string a buffer of its own before its text is changed in place.
  void MakeUnique();
  // Drops this string's share of its buffer and makes it empty.
  void Release();
  // Appends "\" (unless the text already ends with one or is at most one character long),
  // then the part.
  void AppendPath(SharedString part);

  bool IsEmpty() const { return GetLength() == 0; }
  int GetLength() const { return reinterpret_cast<const int*>(m_text)[-1]; }
  LPCWSTR GetText() const { return m_text; }
  operator LPCWSTR() const { return m_text; }

 private:
  WCHAR* m_text;
};
