#include "core/text/ShortString.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "core/text/SharedString.h"
#include "platform/text/wtext.h"

namespace {
// Lengths are 16-bit, and so is the heap capacity of length + 32.
const int kMaxLength = 0xFFFF - 32;
}  // namespace

CShortString::CShortString() : m_text(m_inline), m_heap(nullptr), m_inline{}, m_capacity(0), m_length(0) {}

CShortString::CShortString(LPCWSTR text) : CShortString() { Assign(text, -1); }

CShortString::~CShortString() {
  delete[] m_heap;
  m_heap = nullptr;
  m_capacity = 0;
  m_length = 0;
}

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
    if (!m_heap || n >= m_capacity) {
      delete[] m_heap;
      m_capacity = 0;
      m_heap = new (std::nothrow) WCHAR[n + 32]();
      if (!m_heap) {
        m_text = nullptr;
        m_length = 0;
        return;
      }
      m_capacity = static_cast<USHORT>(n + 32);
    }
    m_text = m_heap;
  }
  if (n > 0) memcpy(m_text, text, static_cast<size_t>(n) * sizeof(WCHAR));
  m_text[n] = 0;
  m_length = static_cast<USHORT>(n);
}

void CShortString::Clear() {
  if (m_heap && m_text == m_heap) memset(m_heap, 0, static_cast<size_t>(m_capacity) * sizeof(WCHAR));
  memset(m_inline, 0, sizeof m_inline);
  m_text = m_inline;
  m_length = 0;
}

void CShortString::Format(LPCWSTR format, ...) {
  WCHAR scratch[2048];
  va_list args;
  va_start(args, format);
  int n = FormatTextV(scratch, 2048, format, args);
  va_end(args);
  Assign(scratch, n);
}
