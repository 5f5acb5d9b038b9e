/*
 * Runs one settings page as a window with a scrolling host for the controls and a tab strip below
 * it. PageProc and HostProc find the page through the window's user data and share HandleMessage;
 * ControlSubclassProc shows the page a control's messages before the control acts on them.
 * OnCreate builds the parts in a fixed order, and the derived page adds its controls through
 * CreateTabControls and SetControl. Numbered slots, one range per tab, drive showing, measuring,
 * scrolling and focus. A tab switch exchanges the shared m_ScrollPosition with the position saved
 * for the new tab, after which OnSize recomputes the scroll range.
 */
#include "settings/pages/OptionsPage.h"

#include <algorithm>

#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/signalling/Verify.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/common_controls.h"
#include "platform/controls/controls.h"
#include "platform/controls/combobox.h"
#include "platform/controls/listview.h"
#include "platform/window/scrollbar.h"
#include "settings/globals/DialogClass.h"
#include "settings/globals/HandlerScope.h"
#include "settings/pages/WaitCursor.h"

namespace {

const WCHAR kHostClass[] = u"ScrollWin";
constexpr int kTabStripHeight = 22;
constexpr int kMenuBarId = 34150;
constexpr int kMenuBarFirstButton = kTextNext;
constexpr int kCloseTextId = kTextClose;
// Unscaled pixels kept free between a control and the host's edge when it is scrolled into view,
// and below the lowest control of a tab.
constexpr int kScrollMargin = 5;

// Adds 32 to the letters A to Z, so 'B' (66) becomes 'b' (98); other characters stay.
// GetControlKind uses it to compare class names regardless of case.
std::u16string LowerCaseAscii(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = (char16_t)(c + 32);
  return text;
}

}  // namespace

COptionsPage::COptionsPage()
    : m_ContextValue(0),
      m_ParentPage(nullptr),
      m_Window(nullptr),
      m_Owner(nullptr),
      m_MenuBar(nullptr),
      m_TabStrip(nullptr),
      m_Host(nullptr),
      m_ForwardToPage(false),
      m_Activation(),
      m_InputPanelShown(false),
      m_ListScrollHint(0),
      m_FocusWrap(0),
      m_Landscape(false),
      m_Width(0),
      m_Height(0),
      m_ListRect(),
      m_RecordedTab(0),
      m_NormalFont(nullptr),
      m_BoldFont(nullptr),
      m_Instance(nullptr),
      m_ClassRegistered(false),
      m_ScrollPosition(0),
      m_VisibleHeight(0),
      m_ContentHeight(0),
      m_Scrollable(false),
      m_FirstSizePending(false) {}

COptionsPage::~COptionsPage() {
  // DestroyWindow delivers WM_DESTROY before it returns, so OnDestroy has run by the next line. A
  // window class cannot be unregistered while a window of it exists, hence the order. A class this
  // page did not register itself is left alone.
  if (m_Window) DestroyWindow(m_Window);
  if (m_ClassRegistered) (void)UnregisterClassW(m_Title.c_str(), m_Instance);
}

bool COptionsPage::Create(HWND owner, LPCWSTR title, HINSTANCE instance, HFONT normalFont,
                          HFONT boldFont, int x, int y, int width, int height) {
  NV_VERIFY(title != nullptr);
  // The members are filled before the window is created, because WM_CREATE arrives inside
  // CreateWindowExW and runs OnCreate, which needs the instance, the fonts and the title already
  // in place.
  m_Owner = owner;
  m_Instance = instance;
  m_NormalFont = normalFont;
  m_BoldFont = boldFont;
  m_Landscape = height < width;
  m_Width = width;
  m_Height = height;
  // The whole area the page may cover. PageRect takes the input panel's part away from it each
  // time, so this rectangle itself must stay uncut.
  m_ListRect = RECT{x, y, x + width, y + height};
  m_Title = title;
  // The class carries the page's title; a class left registered by an earlier page of the same
  // title is used as it is.
  m_ClassRegistered = RegisterDialogClass(instance, PageProc, nullptr, m_Title.c_str(), 0) != 0;
  HWND window = CreateWindowExW(0x80000000, m_Title.c_str(), m_Title.c_str(), 0x90000800, x, y,
                                width, height, owner, nullptr, instance, this);
  if (!window) return false;
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  return true;
}

// ---- Window procedures ------------------------------------------------------------------------

COptionsPage* COptionsPage::FromWindow(HWND window) {
  // Gives null for a null window and for one whose WM_CREATE has not stored a page yet.
  return window ? reinterpret_cast<COptionsPage*>(GetWindowLongW(window, GWL_USERDATA)) : nullptr;
}

LRESULT COptionsPage::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const CHandlerScope scope;
  if (message == WM_CREATE) {
    const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    COptionsPage* page = static_cast<COptionsPage*>(create->lpCreateParams);
    // Stored before OnCreate, since the child windows made there send messages to this window that
    // must already find their page.
    SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(page));
    SHDoneButton(window, SHDB_SHOW);
    if (page) {
      page->m_Window = window;
      page->OnCreate();
    }
    return 0;
  }
  COptionsPage* page = FromWindow(window);
  if (!page) return DefWindowProcW(window, message, wParam, lParam);
  return page->HandleMessage(window, message, wParam, lParam, false);
}

LRESULT COptionsPage::HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const CHandlerScope scope;
  if (message == WM_CREATE) {
    const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(window, message, wParam, lParam);
  }
  COptionsPage* page = FromWindow(window);
  if (!page) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_VSCROLL) {
    page->OnVScroll(wParam);
    return 0;
  }
  // The host must not pass these on: HandleMessage would take the host's WM_DESTROY for the end of
  // the page, and its WM_SIZE would start another layout, which sizes the host again.
  if (message == WM_DESTROY || message == WM_MOVE || message == WM_SIZE || message == WM_COPYDATA)
    return DefWindowProcW(window, message, wParam, lParam);
  return page->HandleMessage(window, message, wParam, lParam, true);
}

