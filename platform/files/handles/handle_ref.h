// A counted reference to the kernel object behind a handle, dropped at the end of the scope:
// a call keeps its object alive even while another thread closes the handle.
#pragma once

#include "platform/kernel/kobject.h"

namespace nvfs {

template <class T>
class Ref {
 public:
  explicit Ref(HANDLE h) : p_(nvk::RefHandleAs<T>(h)) {}
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

}  // namespace nvfs
