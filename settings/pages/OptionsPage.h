// COptionsPage: the base of every page of the settings program. A page is a pop-up window laid
// over the shell's category list, with its own menu bar (its Close button), a tab strip along the
// bottom when it has two tabs or more, and a scrolling host window that carries the controls of
// every tab; the page addresses each control by its slot in the control table. The base gives
// every page the same keys (Up, Down and Tab move the focus within the current tab, Enter works
// the control), keeps the focused control scrolled into view and raises the input panel for an
// edit box, shrinking the page above it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/window.h"

// Kinds of control, found from a control's window class and style.
enum {
  CONTROL_KIND_OTHER = 0,
  CONTROL_KIND_LIST_VIEW = 1,
  CONTROL_KIND_LABEL = 2,
  CONTROL_KIND_EDIT = 3,
  CONTROL_KIND_CHECK_BOX = 4,
  CONTROL_KIND_RADIO = 5,
  CONTROL_KIND_PUSH_BUTTON = 6,
  CONTROL_KIND_LIST_BOX = 7,
  CONTROL_KIND_DROP_DOWN = 8,
  CONTROL_KIND_TAB_STRIP = 9,
};

// The command of the menu bar's Close button and the title bar's OK button.
#define NV_PAGE_CLOSE_COMMAND 1
// Sent to the main window to close the current page.
#define NV_MSG_POP_PAGE (WM_USER + 1)
// Sent to the main window to open a sub-page over the current page (pages lie below the shell
// and reach its page stack only this way): wParam the page type, lParam the parent title and the
// title (low and high word). The result is the new page, or 0.
#define NV_MSG_PUSH_PAGE (WM_USER + 2)

class COptionsPage {
 public:
  COptionsPage();
  virtual ~COptionsPage();
  COptionsPage(const COptionsPage&) = delete;
  COptionsPage& operator=(const COptionsPage&) = delete;

  // Makes the page window (owned by the owner, over the given screen rectangle) and, through its
  // creation, the menu bar, tab strip, host and every control. False when the window could not be
  // made.
  [[nodiscard]] bool Create(HWND owner, LPCWSTR title, HINSTANCE instance, HFONT normalFont,
                            HFONT boldFont, int x, int y, int width, int height);

  // ---- What each page fills in ----
  virtual int GetTabCount() = 0;
  virtual int GetFirstControlOfTab(int tab) = 0;
  // Inclusive.
  virtual int GetLastControlOfTab(int tab) = 0;
  virtual int GetTabTitleId(int tab) = 0;
  virtual int GetControlSlotCount() = 0;
  // Once, at creation: every control of every tab as a child of the host.
  virtual void CreateTabControls(HWND host) = 0;
  // Before the page closes: false keeps it open.
  virtual bool Apply() = 0;

  // ---- What a page may override ----
  // A sub-page stored its changes; the argument is the page's own.
  virtual void OnRefreshPage(int item);
  // At creation, before the controls: takes the parent page's context value.
  virtual void InitFromParent();
  // At creation, after the controls: measures the tabs' heights.
  virtual void OnAfterCreate();
  virtual bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Commands to the page window itself other than Close; true consumes one.
  virtual bool PreFilterCommand(HWND window, WPARAM wParam, LPARAM lParam);
  // Refills the menu-bar menu; at creation and when the page becomes current again.
  virtual bool RefreshMenu();
  // Whether the menu bar keeps its menu button.
  virtual bool HasMenuBarOption();
  virtual bool OnNotify(HWND window, NMHDR* header);
  virtual void OnAfterSize(HWND pageWindow);
  virtual bool OnEnterKey(HWND control, LPARAM lParam);
  virtual bool OnUpKey(HWND control, LPARAM lParam);
  virtual bool OnDownKey(HWND control, LPARAM lParam);
  virtual bool OnLeftKey(HWND control, LPARAM lParam);
  virtual bool OnRightKey(HWND control, LPARAM lParam);
  virtual bool OnControlSetFocus(HWND control);
  virtual bool OnControlKillFocus(HWND control);
  // WM_COPYDATA to the page window (another program's answer); true when the page took it.
  virtual bool OnCopyData(HWND window, WPARAM wParam, LPARAM lParam);
  // The focus arrived at or left the control: the mark goes with the focus, so one control at a
  // time shows it.
  virtual void OnFocusChanged(HWND control);
  // A tap on the page window, the host or a control (window is where it landed, lParam the
  // point in that window); true when the page took it. The base leaves the keyboard pointer.
  virtual bool OnLButtonDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual bool OnControlLButtonUp(HWND control, WPARAM wParam, LPARAM lParam);
  virtual bool OnControlDoubleClick(HWND control, WPARAM wParam, LPARAM lParam);
  // Paints the page window's or the host's own surface (window tells which); the controls
  // paint themselves.
  virtual void OnPaint(HWND window, HDC dc);

