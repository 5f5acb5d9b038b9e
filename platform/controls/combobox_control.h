// The "COMBOBOX" class in its drop-down list form: a face showing the chosen text with an arrow,
// and a dropped list (a list box of its own) that holds the items, opened by a tap or by the
// program, closed by a choice, a tap beside it or the keys. Its parent hears the CBN_
// notifications of each step.
#pragma once

#include "platform/draw/gdi.h"
#include "platform/window/window.h"

namespace nvctl {

class ComboboxControl {
 public:
  static constexpr char16_t kClassName[] = u"COMBOBOX";
  static void Register();

 private:
  explicit ComboboxControl(HWND hwnd) : hwnd_(hwnd) {}
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  template <class T>
  friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  [[nodiscard]] LRESULT DialogCode() const;
  void FontChanged();
  void EnableChanged(bool enabled);
  LRESULT OnComboMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnKey(WPARAM key);
  bool OnCreate(const CREATESTRUCTW* cs);
  [[nodiscard]] int FaceHeight() const;
  void KeepFaceHeight(bool sizedByProgram = false);
  [[nodiscard]] int Current() const;
  LRESULT ToList(UINT msg, WPARAM wParam, LPARAM lParam) const;
  // A change of the chosen row by the user while the list is closed.
  void ChooseByUser(int row);
  // Drops the list; byStylus when the stylus that asked for it is still down.
  void Drop(bool byStylus = false);
  // Closes the dropped list: chosen keeps the row the user went to, else the row before.
  void CloseUp(bool chosen);
  void Notify(int code);
  void Paint();

  HWND hwnd_;
  HWND list_ = nullptr;
  HFONT font_ = nullptr;
  int dropHeight_ = 0;  // the whole height asked for, face and dropped list
  int droppedWidth_ = 0;
  int faceItemHeight_ = 0;  // set by CB_SETITEMHEIGHT -1; 0: from the font
  int rowAtDrop_ = -1;
  bool dropped_ = false;
  bool focused_ = false;
  bool sizing_ = false;
};

}  // namespace nvctl
