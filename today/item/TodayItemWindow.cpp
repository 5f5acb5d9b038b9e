// The item window's procedure: painting the finished panel (or the watermark and the loading
// banner before the first), the host's questions and selection messages, the keys, and the
// suite's broadcasts as requests to the panel builder.
#include "core/base/LogSink.h"
#include "core/drawing/LoadingBanner.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "today/builder/PanelBuilder.h"
#include "today/builder/TodayPanels.h"
#include "today/item/TodayItem.h"
#include "today/state/TodayItemState.h"
#include "today/list/TodayLocationList.h"
#include "today/options/NimbovaTodayScreenOptions.h"

namespace {

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!PaintDisplayBitmap(dc)) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    TODAYDRAWWATERMARKINFO info{dc, rc, hwnd};
    if (!SendMessageW(GetParent(hwnd), TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info))) {
      FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
    }
    DrawLoadingBanner(dc, rc.left, rc.top, rc.right, rc.bottom, nullptr);
  }
  EndPaint(hwnd, &ps);
  // The first paint ends the builder's start-up delay: the item is on the screen.
  WakeBuilder();
}

LRESULT Navigate(WPARAM key) {
  if (key != VK_LEFT && key != VK_RIGHT) {
    LogMessage(u"WM_TODAYCUSTOM_USERNAVIGATION unhandled action %d", (int)key);
    return FALSE;
  }
  if (today::GetNextCity(key == VK_LEFT)) RequestRedraw(false);
  return TRUE;
}

bool OnBroadcast(UINT msg, WPARAM wParam) {
  if (msg == 0) return false;
  if (msg == m_NV_Msg_UpdateFinished || msg == m_NV_Msg_Reload || msg == m_NV_Msg_Device_Wakeup) {
    m_WeHaveReceivedSignalTellingUsNewDataAvailable = true;
    SignalBuilder();
  } else if (msg == m_NV_Msg_OptionsChanged) {
    g_ReloadConfigurationRequested = true;
    SignalBuilder();
  } else if (msg == m_NV_Msg_DefaultLocationChanged) {
    g_DefaultLocationChanged = true;
    SignalBuilder();
  } else if (msg == m_NV_Msg_UpdateProcessHasBeenStarted || msg == m_NV_Msg_Updating) {
    RequestTabBarRedraw();
  } else if (msg == m_NV_Msg_NotifyAlertUpdated) {
    {
      CAutoLock alerts(&g_AlertLock);
      g_TodayNotificationEvents.Load();
    }
    RequestRedraw(false);
  } else if (msg == m_NV_Msg_ShutdownNow) {
    FreePanels(true);
  } else {
    return false;
  }
  (void)wParam;
  return true;
}

}  // namespace

LRESULT TodayWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      RequestRedraw(true);
      WakeBuilder();
      return 0;
    case WM_TODAY_NEED_BACKGROUND:
      BuildBackground();
      WakeBuilder();
      return 0;
    case WM_TODAY_PANEL_FINISHED:
      InvalidateRect(g_hwndTodayItem, nullptr, FALSE);
      return 0;
    case WM_TODAY_ROTATION:
      if (wParam) SetTimer(g_hwndTodayItem, kRotationTimer, g_TodayScreenOptions.AutoRotateDelay, nullptr);
      else KillTimer(g_hwndTodayItem, kRotationTimer);
      return 0;
    case WM_TIMER:
      if (wParam == kRotationTimer && today::GetNextCity(false)) RequestRedraw(false);
      return 0;
    case WM_LBUTTONDOWN:
      if (!g_ItemSelected) SendMessageW(GetParent(hwnd), TODAYM_TOOKSELECTION, reinterpret_cast<WPARAM>(hwnd), 0);
      g_ItemSelected = true;
      return 0;
    case WM_TODAYCUSTOM_CLEARCACHE:
      LogMessage(u"WM_TODAYCUSTOM_CLEARCACHE");
      return 0;
    case WM_TODAYCUSTOM_QUERYREFRESHCACHE: {
      auto* record = reinterpret_cast<TODAYLISTITEM*>(wParam);
      if (!record || !g_ResizePending) return FALSE;
      record->cyp = (DWORD)g_TodayItemHeight.load();
      g_ResizePending = false;
      g_HostColoursRead = false;
      return TRUE;
    }
    case WM_TODAYCUSTOM_RECEIVEDSELECTION:
      if (!g_ItemSelected) {
        g_ItemSelected = true;
        RequestTabBarRedraw();
      }
      return TRUE;
    case WM_TODAYCUSTOM_LOSTSELECTION:
      if (g_ItemSelected) {
        g_ItemSelected = false;
        RequestRedraw(false);
      }
      return FALSE;
    case WM_TODAYCUSTOM_USERNAVIGATION:
      g_ItemSelected = true;
      return Navigate(wParam);
    case WM_TODAYCUSTOM_ACTION:
      return 0;
    case WM_DESTROY:
      LogMessage(u"WM_DESTROY");
      FreePanels(true);
      ClearUpEverything();
      g_hwndTodayItem = nullptr;
      return 0;
    default:
      if (msg >= 0xC000 && OnBroadcast(msg, wParam)) return 0;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}
