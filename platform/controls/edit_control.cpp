// Edit boxes behave as the handheld's single-line ones: a tap places the caret and a drag selects,
// the arrow keys move the caret (shift selecting), typed characters replace the selection, and the
// parent hears EN_UPDATE then EN_CHANGE after each change. A password box never lets its text out
// of the control: it is not copied to the clipboard and not kept as the window's title, which
// other programs can read.
#include "platform/controls/edit_control.h"
#include "platform/controls/control_window.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/controls/clipboard.h"
#include "platform/controls/control_paint.h"
#include "platform/controls/controls.h"
#include "platform/shell/notification.h"

namespace nvctl {
namespace {}  // namespace

// Turns window messages into edits of a text buffer, then paints the result and tells the parent.
// ControlWindowProc offers a message to OnClassMessage first, answers the common ones itself and
// leaves the rest to OnMessage, which hands stylus, key and character input to their own handlers.
// Edits of the buffer end in Changed, which brings title, scroll and picture up to date before
// notifying; a text set whole goes through SetText instead. The window's style is the one record
// of read-only and password state, so it is read afresh and passed to the buffer before an edit.
void EditControl::Register() {
  RegisterControlClass(kClassName, &EditControl::Proc, CS_GLOBALCLASS | CS_DBLCLKS);
}

LRESULT EditControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlWindowProc<EditControl>(hwnd, msg, wParam, lParam);
}

DWORD EditControl::Style() const { return (DWORD)GetWindowLongW(hwnd_, GWL_STYLE); }
bool EditControl::ReadOnly() const { return (Style() & ES_READONLY) != 0; }
// Takes both the style bit and a character to show: with passwordChar_ at 0 the box counts as
// plain even when ES_PASSWORD is set.
bool EditControl::Password() const { return (Style() & ES_PASSWORD) != 0 && passwordChar_ != 0; }

// The masked string is as long as the real one, so a position measured on the shown text is also a
// position in the buffer.
std::u16string EditControl::Shown() const {
  if (!Password()) return buffer_.Text();
  return std::u16string(buffer_.Text().size(), passwordChar_);
}

void EditControl::Notify(WORD code) {
  HWND parent = GetParent(hwnd_);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), code), (LPARAM)hwnd_);
}

void EditControl::Redraw() { InvalidateRect(hwnd_, nullptr, FALSE); }

// Finds the caret position whose edge lies nearest to x. With edges 0, 8 and 16 and x0 at 2, a tap
// at 7 is 5, 3 and 11 away and gives position 1. A tie keeps the earlier position. The offset and
// scroll_ must match what OnPaint passes on, or taps would land beside the character seen.
size_t EditControl::HitTest(int x) {
  HDC dc = GetDC(hwnd_);
  RECT client{};
  GetClientRect(hwnd_, &client);
  const RECT area = EditTextArea(dc, client);
  const std::vector<int> edges = EditEdges(dc, font_, Shown());
  ReleaseDC(hwnd_, dc);
  const int x0 =
      area.left + EditTextOffset(Style() & 3, area.right - area.left, edges.back()) - scroll_;
  size_t best = 0;
  for (size_t i = 1; i < edges.size(); ++i) {
    if (std::abs(x0 + edges[i] - x) < std::abs(x0 + edges[best] - x)) best = i;
  }
  return best;
}

// Moves scroll_ by no more than is needed to show the whole caret. With a width of 100, a caret 1
// wide at 130 and scroll 0, the new scroll is 130 + 1 - 100 = 31.
void EditControl::ScrollCaretIntoView() {
  HDC dc = GetDC(hwnd_);
  RECT client{};
  GetClientRect(hwnd_, &client);
  const RECT area = EditTextArea(dc, client);
  const std::vector<int> edges = EditEdges(dc, font_, Shown());
  const int caretWidth = std::max(1, Scaled(dc, 1));
  ReleaseDC(hwnd_, dc);
  const int width = area.right - area.left;
  const int caretX = edges[std::min(buffer_.Caret(), edges.size() - 1)];
  int scroll = scroll_;
  if (caretX < scroll) scroll = caretX;
  if (caretX + caretWidth > scroll + width) scroll = caretX + caretWidth - width;
  // Pulls the text back when deletions have left unused space at the right; a text that fits with
  // its caret gets scroll 0.
  scroll = std::clamp(scroll, 0, std::max(0, edges.back() + caretWidth - width));
  if (scroll != scroll_) {
    scroll_ = scroll;
    Redraw();
  }
}

