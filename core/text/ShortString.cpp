/*
 * Keeps a text either inside the object or in one heap buffer, with m_text pointing at whichever
 * holds it. Format, AssignAnsi and Trim end in Assign, which picks the place by length; Append
 * makes the same choice itself so that it can keep the characters already there. After Clear the
 * heap buffer may still exist while m_text points inside, so m_heap alone does not tell where the
 * text is.
 */
#include "core/text/ShortString.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "core/text/SharedString.h"
#include "platform/text/wtext.h"

namespace {
// Lengths are 16-bit, and so is the heap capacity of length + 32.
const int kMaxLength = 0xFFFF - 32;
}  // namespace

CShortString::CShortString()
    : m_text(m_inline), m_heap(nullptr), m_inline{}, m_capacity(0), m_length(0) {}

CShortString::CShortString(LPCWSTR text) : CShortString() { Assign(text, -1); }

CShortString::~CShortString() {
  delete[] m_heap;
  m_heap = nullptr;
  m_capacity = 0;
  m_length = 0;
}

// The source must not lie in this string's heap buffer, which may be freed before the copy.
void CShortString::Assign(LPCWSTR text, int length) {
  int whole = text ? static_cast<int>(wcslen(text)) : 0;
  int n = (length >= 0 && length < whole) ? length : whole;
  if (n > kMaxLength) n = kMaxLength;
  if (n <= 31) {
    delete[] m_heap;
    m_heap = nullptr;
    m_capacity = 0;
    m_text = m_inline;
  } else {
    // A length equal to the capacity would leave no room for the terminator. A text of 40 gets
    // capacity 72; one of 71 then reuses it, and one of 72 moves to a buffer of 104.
    if (!m_heap || n >= m_capacity) {
      delete[] m_heap;
      m_capacity = 0;
      m_heap = new WCHAR[n + 32]();
      m_capacity = static_cast<USHORT>(n + 32);
    }
    m_text = m_heap;
  }
  if (n > 0) memcpy(m_text, text, static_cast<size_t>(n) * sizeof(WCHAR));
  m_text[n] = 0;
  m_length = static_cast<USHORT>(n);
}

void CShortString::Clear() {
  if (m_heap && m_text == m_heap)
    memset(m_heap, 0, static_cast<size_t>(m_capacity) * sizeof(WCHAR));
  memset(m_inline, 0, sizeof m_inline);
  m_text = m_inline;
  m_length = 0;
}

void CShortString::Format(LPCWSTR format, ...) {
  WCHAR scratch[2048];
  va_list args;
  va_start(args, format);
  // The output is complete in scratch before Assign touches the buffers, so an argument may be
  // this string's own text.
  int n = FormatTextV(scratch, 2048, format, args);
  va_end(args);
  Assign(scratch, n);
}

void CShortString::AssignAnsi(const char* bytes, int count) {
  if (!bytes) {
    Assign(u"", 0);
    return;
  }
  int n = static_cast<int>(strlen(bytes));
  if (count >= 0 && count < n) n = count;
  if (n > kMaxLength) n = kMaxLength;
  std::u16string wide(static_cast<size_t>(n) + 1, u'\0');
  int converted = n > 0 ? MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes, n, wide.data(), n) : 0;
  if (converted < 0) converted = 0;
  // Given an explicit byte count, the conversion adds no terminator; a failed one returns 0 and
  // leaves the string empty.
  wide[static_cast<size_t>(converted)] = 0;
  Assign(wide.c_str(), converted);
}

char* CShortString::ToAnsi() const {
  const int length = m_text ? m_length : 0;
  char* bytes = new char[static_cast<size_t>(length) + 1];
  int written =
      length > 0 ? WideCharToMultiByte(CP_ACP, 0, m_text, length, bytes, length, nullptr, nullptr)
                 : 0;
  if (written < 0) written = 0;
  bytes[written] = 0;
  return bytes;
}

WCHAR* CShortString::Duplicate() const {
  const int length = m_text ? m_length : 0;
  WCHAR* copy = new WCHAR[static_cast<size_t>(length) + 1];
  if (length > 0) memcpy(copy, m_text, static_cast<size_t>(length) * sizeof(WCHAR));
  copy[length] = 0;
  return copy;
}

void CShortString::Append(LPCWSTR text) {
  if (!text || !text[0]) return;
  const int own = m_text ? m_length : 0;
  int added = static_cast<int>(wcslen(text));
  if (own + added > kMaxLength) added = kMaxLength - own;
  if (added <= 0) return;
  const int total = own + added;

  if (total <= 31) {
    // Short enough for the object itself; a text that sat in the heap comes back inside.
    if (m_text && m_text != m_inline)
      memmove(m_inline, m_text, static_cast<size_t>(own) * sizeof(WCHAR));
    memcpy(m_inline + own, text, static_cast<size_t>(added) * sizeof(WCHAR));
    m_inline[total] = 0;
    // A buffer left over from Clear goes here too, even though the text was already inline.
    delete[] m_heap;
    m_heap = nullptr;
    m_capacity = 0;
    m_text = m_inline;
  } else if (m_heap && m_text == m_heap && m_capacity >= total + 4) {
    // The added length was measured before the old terminator is overwritten, so the string's own
    // text can be appended here.
    memmove(m_heap + own, text, static_cast<size_t>(added) * sizeof(WCHAR));
    m_heap[total] = 0;
  } else {
    // 20 characters plus 20 make 40 and a capacity of 72; appends then stay in place up to a total
    // of 68, and 69 moves to a buffer of 101.
    WCHAR* heap = new WCHAR[static_cast<size_t>(total) + 32]();
    if (own > 0) memcpy(heap, m_text, static_cast<size_t>(own) * sizeof(WCHAR));
    // The appended text may lie in the old buffer; it is copied before that goes.
    memcpy(heap + own, text, static_cast<size_t>(added) * sizeof(WCHAR));
    delete[] m_heap;
    m_heap = heap;
    m_capacity = static_cast<USHORT>(total + 32);
    m_text = m_heap;
  }
  m_length = static_cast<USHORT>(total);
}

void CShortString::MakeUpper() {
  if (!m_text) return;
  for (int i = 0; i < m_length; ++i) m_text[i] = towupper(m_text[i]);
}

void CShortString::Trim() {
  if (!m_text || m_length == 0) return;
  int end = m_length;
  while (end > 0 && iswspace(m_text[end - 1])) --end;
  int start = 0;
  while (start < end && iswspace(m_text[start])) ++start;
  if (start == 0 && end == m_length) return;
  // Assign may free the buffer the text lies in, so the kept part is copied out first.
  std::u16string kept(m_text + start, m_text + end);
  // A text of white space alone leaves start and end at 0 and becomes empty.
  Assign(kept.c_str(), static_cast<int>(kept.size()));
}
