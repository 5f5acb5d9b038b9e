// CGuarded<T>: state that threads share, held together with the lock that guards it, so that the
// state can only be reached with the lock held: through With (a call made under the lock) or
// through the guard object Lock returns. A lock declared apart from what it guards leaves the
// pairing to convention; here the type keeps it.
#pragma once

#include <mutex>
#include <utility>

template <class T, class Mutex = std::mutex>
class CGuarded {
 public:
  template <class... Args>
  explicit CGuarded(Args&&... args) : m_value(std::forward<Args>(args)...) {}
  CGuarded(const CGuarded&) = delete;
  CGuarded& operator=(const CGuarded&) = delete;

  // The state, reachable while this object lives; the lock is released with it.
  class Locked {
   public:
    explicit Locked(CGuarded& owner) : m_hold(owner.m_lock), m_value(owner.m_value) {}
    T* operator->() const { return &m_value; }
    T& operator*() const { return m_value; }

   private:
    std::unique_lock<Mutex> m_hold;
    T& m_value;
  };

  [[nodiscard]] Locked Lock() { return Locked(*this); }

  // Calls the function with the state under the lock and returns what it returns.
  template <class F>
  decltype(auto) With(F&& f) {
    std::lock_guard<Mutex> hold(m_lock);
    return std::forward<F>(f)(m_value);
  }

 private:
  Mutex m_lock;
  T m_value;
};
