// A message box a person answers: its window class, its input and its modal loop.
#include "platform/dialog/message_box_window.h"

#include <mutex>

#include "platform/dialog/modal_loop.h"

namespace nvdlg {
namespace {

// Shows a message box and blocks in a modal loop until it is answered, its window goes or the loop
// ends otherwise. Run builds the box on its own stack, and Create measures, lays out and shows it.
// Proc finds the object through the window's user data and passes messages to Handle, where stylus
// and keys lead to Answer. Answer stores the button's id and wakes the loop, and Run turns the
// outcome into an id and a reason. Button ids, labels and layout rectangles share one index.
constexpr char16_t kClassName[] = u"NvMessageBox";

// Registers once per process, however many threads open boxes, and the proc of the first call is
// the one kept.
void RegisterBoxClass(WNDPROC proc) {
  static std::once_flag once;
  std::call_once(once, [proc] {
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
  });
}

HFONT MakeFont(int height, int weight) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = weight;
  const char16_t face[] = u"Tahoma";
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// Starts with the whole screen and takes the reported work area only if the call succeeds and the
// area is not empty.
RECT ScreenWorkArea() {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT asked{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &asked, 0) && asked.right > asked.left && asked.bottom > asked.top) {
    work = asked;
  }
  return work;
}

// Left and top edges belong to the rectangle, right and bottom do not, so a point on a shared edge
// hits one button at most.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The casts to SHORT keep the sign: while the mouse is captured, a point left of the box arrives
// as 0xFFFB and must become -5, not 65531.
POINT PointOf(LPARAM lParam) { return POINT{(SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam)}; }

}  // namespace

std::optional<MessageBoxButtons> MessageBoxButtons::ForType(UINT type) {
  MessageBoxButtons b;
  switch (type & MB_TYPEMASK) {
    case MB_OK: b.ids = {IDOK}; b.escapeId = IDOK; break;
    case MB_OKCANCEL: b.ids = {IDOK, IDCANCEL}; b.escapeId = IDCANCEL; break;
    // No escapeId is set here, as none of the three buttons means cancel.
    case MB_ABORTRETRYIGNORE: b.ids = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: b.ids = {IDYES, IDNO, IDCANCEL}; b.escapeId = IDCANCEL; break;
    case MB_YESNO: b.ids = {IDYES, IDNO}; b.escapeId = IDNO; break;
    case MB_RETRYCANCEL: b.ids = {IDRETRY, IDCANCEL}; b.escapeId = IDCANCEL; break;
    default: return std::nullopt;
  }
  // Shifts the default-button bits down to an index: MB_DEFBUTTON2 is 0x100 and gives 1.
  // MB_DEFBUTTON3 gives 2, which a two-button box lacks, so its first button becomes the default.
  size_t index = (type & MB_DEFMASK) >> 8;
  b.defaultIndex = index < b.ids.size() ? index : 0;
  return b;
}

std::u16string ButtonLabel(int id) {
  switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"Abort";
    case IDRETRY: return u"Retry";
    case IDIGNORE: return u"Ignore";
    case IDYES: return u"Yes";
    case IDNO: return u"No";
    default: return std::u16string();
  }
}

std::vector<RECT> MessageBoxButtonRects(HWND box) {
  char16_t cls[32] = {};
  // The class is checked before the user data is read, because in a window of another class that
  // value need not be a MessageBoxWindow.
  if (!GetClassNameW(box, cls, 32) || std::u16string(cls) != kClassName) return {};
  auto* self = reinterpret_cast<MessageBoxWindow*>(GetWindowLongW(box, GWL_USERDATA));
  if (!self) return {};
  // The layout is fixed once the box is made, so another thread may read it.
  std::vector<RECT> rects;
  for (RECT r : self->layout_.buttons) {
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    // A null target window maps the corners to screen coordinates.
    MapWindowPoints(box, nullptr, corners, 2);
    rects.push_back(RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y});
  }
  return rects;
}

