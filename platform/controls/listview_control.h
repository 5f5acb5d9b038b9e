// The "SysListView32" class: report rows under a column header (drawn by the rows' core, owner-
// drawn on request) and the icon view, with item data, selection, focus, selection mark, check
// boxes as state images, sorting through the program's compare function, scrolling, and the
// notifications the suite's views and pages listen to (LVN_, NM_ and the header's HDN_).
#pragma once

#include <cstdint>

#include "platform/controls/image_list.h"
#include "platform/controls/list_core.h"
#include "platform/controls/listview.h"
#include "platform/controls/listview_model.h"
#include "platform/draw/gdi.h"
#include "platform/window/window.h"

namespace nvctl {

class ListviewControl {
 public:
  static constexpr char16_t kClassName[] = u"SysListView32";
  static void Register();

 private:
  explicit ListviewControl(HWND hwnd) : hwnd_(hwnd), core_(hwnd) {}
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  template <class T>
  friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  [[nodiscard]] LRESULT DialogCode() const;
  void FontChanged() { MeasureRows(); }
  LRESULT OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnColumnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  [[nodiscard]] DWORD Style() const;
  [[nodiscard]] bool Report() const;
  [[nodiscard]] bool HasHeader() const;
  [[nodiscard]] bool Checkboxes() const { return (exStyle_ & LVS_EX_CHECKBOXES) != 0; }

  // Geometry (listview_layout.cpp).
  void Layout();
  void MeasureRows();
  [[nodiscard]] int IconsPerRow() const;
  [[nodiscard]] SIZE Spacing() const;
  [[nodiscard]] RECT ItemRect(int item, int part) const;
  [[nodiscard]] RECT SubItemRect(int item, int subItem, int part) const;
  [[nodiscard]] int HitTest(POINT client, UINT* flags, int* subItem) const;
  [[nodiscard]] int HeaderColumnAt(int x) const;
  [[nodiscard]] int DividerAt(int x) const;
  [[nodiscard]] int CheckBoxSize() const;
  void EnsureVisible(int item, bool partlyIsEnough);
  void InvalidateItem(int item) const;
  // The whole window, unless its drawing is held (letting go paints it whole anyway).
  void InvalidateAll() const;

  // Items and their states.
  // The text a sub-item shows: its own, or the parent's answer for an item whose texts are asked.
  [[nodiscard]] std::u16string ItemText(int item, int subItem) const;
  [[nodiscard]] LRESULT GetItem(LVITEMW* item) const;
  [[nodiscard]] LRESULT SetItem(const LVITEMW* item);
  [[nodiscard]] LRESULT InsertItem(const LVITEMW* item);
  LRESULT DeleteItem(int item);
  void DeleteAll();
  [[nodiscard]] int NextItem(int start, UINT flags) const;
  [[nodiscard]] int FindItem(int start, const LVFINDINFOW* info) const;
  // Changes the state bits of one item (-1: every item), telling the parent before and after;
  // false when the parent refused.
  bool SetState(int item, UINT state, UINT mask);
  // Takes the flag (focused, or selected in a single-selection list) from every item but the one
  // given; hint names the item that last took it.
  void ClearOthers(int item, UINT flag, int hint);
  // Selection by the user: the one item becomes the selected and focused one.
  void SelectOnly(int item);
  void Sort(PFNLVCOMPARE compare, LPARAM param);

  // Columns.
  [[nodiscard]] LRESULT GetColumn(int column, LVCOLUMNW* info) const;
  [[nodiscard]] LRESULT SetColumn(int column, const LVCOLUMNW* info);
  // A width change told as the header tells it: refused when the parent answers non-zero.
  bool ChangeColumnWidth(int column, int width);
  [[nodiscard]] int AutoWidth(int column, bool useHeader) const;

  // Notifications.
  LRESULT Notify(NMHDR* hdr, UINT code) const;
  LRESULT NotifyItem(UINT code, int item, int subItem, UINT newState, UINT oldState, UINT changed,
                     POINT at) const;
  void NotifyActivate(UINT code, int item, int subItem, POINT at) const;

  // Input.
  LRESULT OnStylus(UINT msg, WPARAM keys, LPARAM lParam);
  void OnStylusDown(POINT p, bool second);
  void OnStylusUp(POINT p);
  LRESULT OnKey(WPARAM key);

  // Painting (listview_paint.cpp).
  void Paint();
  void PaintHeader(HDC dc) const;
  void PaintReportRow(HDC dc, int item, const RECT& row) const;
  void PaintOwnerDrawnRow(HDC dc, int item, const RECT& row) const;
  void PaintIcon(HDC dc, int item, const RECT& cell) const;
  void PaintCheckBox(HDC dc, const RECT& box, bool checked) const;

  HWND hwnd_;
  ListCore core_;
  ListviewModel model_;
  DWORD exStyle_ = 0;
  HFONT font_ = nullptr;
  bool focused_ = false;
  int mark_ = -1;
  // The items that last took the focus and the selection: where to look first for the one that
  // gives it up to another (ClearOthers).
  int focusedHint_ = -1;
  int selectedHint_ = -1;
  int headerHeight_ = 0;
  int rowHeight_ = 16;
  int measuredHeight_ = 0;  // the owner's WM_MEASUREITEM answer
  SIZE spacing_{0, 0};      // LVM_SETICONSPACING; 0: the system's
  HIMAGELIST images_[3] = {nullptr, nullptr, nullptr};
  COLORREF background_ = CLR_NONE;
  uint64_t nextId_ = 1;
  bool sorting_ = false;
  // The stylus: a row tapped, a header item pressed, a divider dragged.
  int tapItem_ = -1;
  int tapSubItem_ = 0;
  bool tapWasSelected_ = false;
  POINT tapPoint_{0, 0};
  int pressedColumn_ = -1;
  int dragColumn_ = -1;
  int dragStartX_ = 0;
  int dragStartWidth_ = 0;
  bool tracking_ = false;
};

}  // namespace nvctl
