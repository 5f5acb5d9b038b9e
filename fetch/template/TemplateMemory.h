// CTemplateMemory: the one bound on the memory a template run holds. What the parse of its script
// builds (the nodes, their texts and the names indexed) and what the run keeps in its string
// variables count against it together, in bytes, as the heap holds them: so that neither a file
// of the shortest statements nor a script of thousands of variables of the longest values can
// make a run hold more, and a run that would is told by the bound's name.
#pragma once

#include <cstddef>
#include <string>

// The bound, in bytes: a script's tree holds some twenty to thirty times the bytes of its file,
// and its values a few kilobytes each.
#define TEMPLATE_MEMORY_BOUND (32 * 1024 * 1024)

class CTemplateMemory {
 public:
  explicit CTemplateMemory(size_t bound = TEMPLATE_MEMORY_BOUND) : m_Bound(bound) {}

  // Counts bytes more. False, counting nothing and noting that the bound was reached, when they
  // would pass it.
  [[nodiscard]] bool Take(size_t bytes);
  // Counts bytes less (a value replaced by a shorter one).
  void Give(size_t bytes) { m_Taken -= bytes < m_Taken ? bytes : m_Taken; }
  // Starts again from nothing.
  void Reset() {
    m_Taken = 0;
    m_Reached = false;
  }

  [[nodiscard]] size_t Taken() const { return m_Taken; }
  [[nodiscard]] size_t Bound() const { return m_Bound; }
  [[nodiscard]] bool Reached() const { return m_Reached; }
  // Why the run ends, naming the bound: "the template memory bound (32 MB) was reached".
  [[nodiscard]] std::u16string Reason() const;

  // What the heap holds for one block of the given bytes, beside the bytes themselves.
  static constexpr size_t kBlockOverhead = 16;
  // The heap bytes of a string of the given capacity (characters): none while it fits the
  // string's own buffer, of inlineCapacity characters.
  static size_t TextBytes(size_t capacity, size_t inlineCapacity);
  // Of a std::u16string of that capacity.
  static size_t StringBytes(size_t capacity);

 private:
  size_t m_Bound;
  size_t m_Taken = 0;
  bool m_Reached = false;
};
