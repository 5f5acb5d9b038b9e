/*
 * Runs a home screen window that stacks the windows of the loaded items from the top down over a
 * shared watermark. Creating the window loads the items, a timer then asks them for changes, and
 * keys go to the selected item before they move the selection. The selection is an index into the
 * item list, with -1 for none, so whatever empties the list must reset it. Destroying the window
 * unloads the items, while the host object must still be alive.
 */
#include "tools/nvtoday/TodayHost.h"

#include "platform/draw/screen.h"
#include "tools/nvtoday/TodayWatermark.h"

namespace nvtoday {

// DestroyWindow sends its last messages back into this object, which works here because the
// members outlive the destructor's body. After an earlier close the handle is already null.
CTodayHost::~CTodayHost() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

bool CTodayHost::Create(HINSTANCE instance) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &CTodayHost::Proc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  // Registering a class name that is already taken fails, so an earlier registration is removed
  // first. Having none to remove does no harm.
  UnregisterClassW(kClassName, instance);
  RegisterClassW(&wc);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The object travels as the creation parameter. WM_CREATE is handled inside this call, so the
  // items are loaded before it returns.
  HWND hwnd = CreateWindowExW(0, kClassName, u"Today", WS_POPUP | WS_VISIBLE, work.left, work.top,
                              work.right - work.left, work.bottom - work.top, nullptr, nullptr, instance, this);
  if (!hwnd) return false;
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  SetTimer(hwnd, kRefreshTimer, kRefreshMs, nullptr);
  UpdateWindow(hwnd);
  return true;
}

LRESULT CTodayHost::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CTodayHost*>(GetWindowLongW(hwnd, GWL_USERDATA));
  if (msg == WM_NCCREATE) {
    self = static_cast<CTodayHost*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // Messages that arrive before WM_NCCREATE has stored the object get the default handling.
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->OnMessage(msg, wParam, lParam);
}

LRESULT CTodayHost::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      LoadItems();
      return 0;
    // Claims the background as erased, since Paint covers the whole client area anyway; erasing
    // first would flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      // A turned screen resizes the host; its items take the new width at once rather than at
      // the next periodic refresh.
      Layout();
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_TIMER:
      if (wParam == kRefreshTimer) Refresh();
      return 0;
    case WM_KEYDOWN:
      OnKey((UINT)wParam);
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == kReloadRequest) {
        ReloadItems();
        return 0;
      }
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
    case TODAYM_GETCOLOR:
      switch (wParam) {
        case TODAYCOLOR_TEXT:
          return (LRESULT)RGB(0, 0, 0);
        case TODAYCOLOR_HIGHLIGHT:
          return (LRESULT)GetSysColor(COLOR_HIGHLIGHT);
        case TODAYCOLOR_HIGHLIGHTEDTEXT:
          return (LRESULT)GetSysColor(COLOR_HIGHLIGHTTEXT);
        default:
          return 0;
      }
    case TODAYM_DRAWWATERMARK:
      return DrawWatermark(reinterpret_cast<const TODAYDRAWWATERMARKINFO*>(lParam));
    case TODAYM_TOOKSELECTION:
      OnTookSelection(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd_, kRefreshTimer);
      for (auto& item : items_) item->ClearCache();
      // Each item's window is destroyed (and has its WM_DESTROY) before its library goes.
      UnloadItems();
      return 0;
    case WM_NCDESTROY:
      // The handle is kept until this last message because the handlers before it still use it.
      hwnd_ = nullptr;
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void CTodayHost::LoadItems() {
  for (const TodayItemEntry& entry : ReadTodayItems()) {
    // Entries that give no item are left out, so the list holds no null pointers.
    std::unique_ptr<CTodayHostItem> item = CTodayHostItem::Load(entry, hwnd_);
    if (item) items_.push_back(std::move(item));
  }
  // The results are ignored because Layout follows in any case and places all the items.
  for (auto& item : items_) (void)item->QueryRefresh();
  Layout();
}

