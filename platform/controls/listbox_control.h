// The "LISTBOX" class: a single-selection list of texts with item data, sorted on request, that
// tells its parent of the user's selection changes (LBS_NOTIFY). The same class, under the name
// "ComboLBox", is the combo box's dropped list: it then belongs to its combo box, and a chosen
// row or a tap beside it goes to the combo box instead.
#pragma once

#include <string>
#include <vector>

#include "platform/controls/list_core.h"
#include "platform/draw/gdi.h"
#include "platform/window/window.h"

namespace nvctl {

class ListboxControl {
 public:
  static constexpr char16_t kClassName[] = u"LISTBOX";
  static constexpr char16_t kDroppedClassName[] = u"ComboLBox";
  static void Register();

 private:
  struct Item {
    std::u16string text;
    LPARAM data = 0;
  };

  explicit ListboxControl(HWND hwnd) : hwnd_(hwnd), core_(hwnd) {}
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  template <class T>
  friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  [[nodiscard]] LRESULT DialogCode() const;
  void FontChanged() { Measure(); }
  LRESULT OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnStylus(UINT msg, LPARAM lParam);
  LRESULT OnKey(WPARAM key);
  void OnCreate(const CREATESTRUCTW* cs);
  [[nodiscard]] DWORD Style() const;
  [[nodiscard]] bool Valid(WPARAM index) const { return (size_t)index < items_.size(); }
  [[nodiscard]] int Insert(int at, const char16_t* text);
  [[nodiscard]] int SortedPlace(const std::u16string& text) const;
  [[nodiscard]] int Find(int after, const char16_t* text, bool exact) const;
  LRESULT Delete(WPARAM index);
  void Reset();
  // Makes the row current (-1: none); the parent hears of it when the user did it.
  void Select(int index, bool byUser);
  void Measure();
  void Notify(int code);
  void Paint();

  HWND hwnd_;
  ListCore core_;
  std::vector<Item> items_;
  int current_ = -1;
  HFONT font_ = nullptr;
  bool focused_ = false;
  bool tracking_ = false;
  bool customHeight_ = false;
  bool dropped_ = false;  // the combo box's dropped list
  HWND combo_ = nullptr;
  int trackStart_ = -1;  // the dropped list's row when the stylus went down on it
};

}  // namespace nvctl