// Follows each edit with its consequences. The title, scroll and redraw come before the
// notifications, because SendMessageW runs the parent's handler at once and it may query the
// control. A refused edit only beeps, and Unchanged does nothing, so the parent hears of neither.
void EditControl::Changed(EditBuffer::Result result) {
  if (result == EditBuffer::Result::Refused) {
    MessageBeep(MB_OK);
    return;
  }
  if (result == EditBuffer::Result::Changed || result == EditBuffer::Result::Truncated) {
    modified_ = true;
    if (!Password()) DefWindowProcW(hwnd_, WM_SETTEXT, 0, (LPARAM)buffer_.Text().c_str());
    ScrollCaretIntoView();
    Redraw();
    Notify(EN_UPDATE);
    Notify(EN_CHANGE);
  }
  if (result == EditBuffer::Result::Truncated) Notify(EN_MAXTEXT);
}

bool EditControl::Replace(const std::u16string& with, bool undoable) {
  // The program may have changed the style bits since the last edit, so the buffer gets them anew.
  buffer_.SetStyle(Style());
  const EditBuffer::Result result = buffer_.ReplaceSelection(with, undoable);
  Changed(result);
  return result == EditBuffer::Result::Changed || result == EditBuffer::Result::Truncated;
}

// Does not go through Changed, which would set modified_: a text set by the program counts as
// unmodified, yet the parent is still notified.
void EditControl::SetText(const std::u16string& text) {
  buffer_.SetStyle(Style());
  buffer_.Reset(text);
  modified_ = false;
  scroll_ = 0;
  DefWindowProcW(hwnd_, WM_SETTEXT, 0, (LPARAM)(Password() ? u"" : buffer_.Text().c_str()));
  Redraw();
  Notify(EN_UPDATE);
  Notify(EN_CHANGE);
}

bool EditControl::Copy() {
  if (Password() || !buffer_.HasSelection()) return false;
  const std::u16string text = buffer_.Selected();
  if (!OpenClipboard(hwnd_)) return false;
  EmptyClipboard();
  // LPTR zeroes the block, so the extra character is already the terminator and only the text
  // itself is copied.
  HLOCAL block = LocalAlloc(LPTR, (text.size() + 1) * sizeof(char16_t));
  if (block) {
    std::memcpy(block, text.data(), text.size() * sizeof(char16_t));
    // Once SetClipboardData succeeds the system owns the block; it is freed here only when the
    // call fails.
    if (!SetClipboardData(CF_UNICODETEXT, block)) LocalFree(block);
  }
  CloseClipboard();
  return block != nullptr;
}

bool EditControl::Paste() {
  if (ReadOnly() || !OpenClipboard(hwnd_)) return false;
  std::u16string text;
  // Copied into a string before CloseClipboard, as the handle belongs to the clipboard and must
  // not be used after closing.
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) text = static_cast<const char16_t*>(data);
  CloseClipboard();
  return !text.empty() && Replace(text, true);
}

LRESULT EditControl::OnStylus(UINT msg, LPARAM lParam) {
  // The cast to short keeps the sign: a captured drag left of the control gives negative
  // positions, such as 0xFFFB for -5.
  const int x = (short)LOWORD(lParam);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!IsWindowEnabled(hwnd_)) return 0;
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      buffer_.MoveCaret(HitTest(x), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      tracking_ = true;
      // Capture keeps the moves and the release coming here when the stylus leaves the control
      // during a drag.
      SetCapture(hwnd_);
      break;
    case WM_MOUSEMOVE:
      if (!tracking_) return 0;
      buffer_.MoveCaret(HitTest(x), true);
      break;
    default:  // WM_LBUTTONUP
      if (!tracking_) return 0;
      // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED back to this window.
      tracking_ = false;
      if (GetCapture() == hwnd_) ReleaseCapture();
      break;
  }
  ScrollCaretIntoView();
  Redraw();
  return 0;
}

