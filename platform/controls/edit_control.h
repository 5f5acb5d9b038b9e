// The "EDIT" class: a single-line edit box (digits only, password, read-only) with a selection
// and a caret, typed into by keys and tapped with the stylus, telling its parent of changes and
// focus with EN_ notifications.
#pragma once

#include "platform/controls/edit_buffer.h"
#include "platform/controls/edit_look.h"
#include "platform/window/window.h"

namespace nvctl {

class EditControl {
 public:
  static constexpr char16_t kClassName[] = u"EDIT";
  static void Register();

 private:
  explicit EditControl(HWND hwnd) : hwnd_(hwnd) {}
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  template <class T>
  friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  [[nodiscard]] LRESULT DialogCode() const;
  LRESULT OnClassMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);
  LRESULT OnStylus(UINT msg, LPARAM lParam);
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam);
  LRESULT OnChar(WPARAM ch);
  void OnPaint();

  [[nodiscard]] DWORD Style() const;
  [[nodiscard]] bool ReadOnly() const;
  [[nodiscard]] bool Password() const;
  [[nodiscard]] std::u16string Shown() const;
  // The character boundary nearest to a client x.
  [[nodiscard]] size_t HitTest(int x);
  void Notify(WORD code);
  // What a change of the text does after it: the title kept, the caret in view, the parent told.
  void Changed(EditBuffer::Result result);
  // True when the text changed.
  bool Replace(const std::u16string& with, bool undoable);
  void SetText(const std::u16string& text);
  void ScrollCaretIntoView();
  void Redraw();
  bool Copy();
  bool Paste();

  HWND hwnd_;
  EditBuffer buffer_;
  HFONT font_ = nullptr;
  char16_t passwordChar_ = u'*';
  int scroll_ = 0;
  bool focused_ = false;
  bool tracking_ = false;
  bool modified_ = false;
};

}  // namespace nvctl