MessageBoxWindow::MessageBoxWindow(const std::u16string& caption, const std::u16string& text, UINT type,
                                   const MessageBoxButtons& buttons)
    : buttons_(buttons) {
  look_.caption = caption;
  look_.text = text;
  look_.iconKind = type & MB_ICONMASK;
  for (int id : buttons.ids) look_.labels.push_back(ButtonLabel(id));
  look_.focused = (int)buttons.defaultIndex;
}

MessageBoxWindow::~MessageBoxWindow() {
  if (hwnd_ && IsWindow(hwnd_)) {
    // Clearing the pointer first sends the messages of DestroyWindow to DefWindowProcW instead of
    // an object already being destroyed.
    SetWindowLongW(hwnd_, GWL_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (textFont_) DeleteObject(textFont_);
  if (boldFont_) DeleteObject(boldFont_);
}

// The locals are destroyed in reverse order, so the order of their declarations matters: the hold
// ends first, then the box and its window, and the focus return last. An id of 0 means that no
// button was chosen, and the text beside it tells why.
MessageBoxAnswer MessageBoxWindow::Run(HWND owner, const std::u16string& caption, const std::u16string& text,
                                       UINT type, const MessageBoxButtons& buttons) {
  if (owner && !IsWindow(owner)) owner = nullptr;
  RegisterBoxClass(&MessageBoxWindow::Proc);
  // Made before the box, so that it gives the keys back after the box has gone.
  FocusReturn focus;
  MessageBoxWindow box(caption, text, type, buttons);
  ProgramHold held(owner);
  if (!box.Create(owner, type)) return MessageBoxAnswer{0, "failed"};
  // The window is tested as well as the answer, because destroying an owner also destroys the
  // windows it owns. Without that test the loop would wait for an answer that can no longer come;
  // with it, the box ends as "closed".
  LoopOutcome outcome = ModalLoop::Run([&box] { return box.answer_.has_value() || !IsWindow(box.hwnd_); }, nullptr,
                                       nullptr);
  // The program is enabled again before the box goes, so that the owner becomes the active
  // window.
  held.Release();
  if (outcome == LoopOutcome::Quit) return MessageBoxAnswer{0, "quit"};
  if (!box.answer_) return MessageBoxAnswer{0, outcome == LoopOutcome::Failed ? "failed" : "closed"};
  return MessageBoxAnswer{*box.answer_, "user"};
}

// Measures with the screen's DC, since the window's size must be known before the window exists.
// The fonts must be made before the layout, which measures with one of them.
bool MessageBoxWindow::Create(HWND owner, UINT type) {
  HDC screen = GetDC(nullptr);
  metrics_.dpiX = GetDeviceCaps(screen, LOGPIXELSX);
  metrics_.dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  textFont_ = MakeFont(metrics_.Y(11), FW_NORMAL);
  boldFont_ = MakeFont(metrics_.Y(11), FW_BOLD);
  layout_ = LayOutMessageBox(screen, textFont_, ScreenWorkArea(), metrics_, look_.text, look_.iconKind != 0,
                             look_.labels);
  // The painter must draw the text with the added line breaks, as the layout's height was measured
  // with them.
  look_.text = layout_.wrapped;
  ReleaseDC(nullptr, screen);
  const RECT& r = layout_.window;
  DWORD exStyle = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
  hwnd_ = CreateWindowExW(exStyle, kClassName, look_.caption.c_str(), WS_POPUP, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, owner, nullptr, nullptr, this);
  if (!hwnd_) return false;
  ShowWindow(hwnd_, SW_SHOW);
  SetActiveWindow(hwnd_);
  SetFocus(hwnd_);
  UpdateWindow(hwnd_);
  return true;
}

// Create passes the object as the creation parameter, and WM_NCCREATE stores it in the window.
// Messages that find no pointer, before that point or after the destructor has cleared it, get
// default handling.
LRESULT MessageBoxWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongW(hwnd, GWL_USERDATA, (LONG_PTR)cs->lpCreateParams);
  }
  auto* box = reinterpret_cast<MessageBoxWindow*>(GetWindowLongW(hwnd, GWL_USERDATA));
  if (!box) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return box->Handle(msg, wParam, lParam);
}

