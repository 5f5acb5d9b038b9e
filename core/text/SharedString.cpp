#include "core/text/SharedString.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/text/wtext.h"

namespace {

// The one empty buffer: count and length 0, text "". Constant-initialised, so strings made
// during static initialisation can use it too.
struct EmptyBuffer {
  int count;
  int length;
  WCHAR text[2];
};
EmptyBuffer s_emptyBuffer = {0, 0, {0, 0}};

inline WCHAR* EmptyText() { return s_emptyBuffer.text; }

inline int* Header(WCHAR* text) { return reinterpret_cast<int*>(text) - 2; }

inline int AtomicAdd(WCHAR* text, int delta) {
  std::atomic_ref<int> count(Header(text)[0]);
  return count.fetch_add(delta) + delta;
}

// A new buffer of n characters (count 1, NUL at n), or null when memory is short.
WCHAR* NewBuffer(int n) {
  void* block = malloc((static_cast<size_t>(n) + 5) * sizeof(WCHAR));
  if (!block) return nullptr;
  int* header = static_cast<int*>(block);
  header[0] = 1;
  header[1] = n;
  WCHAR* text = reinterpret_cast<WCHAR*>(header + 2);
  text[n] = 0;
  return text;
}

inline void FreeBuffer(WCHAR* text) { free(Header(text)); }

inline int TextLength(LPCWSTR text) { return static_cast<int>(wcslen(text)); }

}  // namespace

int FormatTextV(WCHAR* buffer, int count, LPCWSTR format, va_list args) {
  if (!buffer || count <= 0) return 0;
  buffer[0] = 0;
  if (!format) return 0;
  buffer[count - 1] = 0;
  int n = vswprintf(buffer, static_cast<size_t>(count), format, args);
  // A result that did not fit comes back negative (or as the untruncated length); what was
  // written is kept, cut at the buffer's end.
  buffer[count - 1] = 0;
  if (n < 0 || n >= count) n = TextLength(buffer);
  return n;
}

SharedString::SharedString() : m_text(EmptyText()) {}

SharedString::SharedString(const SharedString& other) : m_text(other.m_text) {
  if (m_text != EmptyText()) AtomicAdd(m_text, 1);
}

SharedString::SharedString(LPCWSTR text) : m_text(EmptyText()) { Assign(text, -1); }

SharedString::~SharedString() { Release(); }

void SharedString::Share(const SharedString& other) {
  if (m_text == other.m_text) return;
  Release();
  m_text = other.m_text;
  if (other.GetLength() != 0) AtomicAdd(m_text, 1);
}

void SharedString::Set(LPCWSTR text) {
  Release();
  Assign(text, -1);
}

int SharedString::Assign(LPCWSTR text, int length) {
  if (!text || length == 0) {
    m_text = EmptyText();
    return 0;
  }
  if (length < 0) length = TextLength(text);
  if (length == 0) {
    m_text = EmptyText();
    return 0;
  }
  WCHAR* buffer = NewBuffer(length);
  if (!buffer) {
    m_text = EmptyText();
    return 0;
  }
  memcpy(buffer, text, static_cast<size_t>(length) * sizeof(WCHAR));
  m_text = buffer;
  return length;
}

void SharedString::Append(LPCWSTR text, int length) {
  if (!text) return;
  if (length < 0) length = TextLength(text);
  if (length == 0) return;
  if (IsEmpty()) {
    Release();
    Assign(text, length);
    return;
  }
  int own = GetLength();
  WCHAR* buffer = NewBuffer(own + length);
  if (!buffer) return;
  memcpy(buffer, m_text, static_cast<size_t>(own) * sizeof(WCHAR));
  // The appended text may lie in our own buffer; it is copied before that buffer is released.
  memcpy(buffer + own, text, static_cast<size_t>(length) * sizeof(WCHAR));
  Release();
  m_text = buffer;
}

void SharedString::AppendString(const SharedString& other) {
  if (other.IsEmpty()) return;
  Append(other.m_text, other.GetLength());
}

SharedString SharedString::Concat(const SharedString& other) const {
  SharedString result(*this);
  result.AppendString(other);
  return result;
}

SharedString SharedString::ConcatText(LPCWSTR text) const {
  SharedString result(*this);
  result.Append(text, -1);
  return result;
}

void SharedString::Truncate(int n) {
  if (n < 0 || n >= GetLength()) return;
  if (n == 0) {
    Release();
    return;
  }
  WCHAR* old = m_text;
  WCHAR* buffer = NewBuffer(n);
  if (!buffer) return;
  memcpy(buffer, old, static_cast<size_t>(n) * sizeof(WCHAR));
  Release();
  m_text = buffer;
}

void SharedString::TrimEnd() {
  int length = GetLength();
  int end = length;
  while (end > 0 && iswspace(m_text[end - 1])) --end;
  if (end == length) return;
  Truncate(end);
}

void SharedString::TrimStart() {
  int length = GetLength();
  int start = 0;
  while (start < length && iswspace(m_text[start])) ++start;
  if (start == 0) return;
  if (start == length) {
    Release();
    return;
  }
  WCHAR* buffer = NewBuffer(length - start);
  if (!buffer) return;
  memcpy(buffer, m_text + start, static_cast<size_t>(length - start) * sizeof(WCHAR));
  Release();
  m_text = buffer;
}

void SharedString::Trim() {
  TrimEnd();
  TrimStart();
}

void SharedString::Format(LPCWSTR format, ...) {
  WCHAR scratch[2048];
  va_list args;
  va_start(args, format);
  int n = FormatTextV(scratch, 2048, format, args);
  va_end(args);
  Release();
  Assign(scratch, n);
}

void SharedString::MakeUnique() {
  int length = GetLength();
  if (length <= 0 || Header(m_text)[0] <= 1) return;
  WCHAR* buffer = NewBuffer(length);
  if (!buffer) return;
  memcpy(buffer, m_text, static_cast<size_t>(length) * sizeof(WCHAR));
  // Another sharer may have let go meanwhile; whoever brings the count to 0 frees the buffer.
  if (AtomicAdd(m_text, -1) < 1) FreeBuffer(m_text);
  m_text = buffer;
}

void SharedString::Release() {
  if (m_text == EmptyText()) return;
  if (AtomicAdd(m_text, -1) < 1) FreeBuffer(m_text);
  m_text = EmptyText();
}

void SharedString::AppendPath(SharedString part) {
  int length = GetLength();
  if (length > 1 && m_text[length - 1] != u'\\') Append(u"\\", 1);
  AppendString(part);
  part.Release();
}

void SharedString::Right(int n) {
  const int length = GetLength();
  if (n < 0 || n >= length) return;
  if (n == 0) {
    Release();
    return;
  }
  // Assign does not release the current buffer, so the tail is copied out of it first.
  SharedString tail;
  tail.Assign(GetText() + (length - n), n);
  Share(tail);
}

WCHAR SharedString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return 0;
  return GetText()[index];
}