LRESULT EditControl::OnKeyDown(WPARAM key, LPARAM lParam) {
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const size_t caret = buffer_.Caret();
  switch (key) {
    case VK_LEFT:
      // Without shift a selection collapses to its start, as the caret leaves it.
      buffer_.MoveCaret(
          !shift && buffer_.HasSelection() ? buffer_.SelStart() : (caret ? caret - 1 : 0), shift);
      break;
    case VK_RIGHT:
      // At the end of the text caret + 1 is cut back by MoveCaret. VK_LEFT needs its own test for
      // 0, since an unsigned 0 - 1 would wrap and be cut to the end of the text.
      buffer_.MoveCaret(!shift && buffer_.HasSelection() ? buffer_.SelEnd() : caret + 1, shift);
      break;
    case VK_HOME:
      buffer_.MoveCaret(0, shift);
      break;
    case VK_END:
      buffer_.MoveCaret(buffer_.Text().size(), shift);
      break;
    case VK_DELETE:
      if (ReadOnly()) return 0;
      buffer_.SetStyle(Style());
      Changed(buffer_.DeleteForward());
      break;
    default:
      return DefWindowProcW(hwnd_, WM_KEYDOWN, key, lParam);
  }
  ScrollCaretIntoView();
  Redraw();
  return 0;
}

LRESULT EditControl::OnChar(WPARAM ch) {
  switch (ch) {
    case 0x03:  // Ctrl+C
      Copy();
      return 0;
    case 0x16:  // Ctrl+V
      Paste();
      return 0;
    case 0x18:  // Ctrl+X
      if (!ReadOnly() && Copy()) Replace(u"", true);
      return 0;
    case 0x1A:  // Ctrl+Z
      // Sent as a message so that the key and a program's EM_UNDO share one handler.
      if (!ReadOnly()) SendMessageW(hwnd_, EM_UNDO, 0, 0);
      return 0;
    default:
      break;
  }
  // Has to stand before the test for control characters: VK_BACK is 0x08 and would be dropped
  // there.
  if (ch == VK_BACK) {
    if (ReadOnly()) return 0;
    buffer_.SetStyle(Style());
    Changed(buffer_.DeleteBack());
    return 0;
  }
  if (ch < 0x20) return 0;  // return, tab, escape: the dialog's, not the text's
  if (ReadOnly()) {
    MessageBeep(MB_OK);
    return 0;
  }
  Replace(std::u16string(1, (char16_t)ch), true);
  return 0;
}

void EditControl::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client{};
  GetClientRect(hwnd_, &client);
  EditLook look;
  look.shown = Shown();
  look.selStart = buffer_.SelStart();
  look.selEnd = buffer_.SelEnd();
  look.caret = buffer_.Caret();
  look.focused = focused_;
  look.enabled = IsWindowEnabled(hwnd_) != FALSE;
  look.readOnly = ReadOnly();
  look.showSelection = focused_ || (Style() & ES_NOHIDESEL);
  look.align = Style() & 3;
  look.scroll = scroll_;
  look.font = font_;
  // A read-only or disabled box asks its parent for the colour of static text, not that of an edit
  // field.
  const bool face = look.readOnly || !look.enabled;
  look.background = ParentBrush(hwnd_, dc, face ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  PaintEdit(dc, client, look);
  EndPaint(hwnd_, &ps);
}

LRESULT EditControl::DialogCode() const {
  return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
}