LRESULT MessageBoxWindow::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;  // the paint covers the whole box
    case WM_LBUTTONDOWN: StylusDown(PointOf(lParam)); return 0;
    case WM_MOUSEMOVE: StylusMove(PointOf(lParam)); return 0;
    case WM_LBUTTONUP: StylusUp(PointOf(lParam)); return 0;
    case WM_KEYDOWN: Key((UINT)wParam); return 0;
    case WM_CLOSE:
      // A box without an escapeId ignores the request to close and stays open until a button is
      // chosen.
      if (buttons_.escapeId) Answer(buttons_.escapeId);
      return 0;
    default: return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void MessageBoxWindow::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  if (!dc) return;
  MessageBoxPainter(textFont_, boldFont_, metrics_).Paint(dc, layout_, look_);
  EndPaint(hwnd_, &ps);
}

int MessageBoxWindow::ButtonAt(POINT p) const {
  for (size_t i = 0; i < layout_.buttons.size(); ++i) {
    if (Inside(layout_.buttons[i], p)) return (int)i;
  }
  return -1;
}

void MessageBoxWindow::StylusDown(POINT p) {
  held_ = ButtonAt(p);
  if (held_ < 0) return;
  // Capture keeps move and release messages coming when the stylus slides off the box, so the
  // press can be ended there.
  SetCapture(hwnd_);
  look_.pressed = held_;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void MessageBoxWindow::StylusMove(POINT p) {
  if (held_ < 0) return;
  // The button shows pressed only while the stylus stays on it.
  int pressed = ButtonAt(p) == held_ ? held_ : -1;
  // Repaints only when the pressed look changes, not on every move.
  if (pressed == look_.pressed) return;
  look_.pressed = pressed;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void MessageBoxWindow::StylusUp(POINT p) {
  // Kept in a local because held_ is reset before the release is judged. Lifting the stylus
  // anywhere but on the button first pressed cancels the press.
  int held = held_;
  held_ = -1;
  look_.pressed = -1;
  if (GetCapture() == hwnd_) ReleaseCapture();
  InvalidateRect(hwnd_, nullptr, FALSE);
  if (held >= 0 && ButtonAt(p) == held) Answer(buttons_.ids[(size_t)held]);
}

void MessageBoxWindow::Key(UINT key) {
  switch (key) {
    case VK_RETURN: Answer(buttons_.ids[(size_t)look_.focused]); break;
    case VK_ESCAPE:
      if (buttons_.escapeId) Answer(buttons_.escapeId);
      break;
    case VK_LEFT:
    case VK_UP: MoveFocus(-1); break;
    case VK_RIGHT:
    case VK_DOWN: MoveFocus(1); break;
    // GetKeyState is negative while the key is down, so Shift with Tab steps backwards.
    case VK_TAB: MoveFocus(GetKeyState(VK_SHIFT) < 0 ? -1 : 1); break;
    default: break;
  }
}

void MessageBoxWindow::MoveFocus(int step) {
  int count = (int)buttons_.ids.size();
  // Wraps at both ends. The remainder of a negative number is negative in C++, so count is added:
  // with three buttons, stepping back from 0 gives -1, then 2.
  look_.focused = ((look_.focused + step) % count + count) % count;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void MessageBoxWindow::Answer(int id) {
  // The first answer wins; input still queued behind it cannot change it.
  if (answer_) return;
  answer_ = id;
  // Wakes the loop, which checks for the answer after each message.
  PostMessageW(hwnd_, WM_NULL, 0, 0);
}

}  // namespace nvdlg