  // ---- For the shell and the pages ----
  // Shows or hides the input panel and fits the page above it; the panel's show result.
  int ShowInputPanel(bool show);
  // Moves the focus to the next (or previous) focusable control of the current tab, or to the
  // tab strip past either end of a page with several tabs.
  void MoveFocus(HWND from, bool forward);
  void ScrollControlIntoView(int slot);
  // Where the shell lays the page: the category list's screen rectangle.
  void MoveOver(const RECT& listRect);
  // Opens a sub-page of the type over this page through the shell (pages lie below the shell's
  // page stack); the new page, or null when it could not be opened.
  COptionsPage* PushSubPage(int parentTitle, int title, int pageType);
  // The content height of the tab (its controls' extent), 0 before it was measured.
  [[nodiscard]] int GetTabContentHeight(int tab) const;

  // ---- The keyboard pointer of the map pages: the arrow keys move a marked point within its
  // bounds (page client coordinates) and Enter taps the host there ----
  void SetPointerBounds(int x, int y, int width, int height);
  // A negative coordinate starts in the middle of the bounds.
  void EnterPointerMode(int x = -1, int y = -1);
  // Only the first position after entering counts, so that a repaint does not take back what
  // the keys moved.
  void SetPointerPosition(int x, int y);
  void LeavePointerMode();
  // Whether it was on.
  bool EndPointerMode();
  // The marker at x, y on the host, clipped to the rectangle (right and bottom excluded); only
  // while the pointer is on.
  void DrawPointerMarker(int x, int y, int left, int top, int right, int bottom);
  [[nodiscard]] bool IsPointerOn() const { return m_Pointer.on; }
  [[nodiscard]] POINT GetPointerPosition() const { return POINT{m_Pointer.x, m_Pointer.y}; }

  // ---- Type-ahead in the focused drop-down list ----
  // A typed character; true when it chose (or kept) an item whose text begins with the prefix.
  bool TypeAhead(HWND control, WCHAR character);
  [[nodiscard]] const std::u16string& GetTypeAheadPrefix() const { return m_TypeAhead.prefix; }

  [[nodiscard]] HWND GetWindow() const { return m_Window; }
  // The control of the page that last took the focus (it may have lost it since, as to a page
  // that disabled itself before opening a sub-page), or null.
  [[nodiscard]] HWND GetLastFocusedControl() const { return m_LastFocused; }
  // The page's title (also its window class name).
  [[nodiscard]] LPCWSTR GetTitle() const { return m_Title.c_str(); }
  [[nodiscard]] HWND GetHost() const { return m_Host; }
  [[nodiscard]] HWND GetTabStrip() const { return m_TabStrip; }
  [[nodiscard]] HWND GetControl(int slot) const;
  [[nodiscard]] int GetCurrentTab() const;
  [[nodiscard]] int GetScrollPosition() const { return m_ScrollPosition; }
  [[nodiscard]] bool IsInputPanelShown() const { return m_InputPanelShown; }
  // The slot of the control within the current tab's range, or -1.
  [[nodiscard]] int FindControlInTab(HWND window);
  [[nodiscard]] static int GetControlKind(HWND window);

  // The word a sub-page takes over from its parent (a location index, the item it edits).
  int m_ContextValue;
  // Set by the factory before Create: the page below this one, or null.
  COptionsPage* m_ParentPage;

 protected:
  // Records a control made by the page (subclassed unless a label); false for a slot outside
  // the table.
  bool SetControl(int slot, HWND control);

