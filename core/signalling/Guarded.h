// CGuarded<T>: a value kept together with the critical section that guards it, so that which
// lock belongs to which state is written in the type and not in a comment. The value is reached
// only through Lock(), a guard that holds the section for its lifetime and gives the value, or
// WithLocked(f), which runs f on the value under the section. The section is re-entrant, as every
// critical section of the suite: a thread that holds it may lock it again.
#pragma once

#include <utility>

#include "platform/kernel/kernel.h"

template <typename T>
class CGuarded {
 public:
  template <typename... Args>
  explicit CGuarded(Args&&... args) : m_value(std::forward<Args>(args)...) {
    InitializeCriticalSection(&m_section);
  }
  ~CGuarded() { DeleteCriticalSection(&m_section); }
  CGuarded(const CGuarded&) = delete;
  CGuarded& operator=(const CGuarded&) = delete;

  // Holds the section from its making to its end; the value through -> and *.
  class Locked {
   public:
    explicit Locked(CGuarded& guarded) : m_guarded(guarded) { EnterCriticalSection(&m_guarded.m_section); }
    ~Locked() { LeaveCriticalSection(&m_guarded.m_section); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    T* operator->() const { return &m_guarded.m_value; }
    T& operator*() const { return m_guarded.m_value; }

   private:
    CGuarded& m_guarded;
  };

  [[nodiscard]] Locked Lock() { return Locked(*this); }

  template <typename F>
  decltype(auto) WithLocked(F&& f) {
    Locked locked(*this);
    return std::forward<F>(f)(*locked);
  }

 private:
  CRITICAL_SECTION m_section;
  T m_value;
};
