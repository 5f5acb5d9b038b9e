// The work buffer's cuts live here, so that no keyword has to count characters of its own.
#include "skin/keywords/SkinKeywordBuffer.h"

#include <cstdarg>

#include "core/text/SharedString.h"
#include "platform/text/wtext.h"

void CSkinKeywordBuffer::Clear() {
  m_Text[0] = 0;
  m_Length = 0;
}

void CSkinKeywordBuffer::Append(LPCWSTR text, int length) {
  if (text == nullptr) return;
  // Room leaves out the terminator's slot, so the closing NUL stays in bounds even when full: with
  // 1020 characters held, a text of 10 is cut to 4.
  const size_t room = static_cast<size_t>(Capacity - m_Length);
  // The measuring stops at the room left, so a long text is not scanned further than it could be
  // copied.
  size_t count = length < 0 ? wcsnlen(text, room) : static_cast<size_t>(length);
  if (count > room) count = room;
  for (size_t i = 0; i < count; ++i) m_Text[static_cast<size_t>(m_Length) + i] = text[i];
  m_Length += static_cast<int>(count);
  m_Text[m_Length] = 0;
}

void CSkinKeywordBuffer::Append(WCHAR c) { Append(&c, 1); }

void CSkinKeywordBuffer::Format(LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatTextV(m_Text, Size, format, args);
  va_end(args);
  Adopt();
}

void CSkinKeywordBuffer::Adopt() {
  // Ends the text in the last slot before measuring, so the length never exceeds Capacity.
  m_Text[Capacity] = 0;
  m_Length = static_cast<int>(wcsnlen(m_Text, Capacity));
}