// Serves both the page window and its host; isHost keeps shell activation, setting changes and
// copied data to the page window. What no case finishes goes to DefWindowProcW.
LRESULT COptionsPage::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    bool isHost) {
  switch (message) {
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_MOVE:
      Layout();
      return 0;
    case WM_SIZE:
      OnSize();
      return 0;
    case WM_ACTIVATE:
      if (!isHost) SHHandleWMActivate(window, wParam, lParam, &m_Activation, 0);
      break;
    case WM_SETTINGCHANGE:
      if (!isHost) {
        SHHandleWMSettingChange(window, wParam, lParam, &m_Activation);
        // The shell's own fitting knows nothing of the category list the page covers.
        if (wParam == SPI_SETSIPINFO) FitAbovePanel();
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (dc) OnPaint(window, dc);
      EndPaint(window, &paint);
      // The page's own background may have been laid over the tab strip (hidden controls of a
      // tab leave their place to the page): the strip paints itself again on top.
      if (!isHost && m_TabStrip) InvalidateRect(m_TabStrip, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (OnLButtonDown(window, message, wParam, lParam)) return 0;
      break;
    case WM_NOTIFY:
      if (HandleNotify(reinterpret_cast<NMHDR*>(lParam))) return 1;
      break;
    case WM_KEYDOWN:
      // These keys arrive here when the page or the host itself has the focus; those of a
      // subclassed control go through HandleControlMessage.
      if (wParam == VK_UP || wParam == VK_DOWN) {
        MoveFocus(GetFocus(), wParam == VK_DOWN);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == VK_TAB) {
        // The high bit of GetKeyState tells that Shift is held, which turns the direction round.
        MoveFocus(GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) == 0);
        return 0;
      }
      break;
    case WM_COMMAND:
      if (HandleCommand(window, wParam, lParam)) return 1;
      break;
    case WM_COPYDATA:
      if (!isHost && OnCopyData(window, wParam, lParam)) return 1;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A control's keys, focus and taps reach the page first; what the page leaves goes to the
// control's own procedure.
LRESULT COptionsPage::ControlSubclassProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  const CHandlerScope scope;
  // SetControl keeps the control's original procedure in its user data, so a page must not use the
  // user data of a registered control for anything else.
  WNDPROC own = reinterpret_cast<WNDPROC>(GetWindowLongW(control, GWL_USERDATA));
  // The parent is the host for a page's controls and the page window for the tab strip; both carry
  // the page pointer.
  COptionsPage* page = FromWindow(GetParent(control));
  if (!page || !own) return own ? CallWindowProcW(own, control, message, wParam, lParam) : 0;
  return page->HandleControlMessage(control, own, message, wParam, lParam);
}

// A handler that returns true swallows the message; otherwise the control's own procedure gets it
// at the end.
LRESULT COptionsPage::HandleControlMessage(HWND control, WNDPROC own, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  bool handled = false;
  switch (message) {
    case WM_KEYDOWN:
      // Set here only: a page's key handling may ask other controls (the list's selection)
      // meanwhile, and their messages must not take back what the key asked for.
      m_ForwardToPage = false;
      if (wParam == VK_RETURN) handled = OnEnterKey(control, lParam);
      else if (wParam == VK_UP) handled = OnUpKey(control, lParam);
      else if (wParam == VK_DOWN) handled = OnDownKey(control, lParam);
      else if (wParam == VK_LEFT) handled = OnLeftKey(control, lParam);
      else if (wParam == VK_RIGHT) handled = OnRightKey(control, lParam);
      // OnUpKey and OnDownKey set the flag when the key should leave the control. The focus then
      // moves and the control does not see the key.
      if (!handled && m_ForwardToPage) {
        MoveFocus(control, wParam == VK_DOWN);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == VK_TAB) {
        MoveFocus(control, (GetKeyState(VK_SHIFT) & 0x8000) == 0);
        return 0;
      }
      // Enter was dealt with at WM_KEYDOWN, so its character is not passed to the control as
      // input.
      if (wParam == VK_RETURN) return 0;
      handled = TypeAhead(control, (WCHAR)wParam);
      break;
    case WM_SETFOCUS: {
      m_LastFocused = control;
      // The control takes the focus in its own procedure first, so that the hooks below work on a
      // control that already has it. WM_KILLFOCUS runs the other way round, hooks first.
      const LRESULT result = CallWindowProcW(own, control, message, wParam, lParam);
      (void)OnControlSetFocus(control);
      OnFocusChanged(control);
      return result;
    }
    case WM_KILLFOCUS: {
      OnFocusChanged(control);
      (void)OnControlKillFocus(control);
      return CallWindowProcW(own, control, message, wParam, lParam);
    }
    case WM_PAINT:
      return PaintMarkedControl(control, own, wParam, lParam);
    case WM_LBUTTONDOWN:
      handled = OnLButtonDown(control, message, wParam, lParam);
      break;
    case WM_LBUTTONUP:
      handled = OnControlLButtonUp(control, wParam, lParam);
      break;
    case WM_LBUTTONDBLCLK:
      handled = OnControlDoubleClick(control, wParam, lParam);
      break;
    default:
      break;
  }
  if (handled) return 0;
  return CallWindowProcW(own, control, message, wParam, lParam);
}

// ---- Creation and destruction -----------------------------------------------------------------

void COptionsPage::OnCreate() {
  m_Activation = SHACTIVATEINFO{};
  m_Activation.cbSize = 12;
  CWaitCursor wait;
  CreateMenuBar();
  m_Pointer = KeyboardPointer{};
  // A single tab gets a strip too, although TabStripHeight then leaves it no room.
  if (GetTabCount() >= 1) CreateTabStrip();
  CreateHost();
  const int slots = GetControlSlotCount();
  // SetControl refuses slots beyond this vector, so it must have its full size before
  // CreateTabControls runs.
  m_Controls.assign(slots > 0 ? (size_t)slots : 0, nullptr);
  // Comes before the controls are made, so that CreateTabControls can already read the inherited
  // context value.
  InitFromParent();
  (void)RefreshMenu();
  CreateTabControls(m_Host);
  // The width these controls were laid out for. OnSize compares against it to notice that the rows
  // need a new layout.
  m_LaidOutWidth = GetPageWidth();
  OnAfterCreate();
  // Hides the controls of all tabs before those of the current one are shown, since pages create
  // them for every tab at once.
  for (int tab = 0; tab < GetTabCount(); ++tab) ShowTabControls(tab, false);
  ShowCurrentTab(true);
  // A null start with forward direction puts the focus on the first usable control of the tab.
  MoveFocus(nullptr, true);
}

void COptionsPage::CreateMenuBar() {
  SHMENUBARINFO info{};
  info.cbSize = sizeof info;
  info.hwndParent = m_Window;
  info.dwFlags = SHCMBF_HMENU;
  info.nToolBarId = kMenuBarId;
  info.hInstRes = (HINSTANCE)GetLanguageDll();
  // Without a menu bar the page still opens; m_MenuBar then stays null.
  if (!SHCreateMenuBar(&info)) return;
  m_MenuBar = info.hwndMB;
  const SharedString text = LoadLanguageString(kCloseTextId, u"Close");
  TBBUTTONINFOW button{};
  button.cbSize = sizeof button;
  button.dwMask = TBIF_TEXT | TBIF_COMMAND;
  button.idCommand = NV_PAGE_CLOSE_COMMAND;
  button.pszText = const_cast<LPWSTR>(text.GetText());
  // The button is found by its command id, and this same call replaces that id with the close
  // command that HandleCommand looks for.
  SendMessageW(m_MenuBar, TB_SETBUTTONINFOW, kMenuBarFirstButton, (LPARAM)&button);
  // Unlike the message above, TB_DELETEBUTTON takes a position counted from 0, so 1 is the second
  // button.
  if (!HasMenuBarOption()) SendMessageW(m_MenuBar, TB_DELETEBUTTON, 1, 0);
}

void COptionsPage::CreateTabStrip() {
  RECT client;
  GetClientRect(m_Window, &client);
  // The strip lies along the bottom edge. With a client height of 200 and no scaling it starts at
  // 200 - 22 + 1 = 179 and is 21 high.
  m_TabStrip = CreateWindowExW(0, WC_TABCONTROL, u"", 0x50000002, 0,
                               client.bottom - ScaleY(kTabStripHeight) + ScaleY(1), client.right,
                               ScaleY(kTabStripHeight) - ScaleY(1), m_Window, nullptr, m_Instance,
                               nullptr);
  if (!m_TabStrip) return;
  SendMessageW(m_TabStrip, WM_SETFONT, (WPARAM)m_NormalFont, 0);
  for (int tab = 0; tab < GetTabCount(); ++tab) {
    const SharedString text = LoadLanguageString((UINT)GetTabTitleId(tab), u"");
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(text.GetText() ? text.GetText() : u"");
    SendMessageW(m_TabStrip, TCM_INSERTITEMW, (WPARAM)tab, (LPARAM)&item);
  }
  // The strip's keys move the focus too.
  (void)SetControl(-1, m_TabStrip);
}

void COptionsPage::CreateHost() {
  (void)RegisterDialogClass(m_Instance, HostProc, nullptr, kHostClass, 0);
  RECT client;
  GetClientRect(m_Window, &client);
  // Tells the first OnSize to set up the scroll bar without moving anything, and
  // ScrollControlIntoView to measure the room itself until then.
  m_FirstSizePending = true;
  m_Host = CreateWindowExW(0, kHostClass, u"", 0x50200000, 0, 0, client.right,
                           client.bottom - TabStripHeight(), m_Window, nullptr, m_Instance, this);
  if (m_Host) SendMessageW(m_Host, WM_SETFONT, (WPARAM)m_NormalFont, 0);
}

void COptionsPage::OnDestroy() {
  // The strip was registered with slot -1 and is not in this vector, so it is destroyed separately
  // below.
  for (HWND& control : m_Controls) {
    if (control) DestroyWindow(control);
    control = nullptr;
  }
  m_Controls.clear();
  m_TabHeights.clear();
  if (m_TabStrip) DestroyWindow(m_TabStrip);
  if (m_Host) DestroyWindow(m_Host);
  if (m_MenuBar) DestroyWindow(m_MenuBar);
  m_TabStrip = m_Host = m_MenuBar = nullptr;
  // With the handle cleared, the destructor does not destroy the window a second time, and Layout
  // and FitAbovePanel do nothing.
  m_Window = nullptr;
}

// A negative slot subclasses the control without recording it, as for the tab strip. A slot past
// the end returns false, but the control has been subclassed by then.
bool COptionsPage::SetControl(int slot, HWND control) {
  if (!control) return false;
  if (GetControlKind(control) != CONTROL_KIND_LABEL) {
    // A control subclassed before keeps the procedure stored then.
    if (GetWindowLongW(control, GWL_WNDPROC) != reinterpret_cast<LONG_PTR>(&ControlSubclassProc)) {
      // The old procedure is saved before the new one is installed; a message in between would
      // otherwise find no procedure to pass on to and be answered with 0.
      SetWindowLongW(control, GWL_USERDATA, GetWindowLongW(control, GWL_WNDPROC));
      SetWindowLongW(control, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlSubclassProc));
    }
  }
  if (slot < 0) return true;
  if (slot >= (int)m_Controls.size()) return false;
  m_Controls[(size_t)slot] = control;
  SendMessageW(control, WM_SETFONT, (WPARAM)m_NormalFont, 0);
  return true;
}

// A slot out of range gives null like an unfilled one, so loops over a tab's range need one check.
HWND COptionsPage::GetControl(int slot) const {
  return slot >= 0 && slot < (int)m_Controls.size() ? m_Controls[(size_t)slot] : nullptr;
}

int COptionsPage::GetControlKind(HWND window) {
  WCHAR name[64] = {};
  if (!window || GetClassNameW(window, name, 64) <= 2) return CONTROL_KIND_OTHER;
  const std::u16string exact(name);
  // The common controls are compared exactly, the system classes below in lower case, because
  // Windows reports those as "Static", "Edit" or "Button".
  if (exact == u"SysListView32") return CONTROL_KIND_LIST_VIEW;
  if (exact == u"SysTabControl32") return CONTROL_KIND_TAB_STRIP;
  const std::u16string lower = LowerCaseAscii(exact);
  if (lower == u"static") return CONTROL_KIND_LABEL;
  if (lower == u"edit") return CONTROL_KIND_EDIT;
  if (lower == u"listbox") return CONTROL_KIND_LIST_BOX;
  if (lower == u"combobox") return CONTROL_KIND_DROP_DOWN;
  if (lower != u"button") return CONTROL_KIND_OTHER;
  const LONG_PTR style = GetWindowLongW(window, GWL_STYLE);
  // BS_AUTORADIOBUTTON is 9 and BS_AUTOCHECKBOX is 3. A 9 has both bits of the first mask; a 3
  // lacks the 8 and matches the second. The non-automatic types, 4 for a radio button and 2 for a
  // check box, match neither and count as push buttons.
  if ((style & 0x9) == 0x9) return CONTROL_KIND_RADIO;
  if ((style & 0x3) == 0x3) return CONTROL_KIND_CHECK_BOX;
  return CONTROL_KIND_PUSH_BUTTON;
}

// ---- Base behaviour of the overridable operations --------------------------------------------

void COptionsPage::OnRefreshPage(int) {}

// m_ParentPage has to be set before Create, since OnCreate calls this. Without a parent the
// context value stays as it is.
void COptionsPage::InitFromParent() {
  if (m_ParentPage) m_ContextValue = m_ParentPage->m_ContextValue;
}

// An override that skips the measuring leaves m_TabHeights empty, and OnSize then stops after
// Layout without setting up the scroll bar.
void COptionsPage::OnAfterCreate() { MeasureTabHeights(); }

// Heights are taken from screen positions, so the host must stand at its top when this runs; the
// position is set to 0 here without moving a window.
void COptionsPage::MeasureTabHeights() {
  m_ScrollPosition = 0;
  const int tabs = std::max(GetTabCount(), 1);
  // Holds at least one entry even for a page without tabs, so that indexes clamped to the vector
  // are valid.
  m_TabHeights.assign((size_t)tabs, 0);
  m_TabScroll.assign((size_t)tabs, 0);
  if (!m_Host) return;
  RECT host;
  GetWindowRect(m_Host, &host);
  for (int tab = 0; tab < GetTabCount(); ++tab) {
    int height = 0;
    for (int slot = GetFirstControlOfTab(tab); slot <= GetLastControlOfTab(tab); ++slot) {
      HWND control = GetControl(slot);
      if (!control) continue;
      RECT r;
      GetWindowRect(control, &r);
      // With the host's top at 50, a control ending at 300 and a scaled margin of 5, the tab is at
      // least 255 high. A tab without controls keeps 0.
      height = std::max(height, (int)(r.bottom - host.top + ScaleY(kScrollMargin)));
    }
    m_TabHeights[(size_t)tab] = height;
  }
}

// False from these hooks means not handled, so the message continues on its normal way.
bool COptionsPage::OnCommand(HWND, UINT, WPARAM, LPARAM) { return false; }
bool COptionsPage::PreFilterCommand(HWND, WPARAM, LPARAM) { return false; }
bool COptionsPage::RefreshMenu() { return false; }
bool COptionsPage::HasMenuBarOption() { return false; }
bool COptionsPage::OnNotify(HWND, NMHDR*) { return false; }
bool COptionsPage::OnCopyData(HWND, WPARAM, LPARAM) { return false; }

COptionsPage* COptionsPage::PushSubPage(int parentTitle, int title, int pageType) {
  // Both title ids travel in one LPARAM, the parent's in the low 16 bits and the page's in the
  // high 16, so neither may exceed 0xFFFF.
  NV_VERIFY(parentTitle >= 0 && parentTitle <= 0xFFFF && title >= 0 && title <= 0xFFFF);
  if (!m_Owner) return nullptr;
  return reinterpret_cast<COptionsPage*>(
      SendMessageW(m_Owner, NV_MSG_PUSH_PAGE, (WPARAM)pageType, MAKELPARAM(parentTitle, title)));
}
void COptionsPage::OnAfterSize(HWND) {}

// Returning true ends the key here. False alone lets the control act on it, and false with
// m_ForwardToPage set moves the focus to the previous control.
bool COptionsPage::OnUpKey(HWND control, LPARAM) {
  if (m_Pointer.on) {
    MovePointer(0, -1);
    return true;
  }
  if (GetControlKind(control) == CONTROL_KIND_LIST_VIEW) {
    const int row = (int)SendMessageW(control, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    // A list with a row above the selected one keeps the key. It moves its selection after this
    // call, so the hint makes the scrolling aim one row up: with row 3 selected, row 2 is brought
    // into view.
    if (row > 0) {
      m_ListScrollHint = 1;
      ScrollControlIntoView(FindControlInTab(control));
      m_ListScrollHint = 0;
      return false;
    }
  }
  m_ForwardToPage = true;
  return false;
}

bool COptionsPage::OnDownKey(HWND control, LPARAM) {
  if (m_Pointer.on) {
    MovePointer(0, 1);
    return true;
  }
  if (GetControlKind(control) == CONTROL_KIND_LIST_VIEW) {
    const int row = (int)SendMessageW(control, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    const int rows = (int)SendMessageW(control, LVM_GETITEMCOUNT, 0, 0);
    // In a list of 5 rows the key stays with the list up to row 3. On row 4, or with nothing
    // selected, it moves the focus on.
    if (row >= 0 && row < rows - 1) {
      m_ListScrollHint = 2;
      ScrollControlIntoView(FindControlInTab(control));
      m_ListScrollHint = 0;
      return false;
    }
  }
  m_ForwardToPage = true;
  return false;
}

// Outside pointer mode the control keeps the key, so a caret can still move in an edit box.
bool COptionsPage::OnLeftKey(HWND, LPARAM) {
  if (!m_Pointer.on) return false;
  MovePointer(-1, 0);
  return true;
}

bool COptionsPage::OnRightKey(HWND, LPARAM) {
  if (!m_Pointer.on) return false;
  MovePointer(1, 0);
  return true;
}

// Does by key what a tap does: it changes the control's state, then reports a command at the end.
// The report is needed because setting a state by message sends no click notification.
bool COptionsPage::OnEnterKey(HWND control, LPARAM) {
  if (m_Pointer.on) {
    // Enter taps the host where the pointer stands.
    LeavePointerMode();
    (void)OnLButtonDown(m_Host, WM_LBUTTONDOWN, 0, MAKELPARAM(m_Pointer.x, m_Pointer.y));
    return true;
  }
  const int kind = GetControlKind(control);
  switch (kind) {
    case CONTROL_KIND_CHECK_BOX: {
      const LRESULT state = SendMessageW(control, BM_GETCHECK, 0, 0);
      SendMessageW(control, BM_SETCHECK, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    }
    case CONTROL_KIND_RADIO: {
      SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
      const int slot = FindControlInTab(control);
      const int tab = GetCurrentTab();
      // BM_SETCHECK does not clear the partner, so a neighbouring radio button is unchecked here.
      // The slot before is tried first and the search stops at the first match, which suits pairs:
      // with radios in slots 4 and 5 alone, Enter on 5 clears 4.
      for (int neighbour : {slot - 1, slot + 1}) {
        // A control outside the current tab's range, with slot -1, has no neighbours to clear.
        if (slot < 0 || neighbour < GetFirstControlOfTab(tab) || neighbour > GetLastControlOfTab(tab)) continue;
        HWND other = GetControl(neighbour);
        if (GetControlKind(other) != CONTROL_KIND_RADIO) continue;
        SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        break;
      }
      break;
    }
    case CONTROL_KIND_PUSH_BUTTON:
      break;
    case CONTROL_KIND_LIST_VIEW: {
      // A list without check boxes gets the key itself.
      if (!(SendMessageW(control, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES)) return false;
      const int row = (int)SendMessageW(control, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
      if (row >= 0) {
        const UINT state = (UINT)SendMessageW(control, LVM_GETITEMSTATE, (WPARAM)row, LVIS_STATEIMAGEMASK);
        LVITEMW item{};
        item.stateMask = LVIS_STATEIMAGEMASK;
        // State image 1 is the empty box and 2 the checked one, so a row with image 1 gets 2 and
        // any other gets 1.
        item.state = INDEXTOSTATEIMAGEMASK(state == INDEXTOSTATEIMAGEMASK(1) ? 2 : 1);
        SendMessageW(control, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
      }
      break;
    }
    case CONTROL_KIND_DROP_DOWN:
      // An open list handles Enter itself. A closed one is opened without reporting a command, as
      // nothing has been chosen yet.
      if (SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0)) return false;
      SendMessageW(control, CB_SHOWDROPDOWN, TRUE, 0);
      return true;
    default:
      return false;
  }
  return HandleCommand(m_Window, VK_RETURN, (LPARAM)control);
}

bool COptionsPage::OnControlSetFocus(HWND control) {
  const int kind = GetControlKind(control);
  // Starts a fresh record for this drop-down list, so letters typed in another one do not carry
  // over.
  if (kind == CONTROL_KIND_DROP_DOWN) m_TypeAhead = ComboTypeAhead{control, u"", false};
  // A tap on a tab passes the focus through the strip: a panel the edit box raised stays up, so
  // the page keeps its shape under the stylus and the next tap lands where it was aimed.
  if (kind == CONTROL_KIND_TAB_STRIP) return false;
  (void)ShowInputPanel(kind == CONTROL_KIND_EDIT);
  return false;
}

bool COptionsPage::OnControlKillFocus(HWND control) {
  if (control && control == m_TypeAhead.list) {
    // Copied before the record is reset, which would wipe the flag. The command below names the
    // control as its window, so HandleCommand skips the page's filter and goes straight to
    // OnCommand.
    const bool changed = m_TypeAhead.changed;
    m_TypeAhead = ComboTypeAhead{};
    // The list moved its selection without a word; the page hears of it as of a choice made.
    if (changed) (void)HandleCommand(control, MAKEWPARAM(0, CBN_SELCHANGE), (LPARAM)control);
  }
  return false;
}

// A tap ends pointer mode and is then passed on; an override that still wants this must call the
// base.
bool COptionsPage::OnLButtonDown(HWND, UINT, WPARAM, LPARAM) {
  LeavePointerMode();
  return false;
}

bool COptionsPage::OnControlLButtonUp(HWND, WPARAM, LPARAM) { return false; }
bool COptionsPage::OnControlDoubleClick(HWND, WPARAM, LPARAM) { return false; }
void COptionsPage::OnPaint(HWND, HDC) {}

// ---- Layout and scrolling ---------------------------------------------------------------------

int COptionsPage::TabStripHeight() { return GetTabCount() >= 2 ? ScaleY(kTabStripHeight) : 0; }

void COptionsPage::Layout() {
  if (!m_Window) return;
  RECT client;
  GetClientRect(m_Window, &client);
  const int strip = TabStripHeight();
  // The strip reaches ScaleX(2) past both sides of the page: at a width of 240 without scaling it
  // spans -2 to 242.
  if (m_TabStrip) {
    // With fewer than two tabs the strip keeps no visible height.
    MoveWindow(m_TabStrip, -ScaleX(2), client.bottom - strip + ScaleY(1), client.right + ScaleX(4),
               std::max(strip - ScaleY(1), 0), FALSE);
  }
  if (m_Host) MoveWindow(m_Host, 0, 0, client.right, client.bottom - strip, FALSE);
  OnAfterSize(m_Window);
}

void COptionsPage::MeasureScrollRoom() {
  RECT client{};
  GetClientRect(m_Host, &client);
  m_VisibleHeight = client.bottom;
  // Before the tab heights are known the content is taken as no taller than the host.
  int content = 0;
  if (!m_TabHeights.empty())
    content = m_TabHeights[(size_t)std::clamp(GetCurrentTab(), 0, (int)m_TabHeights.size() - 1)];
  // Content counts as at least as tall as the host, so the difference of the two is not negative.
  m_ContentHeight = std::max(content, m_VisibleHeight);
}

void COptionsPage::OnSize() {
  Layout();
  // While OnCreate is still at work the heights are not known, and placing the windows is enough.
  if (m_TabHeights.empty() || !m_Host) return;
  // The screen turned or changed its size: the rows are laid out for the new width, as a page
  // opened at that width has them.
  const int width = GetPageWidth();
  const bool relaid = m_LaidOutWidth > 0 && width > 0 && width != m_LaidOutWidth;
  if (relaid) {
    LayOutForWidth(m_LaidOutWidth, width);
    m_LaidOutWidth = width;
  }
  MeasureScrollRoom();
  const int range = std::max(m_ContentHeight - m_VisibleHeight, 0);
  m_Scrollable = range > 0;
  // The bar's maximum is the scroll range rather than the content height, so the thumb is scaled
  // to match. Content 400 and visible 250 give a range of 150 and a page of 250 * 150 / 400 = 93.
  // The product is formed in 64 bits so that it cannot overflow.
  int page = m_ContentHeight > 0 ? (int)((long long)m_VisibleHeight * range / m_ContentHeight) : range;
  page = std::clamp(page, 0, range);
  const int old = m_ScrollPosition;
  // A taller host or shorter content shrinks the range; a position beyond it would leave blank
  // space below the last control.
  m_ScrollPosition = std::min(m_ScrollPosition, range);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = range;
  info.nPage = (UINT)page;
  info.nPos = m_ScrollPosition;
  SetScrollInfo(m_Host, SB_VERT, &info, TRUE);
  if (m_FirstSizePending) {
    m_FirstSizePending = false;
    return;
  }
  // Moves the children down by what the position lost: from 150 to a new limit of 100 they come
  // down by 50.
  if (old > m_ScrollPosition) {
    ScrollWindowEx(m_Host, 0, old - m_ScrollPosition, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    UpdateWindow(m_Host);
  }
  // The new layout may have carried the focused control out of view.
  if (relaid) ScrollFocusIntoView();
}

// The controls of all tabs sit in one host and scroll together, so a single move brings them all
// back. The saved positions must be cleared with it, or a later tab switch would shift the
// controls again.
void COptionsPage::ScrollEveryTabToTop() {
  if (m_ScrollPosition != 0 && m_Host) {
    ScrollWindowEx(m_Host, 0, m_ScrollPosition, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  }
  m_ScrollPosition = 0;
  std::fill(m_TabScroll.begin(), m_TabScroll.end(), 0);
}

void COptionsPage::OnVScroll(WPARAM wParam) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!GetScrollInfo(m_Host, SB_VERT, &info)) return;
  const int position = m_ScrollPosition;
  const int maximum = info.nMax;
  const int line = ScaleY(16 + 2);
  // A page step is two thirds of the visible height, so a third of the old view stays on screen:
  // 240 gives 160.
  const int pageStep = m_VisibleHeight * 2 / 3;
  int step = 0;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: if (position > 0) step = -std::min(line, position); break;
    case SB_LINEDOWN: if (position < maximum) step = std::min(line, maximum - position); break;
    case SB_PAGEUP: if (position > 0) step = -std::min(pageStep, position); break;
    case SB_PAGEDOWN: if (position < maximum) step = std::min(pageStep, maximum - position); break;
    case SB_THUMBPOSITION: {
      const int thumb = (short)HIWORD(wParam);
      // Undoes the thumb scaling of OnSize. With a maximum of 150 and a page of 93 the span is 57,
      // so a thumb at 38 means position 38 * 150 / 57 = 100; from position 40 that is a step of
      // 60.
      const int span = maximum - (int)info.nPage;
      if (span > 0) step = (int)((long long)thumb * maximum / span) - position;
      break;
    }
    default: break;
  }
  if (step != 0) ScrollBy(step);
}

// A positive step moves down the page, so the windows shift up by the same amount. There is no
// clamping here; callers must keep the new position within the range.
void COptionsPage::ScrollBy(int step) {
  m_ScrollPosition += step;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  info.nPos = m_ScrollPosition;
  SetScrollInfo(m_Host, SB_VERT, &info, TRUE);
  ScrollWindowEx(m_Host, 0, -step, nullptr, nullptr, nullptr, nullptr,
                 SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  InvalidateRect(m_Host, nullptr, TRUE);
  UpdateWindow(m_Host);
}

void COptionsPage::ScrollControlIntoView(int slot) {
  HWND control = GetControl(slot);
  if (!control || !m_Host) return;
  const int margin = ScaleY(kScrollMargin);
  RECT r;
  GetWindowRect(control, &r);
  int top = r.top;
  int bottom = r.bottom;
  // A list may be taller than the host, so the selected row is brought into view instead of the
  // whole control.
  if (GetControlKind(control) == CONTROL_KIND_LIST_VIEW) {
    int row = (int)SendMessageW(control, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    const int rows = (int)SendMessageW(control, LVM_GETITEMCOUNT, 0, 0);
    if (m_ListScrollHint == 1) --row;
    if (m_ListScrollHint == 2) ++row;
    // Keeps a hinted row inside the list, and gives 0 when nothing is selected.
    row = std::clamp(row, 0, std::max(rows - 1, 0));
    RECT item{};
    // LVM_GETITEMRECT reads from the left member which part of the item is asked for, so it must
    // be set before the call.
    item.left = LVIR_BOUNDS;
    if (rows > 0 && SendMessageW(control, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&item)) {
      top = r.top + item.top;
      bottom = r.top + item.bottom;
    }
  }
  RECT host;
  GetWindowRect(m_Host, &host);
  // The first focus comes while the page is being made, before the host's first size change:
  // its room is measured now, so that a control below the fold is scrolled to, not past.
  if (m_FirstSizePending || m_VisibleHeight == 0) MeasureScrollRoom();
  const int offset = top - host.top;
  const int height = bottom - top;
  int step = 0;
  if (offset < 0) {
    // Scrolls up until the control stands a margin below the host's top, but not past the top of
    // the page: offset -30, margin 5 and position 20 give max(-35, -20) = -20. A wrap to the start
    // goes to the very top.
    step = m_FocusWrap == 1 ? -m_ScrollPosition : std::max(offset - margin, -m_ScrollPosition);
  } else if (m_FocusWrap == 1) {
    step = -m_ScrollPosition;
  } else if (offset + height + margin > m_VisibleHeight || m_FocusWrap == 2) {
    // With 200 visible of 400, position 50, offset 210, height 20 and margin 5 the target is 285,
    // the position 85 and the step 35; the control then ends 5 pixels above the edge. A wrap
    // backwards aims at the end of the content instead.
    const int target = m_FocusWrap == 2 ? m_ContentHeight : m_ScrollPosition + offset + height + margin;
    const int position = std::min(target - m_VisibleHeight, m_ContentHeight - m_VisibleHeight);
    step = position - m_ScrollPosition;
  }
  if (step != 0) ScrollBy(step);
}

void COptionsPage::ScrollFocusIntoView() {
  const int slot = FindControlInTab(GetFocus());
  if (slot >= 0) ScrollControlIntoView(slot);
}

void COptionsPage::MoveOver(const RECT& listRect) {
  m_ListRect = listRect;
  FitAbovePanel();
}

// The page covers the category list but for what the input panel covers of it: whether the list
// itself already stops at the panel (its window follows the panel too) or not, nothing of the
// list shows between the page and the panel, and a panel gone gives the page its whole room.
RECT COptionsPage::PageRect() const {
  RECT r = m_ListRect;
  // A list area from 26 to 300 with the panel's top at 240 gives a page ending at 240. A panel
  // that reaches above the area leaves a height of 0 rather than a negative one.
  HWND panel = FindWindowW(u"SipWndClass", nullptr);
  RECT covered{};
  if (panel && IsWindowVisible(panel) && GetWindowRect(panel, &covered) && covered.top < r.bottom &&
      covered.bottom > r.top)
    r.bottom = std::max(covered.top, r.top);
  return r;
}

void COptionsPage::FitAbovePanel() {
  // A page already in place is left alone, so that repeated calls for the same panel state cause
  // no new size messages and no repainting.
  if (!m_Window) return;
  const RECT want = PageRect();
  RECT now{};
  if (GetWindowRect(m_Window, &now) && now.left == want.left && now.top == want.top &&
      now.right == want.right && now.bottom == want.bottom)
    return;
  MoveWindow(m_Window, want.left, want.top, want.right - want.left, want.bottom - want.top, TRUE);
}

// A tab that does not exist or has not been measured gives 0.
int COptionsPage::GetTabContentHeight(int tab) const {
  return tab >= 0 && tab < (int)m_TabHeights.size() ? m_TabHeights[(size_t)tab] : 0;
}

// ---- Focus --------------------------------------------------------------------------------------

int COptionsPage::GetCurrentTab() const {
  if (!m_TabStrip) return 0;
  const int tab = (int)SendMessageW(m_TabStrip, TCM_GETCURSEL, 0, 0);
  // No selection is treated as the first tab, so the result can be used as an index.
  return tab < 0 ? 0 : tab;
}

// Searches the current tab alone. The tab strip and controls of other tabs give -1.
int COptionsPage::FindControlInTab(HWND window) {
  if (!window) return -1;
  const int tab = GetCurrentTab();
  for (int slot = GetFirstControlOfTab(tab); slot <= GetLastControlOfTab(tab); ++slot)
    if (GetControl(slot) == window) return slot;
  return -1;
}

int COptionsPage::NextFocusIndex(HWND from, bool forward) {
  const int tab = GetCurrentTab();
  if (!from || from == m_TabStrip) {
    // Coming from the strip or from nowhere enters the tab at one end; the flag makes
    // ScrollControlIntoView show that end of the page, including labels beyond the control.
    m_FocusWrap = forward ? 1 : 2;
    return forward ? GetFirstControlOfTab(tab) : GetLastControlOfTab(tab);
  }
  const int slot = FindControlInTab(from);
  // A window without a slot in this tab starts at the first control in either direction.
  if (slot < 0) return GetFirstControlOfTab(tab);
  return NextSlot(slot, forward);
}

// One past the last slot stands for the tab strip, which MoveFocus recognises. With slots 4 to 7,
// forward from 7 gives 8 on a page with several tabs and wraps to 4 on a page with one.
int COptionsPage::NextSlot(int slot, bool forward) {
  const int tab = GetCurrentTab();
  const int first = GetFirstControlOfTab(tab);
  const int last = GetLastControlOfTab(tab);
  // Past either end of a page with several tabs lies the tab strip.
  const bool tabs = GetTabCount() > 1;
  if (forward) {
    if (slot < last) return slot + 1;
    if (tabs) return last + 1;
    m_FocusWrap = 1;
    return first;
  }
  if (slot > first) return slot - 1;
  if (tabs) return last + 1;
  m_FocusWrap = 2;
  return last;
}

void COptionsPage::MoveFocus(HWND from, bool forward) {
  m_FocusWrap = 0;
  const int tab = GetCurrentTab();
  const int last = GetLastControlOfTab(tab);
  // Bounds the search, so a tab holding nothing but labels or disabled controls ends it with the
  // focus unchanged. An empty range such as 0 to -1 gives no tries.
  const int tries = last - GetFirstControlOfTab(tab) + 1;
  int slot = NextFocusIndex(from, forward);
  for (int i = 0; i < tries; ++i) {
    if (slot > last && GetTabCount() > 1) {
      if (m_TabStrip) SetFocus(m_TabStrip);
      return;
    }
    HWND control = GetControl(slot);
    if (control && GetControlKind(control) != CONTROL_KIND_LABEL && IsWindowEnabled(control)) {
      // Scrolling comes before SetFocus, because the focus hook may show or hide the input panel
      // and that clears m_FocusWrap.
      ScrollControlIntoView(slot);
      SetFocus(control);
      return;
    }
    slot = NextSlot(slot, forward);
  }
}

// ---- Input panel ------------------------------------------------------------------------------

int COptionsPage::ShowInputPanel(bool show) {
  HWND panel = FindWindowW(u"SipWndClass", nullptr);
  if (!panel) return 0;
  m_InputPanelShown = show;
  // Shown without taking the focus from the edit box that asked for it.
  const int result = ShowWindow(panel, show ? SW_SHOWNA : SW_HIDE);
  FitAbovePanel();
  // The page may just have changed its height. With the wrap cleared, the next line scrolls to the
  // focused control and not to an end of the page.
  m_FocusWrap = 0;
  ScrollFocusIntoView();
  return result;
}

// ---- Tabs, notifications and commands ---------------------------------------------------------

void COptionsPage::ShowTabControls(int tab, bool show) {
  if (tab < 0 || tab >= GetTabCount()) return;
  for (int slot = GetFirstControlOfTab(tab); slot <= GetLastControlOfTab(tab); ++slot)
    if (HWND control = GetControl(slot)) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void COptionsPage::ShowCurrentTab(bool show) {
  const int tab = GetCurrentTab();
  if (tab >= GetTabCount()) return;
  if (show) {
    // Recorded when a tab is shown, not when it is hidden, so that TabChanged still finds the tab
    // being left here.
    m_RecordedTab = tab;
    LeavePointerMode();
  }
  ShowTabControls(tab, show);
}

void COptionsPage::TabChanged() {
  CWaitCursor wait;
  // The host's children of every tab moved with the scrolling of the tab shown until now: that
  // tab keeps its position, and the new one is put back where it was left.
  const int tab = GetCurrentTab();
  if (m_TabScroll.size() < (size_t)GetTabCount()) m_TabScroll.resize((size_t)std::max(GetTabCount(), 1), 0);
  if (m_RecordedTab >= 0 && m_RecordedTab < (int)m_TabScroll.size())
    m_TabScroll[(size_t)m_RecordedTab] = m_ScrollPosition;
  // If the old tab stood at 80 and the new one was left at 30, the shared children move down by
  // 50.
  const int wanted = tab < (int)m_TabScroll.size() ? m_TabScroll[(size_t)tab] : 0;
  if (m_Host && wanted != m_ScrollPosition)
    ScrollWindowEx(m_Host, 0, m_ScrollPosition - wanted, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  m_ScrollPosition = wanted;
  ShowCurrentTab(true);
  // Must follow the new position and selection: it takes the new tab's height for the scroll range
  // and limits the restored position to it.
  OnSize();
  // Whatever the switch uncovered is painted first; the strip comes after it, with the focus
  // mark on its new tab when it has the focus.
  if (m_TabStrip) InvalidateRect(m_TabStrip, nullptr, TRUE);
}

bool COptionsPage::HandleNotify(NMHDR* header) {
  if (!header) return false;
  if (header->hwndFrom == m_TabStrip && header->code == TCN_SELCHANGING) {
    if (m_Host) InvalidateRect(m_Host, nullptr, TRUE);
    // During TCN_SELCHANGING the strip still reports the old tab, so this hides the controls being
    // left; TabChanged shows the new ones after the selection has moved.
    ShowCurrentTab(false);
  } else if (header->hwndFrom == m_TabStrip && header->code == TCN_SELCHANGE) {
    TabChanged();
  } else if (header->code == NM_CLICK && GetCurrentTab() != m_RecordedTab) {
    // Here the selection already differs from the tab on show although no change was announced, so
    // the recorded tab is the one to hide.
    if (m_Host) InvalidateRect(m_Host, nullptr, TRUE);
    ShowTabControls(m_RecordedTab, false);
    TabChanged();
  }
  // The page's own handler sees tab notifications too, after the switch has been carried out.
  return OnNotify(header->hwndFrom, header);
}

bool COptionsPage::HandleCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  if (window == m_Window && LOWORD(wParam) == NV_PAGE_CLOSE_COMMAND) {
    // The shell closes the page when its Apply agrees; this object may be gone afterwards.
    SendMessageW(m_Owner, NV_MSG_POP_PAGE, 0, 0);
    return true;
  }
  // The filter sees commands of the page window, among them those OnEnterKey reports; commands
  // arriving at the host go to OnCommand directly.
  if (window == m_Window && PreFilterCommand(window, wParam, lParam)) return true;
  // Any command that gets this far ends the typed prefix, so the next letter begins a new search.
  m_TypeAhead.prefix.clear();
  return OnCommand(window, WM_COMMAND, wParam, lParam);
}
