// Counting a template run's memory against its bound.
#include "fetch/template/TemplateMemory.h"

#include "platform/text/wtext.h"

bool CTemplateMemory::Take(size_t bytes) {
  if (bytes > m_Bound - m_Taken) {
    m_Reached = true;
    return false;
  }
  m_Taken += bytes;
  return true;
}

std::u16string CTemplateMemory::Reason() const {
  return nvtext::Format(u"the template memory bound (%lu MB) was reached",
                        static_cast<unsigned long>(m_Bound / (1024 * 1024)));
}

size_t CTemplateMemory::TextBytes(size_t capacity, size_t inlineCapacity) {
  if (capacity <= inlineCapacity) return 0;
  return (capacity + 1) * sizeof(char16_t) + kBlockOverhead;
}

size_t CTemplateMemory::StringBytes(size_t capacity) {
  // A std::u16string keeps up to seven characters in the object itself.
  return sizeof(std::u16string) + TextBytes(capacity, 7);
}