void CTodayHost::UnloadItems() {
  // Last loaded first, as a stack of libraries is taken down.
  while (!items_.empty()) items_.pop_back();
  selected_ = -1;
}

void CTodayHost::ReloadItems() {
  for (auto& item : items_) item->ClearCache();
  UnloadItems();
  LoadItems();
}

void CTodayHost::Layout() {
  RECT client{};
  GetClientRect(hwnd_, &client);
  // Items of heights 20 and 40 land at 0 and 20, each as wide as the client area.
  int y = 0;
  for (auto& item : items_) {
    MoveWindow(item->Window(), 0, y, client.right, item->Height(), TRUE);
    y += item->Height();
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void CTodayHost::Refresh() {
  bool changed = false;
  // Every item is asked, even after one has changed, and the layout is done once at the end.
  for (auto& item : items_) {
    if (item->QueryRefresh()) {
      changed = true;
      InvalidateRect(item->Window(), nullptr, FALSE);
    }
  }
  if (changed) Layout();
}

void CTodayHost::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client{};
  GetClientRect(hwnd_, &client);
  CTodayWatermark::Paint(dc, client, POINT{0, 0}, client.bottom);
  EndPaint(hwnd_, &ps);
}

LRESULT CTodayHost::DrawWatermark(const TODAYDRAWWATERMARKINFO* info) const {
  if (!info || !info->hdc) return FALSE;
  POINT origin{0, 0};
  // Maps the item's corner into host coordinates: an item 40 down gets the origin (0, 40), so its
  // piece of the watermark lines up with the host's.
  if (info->hwnd) MapWindowPoints(info->hwnd, hwnd_, &origin, 1);
  RECT client{};
  GetClientRect(hwnd_, &client);
  CTodayWatermark::Paint(info->hdc, info->rc, origin, client.bottom);
  return TRUE;
}

void CTodayHost::OnKey(UINT key) {
  if (key != VK_UP && key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT && key != VK_RETURN) return;
  if (selected_ >= 0) {
    HWND item = items_[(size_t)selected_]->Window();
    if (key == VK_RETURN) {
      SendMessageW(item, WM_TODAYCUSTOM_ACTION, key, 0);
      return;
    }
    // A nonzero answer means the item used the key itself, and the selection stays where it is.
    if (SendMessageW(item, WM_TODAYCUSTOM_USERNAVIGATION, key, 0)) return;
  }
  if (key != VK_UP && key != VK_DOWN) return;
  int step = key == VK_DOWN ? 1 : -1;
  // With nothing selected, the start lies just outside the list: down tries item 0 first, and up
  // with three items starts from 3 and tries item 2.
  int from = selected_ >= 0 ? selected_ : (step > 0 ? -1 : (int)items_.size());
  (void)SelectNext(from, step, key);
}

// An item that answers zero is passed over. The old selection is dropped only once another item
// accepts, so at either end of the list it stays, without wrapping round.
bool CTodayHost::SelectNext(int from, int step, UINT key) {
  for (int i = from + step; i >= 0 && i < (int)items_.size(); i += step) {
    if (!SendMessageW(items_[(size_t)i]->Window(), WM_TODAYCUSTOM_RECEIVEDSELECTION, key, 0)) continue;
    Deselect();
    selected_ = i;
    return true;
  }
  return false;
}

void CTodayHost::Deselect() {
  if (selected_ < 0) return;
  HWND previous = items_[(size_t)selected_]->Window();
  // Cleared before the message is sent, so that a call back into the host during it finds no
  // selection.
  selected_ = -1;
  SendMessageW(previous, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0);
}

void CTodayHost::OnTookSelection(HWND item) {
  int index = IndexOf(item);
  // Windows that are not items are ignored, and so is the item already selected, which would
  // otherwise be told it had lost the selection.
  if (index < 0 || index == selected_) return;
  Deselect();
  selected_ = index;
}

int CTodayHost::IndexOf(HWND item) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->Window() == item) return (int)i;
  }
  return -1;
}

}  // namespace nvtoday