  // ---- Making controls (OptionsPageControls.cpp) ----
  // Each makes one control in the slot as a child of the parent (the host) and returns the
  // height it used below its top, with the spacing to the next row. W is GetPageWidth().
 public:
  int AddLabel(HWND parent, int slot, int textId, int x, int y, int width, int minHeight, DWORD style, bool bold);
  // Left, as wide as leaves room for a field on the right (40 pixels at 96 DPI unless given).
  int AddFieldLabel(HWND parent, int slot, int textId, int y, DWORD style = 0, bool bold = false,
                    int fieldWidth = 40);
  // Left, the row's whole width.
  int AddRowLabel(HWND parent, int slot, int textId, int y, DWORD style = 0, bool bold = false);
  // The 40-pixel unit on the right.
  int AddUnitLabel(HWND parent, int slot, int textId, int y, DWORD style = 0, bool bold = false);
  // kind 1: digits only.
  int AddEdit(HWND parent, int slot, LPCWSTR text, int x, int y, int width, int height, int kind);
  // A field label and, right of it, an edit box fieldWidth pixels wide at 96 DPI.
  int AddEditRow(HWND parent, int labelSlot, int editSlot, int labelId, LPCWSTR text, int y, int kind,
                 int fieldWidth = 40);
  int AddButton(HWND parent, int slot, int textId, int x, int y, int width, int minHeight);
  int AddCheckButton(HWND parent, int slot, int textId, bool checked, int x, int y, int width,
                     int height, bool checkBox, DWORD extraStyle, bool bold);
  int AddRadioButton(HWND parent, int slot, int textId, bool checked, int x, int y, int width, int height);
  int AddCheckRow(HWND parent, int slot, int textId, bool checked, int y, DWORD extraStyle = 0, bool bold = false);
  int AddCheckBox(HWND parent, int slot, int textId, bool checked, int x, int y, int width, int height,
                  DWORD extraStyle = 0, bool bold = false);
  // Rows from the text numbers; a negative column width is the list's client width.
  void AddListView(HWND parent, int slot, const int* rowIds, int count, bool header, bool checkBoxes,
                   bool horizontalBar, int x, int y, int width, int height, int columnWidth);
  // On the right, width wide; the selection when below the count.
  int AddCombo(HWND parent, int slot, const int* itemIds, int count, int selection, int width, int y, bool sorted);
  // A right-aligned label (when labelId is not 0) and an 80-pixel drop-down list.
  int AddComboRow(HWND parent, int labelSlot, int listSlot, int labelId, const int* itemIds, int count,
                  int selection, int y);

  // ---- Lists, drop-down lists, plain accessors ----
  int AddListItem(int slot, LPCWSTR text, bool checked, bool select);
  void MoveListItem(int slot, bool up);
  void DeleteSelectedListItem(HWND owner, int slot);
  void ClearList(int slot);
  void InsertListColumn(int slot, int column, int width, LPCWSTR text);
  void SelectListItem(int slot, int row);
  [[nodiscard]] int GetListSelection(int slot) const;
  // The item's index; the list keeps a copy of the data text (none for null).
  int AddComboItem(int slot, LPCWSTR text, LPCWSTR data);
  void ClearCombo(int slot);
  [[nodiscard]] int GetComboCount(int slot) const;
  [[nodiscard]] int GetComboSel(int slot) const;
  void SetComboSel(int slot, int item);
  // Empty when the item's text is empty or does not fit size characters with its terminator.
  void GetComboItemText(int slot, int item, LPWSTR text, int size) const;
  // Valid until the next call.
  LPCWSTR GetComboSelText(int slot);
  LPCWSTR GetComboItemData(int slot, int item);
  void SetControlText(int slot, LPCWSTR text);
  [[nodiscard]] std::u16string GetControlText(int slot) const;
  void EnableControl(int slot, bool enable);
  void SetCheck(int slot, bool checked);
  [[nodiscard]] bool GetCheck(int slot) const;

  // ---- Reading values back: true only when the variable changed ----
  bool ReadCheck(int slot, int* value);
  // A number box read for the range its value has: every box names one, since a number read
  // without it wraps or overflows into a value that looks typed. A number outside the range
  // (however long) puts the range's nearer end into the variable and says so: a page that brings
  // numbers into the range stores that and tells the range; a page that refuses them reads into
  // a copy and tells the range. Empty text, no number, or the number the variable holds (at that
  // many decimals for a real number): unchanged.
  enum class EditNumber { kUnchanged, kChanged, kOutside };
  EditNumber ReadEditInt(int slot, int* value, int lowest, int highest);
  EditNumber ReadEditFloat(int slot, float* value, int decimals, double lowest, double highest);
  EditNumber ReadEditDouble(int slot, double* value, int decimals, double lowest, double highest);
  // After a number outside its range: the range said (the text textId, or fallback), and the
  // box shown shows again what is kept.
  void RefuseNumber(int slot, LPCWSTR kept, int textId, LPCWSTR fallback);
  // Degrees of a position (at 3 decimals) within -limit..limit; a number outside is refused as
  // above, the box showing kept again. True when the variable changed.
  bool ReadEditDegrees(int slot, double* value, double limit, LPCWSTR kept, int textId,
                       LPCWSTR fallback);
  // text holds 1024 characters.
  bool ReadEditText(int slot, LPWSTR text);
  bool ReadComboSel(int slot, int* value);