LRESULT EditControl::OnClassMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (msg) {
    case EM_GETSEL: {
      const DWORD start = (DWORD)buffer_.SelStart(), end = (DWORD)buffer_.SelEnd();
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
      // The return value has only 16 bits for each end, so a position of 70000 reads as 0xFFFF
      // there; the pointers receive the full values.
      return MAKELONG(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF));
    }
    case EM_SETSEL:
      // The cast through INT turns a 32-bit -1 back into a negative number where WPARAM is wider,
      // which Select relies on.
      buffer_.Select((long)(INT)wParam, (long)(INT)lParam);
      ScrollCaretIntoView();
      Redraw();
      return 0;
    case EM_REPLACESEL:
      if (lParam) Replace(reinterpret_cast<const char16_t*>(lParam), wParam != 0);
      return 0;
    case EM_LIMITTEXT:
      buffer_.SetLimit((size_t)wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return (LRESULT)buffer_.Limit();
    case EM_SETREADONLY: {
      const DWORD style = Style();
      SetWindowLongW(hwnd_, GWL_STYLE,
                     (LONG_PTR)(wParam ? (style | ES_READONLY) : (style & ~(DWORD)ES_READONLY)));
      Redraw();
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      const DWORD style = Style();
      passwordChar_ = (char16_t)wParam;
      SetWindowLongW(hwnd_, GWL_STYLE,
                     (LONG_PTR)(wParam ? (style | ES_PASSWORD) : (style & ~(DWORD)ES_PASSWORD)));
      // Password() looks at both the character and the style, so both are set before this line
      // decides what the title may hold.
      DefWindowProcW(hwnd_, WM_SETTEXT, 0, (LPARAM)(Password() ? u"" : buffer_.Text().c_str()));
      Redraw();
      return 0;
    }
    case EM_GETPASSWORDCHAR:
      return Password() ? passwordChar_ : 0;
    case EM_GETMODIFY:
      return modified_ ? TRUE : FALSE;
    case EM_SETMODIFY:
      modified_ = wParam != 0;
      return 0;
    case EM_CANUNDO:
      return buffer_.CanUndo() ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
      if (ReadOnly() || !buffer_.Undo()) return FALSE;
      // An undo counts as an edit like any other: it sets modified_ and the parent hears of it.
      Changed(EditBuffer::Result::Changed);
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      buffer_.ForgetUndo();
      return 0;
    case EM_GETLINECOUNT:
      return 1;
    case EM_LINELENGTH:
      return (LRESULT)buffer_.Text().size();
    case EM_SCROLLCARET:
      ScrollCaretIntoView();
      return TRUE;
    case EM_GETRECT: {
      if (!lParam) return 0;
      RECT client{};
      GetClientRect(hwnd_, &client);
      HDC dc = GetDC(hwnd_);
      *reinterpret_cast<RECT*>(lParam) = EditTextArea(dc, client);
      ReleaseDC(hwnd_, dc);
      return 0;
    }
    case WM_COPY:
      Copy();
      return 0;
    case WM_CUT:
      if (!ReadOnly() && Copy()) Replace(u"", true);
      return 0;
    case WM_PASTE:
      Paste();
      return 0;
    case WM_CLEAR:
      if (!ReadOnly()) Replace(u"", true);
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

LRESULT EditControl::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      buffer_.SetStyle(Style());
      buffer_.Reset(cs && cs->lpszName ? std::u16string(cs->lpszName) : std::u16string());
      if (Password()) DefWindowProcW(hwnd_, WM_SETTEXT, 0, (LPARAM)u"");
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      return OnStylus(msg, lParam);
    case WM_CAPTURECHANGED:
      // Another window took the capture during a drag, so no release will come here; the drag ends
      // and the selection made so far stays.
      if ((HWND)lParam != hwnd_) tracking_ = false;
      return 0;
    case WM_KEYDOWN:
      return OnKeyDown(wParam, lParam);
    case WM_CHAR:
      return OnChar(wParam);
    case WM_SETFOCUS:
      focused_ = true;
      Redraw();
      Notify(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      tracking_ = false;
      Redraw();
      Notify(EN_KILLFOCUS);
      return 0;
    case WM_SETTEXT:
      SetText(lParam ? reinterpret_cast<const char16_t*>(lParam) : u"");
      return TRUE;
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      // wParam counts the terminator too: a buffer of 5 receives 4 characters of a longer text,
      // then the 0, and 4 is returned.
      const size_t count = std::min(buffer_.Text().size(), (size_t)wParam - 1);
      std::memcpy(reinterpret_cast<char16_t*>(lParam), buffer_.Text().data(),
                  count * sizeof(char16_t));
      reinterpret_cast<char16_t*>(lParam)[count] = 0;
      return (LRESULT)count;
    }
    case WM_GETTEXTLENGTH:
      return (LRESULT)buffer_.Text().size();
    case WM_SIZE:
      // A new width changes how much text fits, so the old scroll may hide the caret or leave a
      // gap.
      ScrollCaretIntoView();
      Redraw();
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace nvctl