  // The height of the text wrapped at the width in the page's normal or bold font.
  int MeasureTextHeight(HWND control, int width, LPCWSTR text, bool bold);
  [[nodiscard]] int GetPageWidth() const;

 protected:
  [[nodiscard]] HFONT NormalFont() const { return m_NormalFont; }
  [[nodiscard]] HFONT BoldFont() const { return m_BoldFont; }
  [[nodiscard]] HINSTANCE Instance() const { return m_Instance; }

 private:
  static LRESULT PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT ControlSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static COptionsPage* FromWindow(HWND window);

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool isHost);
  LRESULT HandleControlMessage(HWND control, WNDPROC own, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCreate();
  void OnDestroy();
  void CreateMenuBar();
  void CreateTabStrip();
  void CreateHost();
  void Layout();
  void OnSize();
  // The controls moved for a page width other than the one they were laid out for
  // (OptionsPageLayout.cpp); what they hold stays.
  void LayOutForWidth(int oldWidth, int newWidth);
  struct PlacedControl {
    int slot;
    RECT rect;  // in the host's client coordinates
  };
  void ShareButtonRows(const std::vector<PlacedControl>& placed, std::vector<RECT>* moved,
                       int oldWidth, int newWidth) const;
  void FitWrappedLabels();
  // Each tab's content height from its controls as they stand, scrolled to the top.
  void MeasureTabHeights();
  // The host's content back at the top of every tab, as at creation.
  void ScrollEveryTabToTop();
  // The host's client height and the current tab's content height, at least as tall.
  void MeasureScrollRoom();
  void OnVScroll(WPARAM wParam);
  void ScrollBy(int step);
  bool HandleNotify(NMHDR* header);
  bool HandleCommand(HWND window, WPARAM wParam, LPARAM lParam);
  void ShowTabControls(int tab, bool show);
  void ShowCurrentTab(bool show);
  void TabChanged();
  int NextFocusIndex(HWND from, bool forward);
  int NextSlot(int slot, bool forward);
  void ScrollFocusIntoView();
  [[nodiscard]] int TabStripHeight();
  // The category list's rectangle less what the input panel covers of it.
  [[nodiscard]] RECT PageRect() const;
  void FitAbovePanel();

  HWND m_Window;
  HWND m_Owner;
  HWND m_MenuBar;
  HWND m_TabStrip;
  HWND m_Host;
  bool m_ForwardToPage;
  std::u16string m_Title;
  SHACTIVATEINFO m_Activation;
  bool m_InputPanelShown;
  // The control that carries the focus mark, drawn again after each of its paintings.
  HWND m_MarkedControl = nullptr;
  // The control that took the focus last; kept when the focus goes elsewhere.
  HWND m_LastFocused = nullptr;
  std::vector<int> m_TabHeights;
  // Each tab's own scroll position, kept while another tab is shown.
  std::vector<int> m_TabScroll;
  int m_ListScrollHint;
  int m_FocusWrap;
  bool m_Landscape;
  int m_Width;
  int m_Height;
  // The page width the controls are laid out for (0 until they are made).
  int m_LaidOutWidth = 0;
  RECT m_ListRect;
  std::vector<HWND> m_Controls;
  int m_RecordedTab;
  HFONT m_NormalFont;
  HFONT m_BoldFont;
  HINSTANCE m_Instance;
  bool m_ClassRegistered;
  int m_ScrollPosition;
  int m_VisibleHeight;
  int m_ContentHeight;
  bool m_Scrollable;
  bool m_FirstSizePending;
  // The drop-down lists' data texts, owned by slot; an item's data holds its text's address.
  std::map<int, std::vector<std::unique_ptr<std::u16string>>> m_ComboData;
  std::u16string m_Scratch;

  struct ComboTypeAhead {
    HWND list = nullptr;
    std::u16string prefix;
    // The selection was moved by typing; reported when the list loses the focus.
    bool changed = false;
  };
  ComboTypeAhead m_TypeAhead;

  struct KeyboardPointer {
    bool on = false;
    bool placed = false;
    int x = 0;
    int y = 0;
    RECT bounds{};
  };
  KeyboardPointer m_Pointer;

  void MovePointer(int dx, int dy);
  void MoveCursorToPointer();
  void DrawFocusMark(HWND control, const RECT* within = nullptr);
  LRESULT PaintMarkedControl(HWND control, WNDPROC own, WPARAM wParam, LPARAM lParam);
};

// "%ld bytes" up to 102400 bytes, "%1.3lf Kb" up to 1048576, else "%1.3lf Mb".
std::u16string FormatByteSize(long bytes);
