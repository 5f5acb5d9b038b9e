// The Maps view's keys, stylus, menus and frame animation.
#include <algorithm>
#include <cmath>

#include "core/menus/ProcessCommand.h"
#include "core/records/ConsoleSettings.h"
#include "console/views/maps/NVConsoleViewMaps.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/update/AutomaticUpdate.h"
#include "platform/menu/menu.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace {

// Turns keys, taps, drags, menu commands and timer ticks into changes of zoom, position, frame or
// map. Zooming and panning act on the shown map through WithShownMap, while choosing another map
// only writes its index to the caller's state. The frame number, the pause and s_pPicture are
// static, so they do not belong to one view. A handler that changes what is shown calls FreeImage,
// and a change of frame also resets s_pPicture. Handlers that hold CCacheLock call others that
// take it again, so the lock must allow that on one thread.
constexpr double kZoomStep = 1.05;
constexpr int kPanStep = 20;
// Counted in timer ticks, so the real length of the pause follows the chosen delay.
constexpr int kNewestPause = 3;
enum FrameStep { kNextFrame, kPreviousFrame, kOldestFrame, kNewestFrame };

// The right and bottom edges are left out, so a point on the edge between two neighbouring buttons
// belongs to one of them only.
bool Inside(const RECT& rect, const POINT& p) {
  return p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom;
}

int AnimatedDelay() {
  // The stored setting may lie outside the range, so each use goes through this clamp.
  return std::clamp(ConsoleSettings().m_nAnimatedDelay, NV_MAPS_MIN_DELAY, NV_MAPS_MAX_DELAY);
}

}  // namespace

// ---- Animation ----

void CNVConsoleViewMaps::TimerProc(HWND, UINT, UINT_PTR, DWORD) {
  // The timer callback is static and gets no view, so StartAnimation leaves the view to be ticked
  // in s_pTimerView.
  if (s_pTimerView) s_pTimerView->AnimationTick();
}

void CNVConsoleViewMaps::StartAnimation() {
  if (!IsAnimated()) return;
  // If already playing, a second call starts no new timer and only ends a pause. The view is
  // stored before SetTimer, so that the first tick finds it.
  if (m_nTimer == 0) {
    s_pTimerView = this;
    m_nTimer = m_hWnd ? (int)SetTimer(m_hWnd, NV_MAPS_TIMER_ID, (UINT)AnimatedDelay(), &TimerProc) : 0;
    // Without a window (a view driven by a test) the animation still counts as playing.
    if (m_nTimer == 0) m_nTimer = NV_MAPS_TIMER_ID;
  }
  s_nPause = 0;
}

void CNVConsoleViewMaps::StopAnimation() {
  // m_nTimer can be set without a window, and then there is no system timer to stop.
  if (m_nTimer != 0 && m_hWnd) KillTimer(m_hWnd, NV_MAPS_TIMER_ID);
  m_nTimer = 0;
  s_nPause = 0;
}

void CNVConsoleViewMaps::AnimationTick() {
  CCacheLock lock(this);
  // On reaching the newest frame the pause is 3. The next two ticks lower it to 2 and 1, and the
  // third brings it to 0 and moves on, so that frame stays for three delays instead of one.
  if (s_nPause > 0) {
    if (--s_nPause == 0) {
      ++s_nFrame;
      (void)WithShownMap([](CMapImage& map) { s_nFrame = WrapFrame(s_nFrame, FrameCount(map)); });
      s_pPicture.reset();
      FreeImage();
    }
  } else {
    ++s_nFrame;
    (void)WithShownMap([](CMapImage& map) {
      const int newest = map.GetAnimateCurrent();
      // The wrapped number is compared, because the step above may have gone past the last frame.
      // A negative newest means no pause.
      if (newest >= 0 && WrapFrame(s_nFrame, FrameCount(map)) == newest) s_nPause = kNewestPause;
      s_nFrame = WrapFrame(s_nFrame, FrameCount(map));
    });
    s_pPicture.reset();
    FreeImage();
  }
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CNVConsoleViewMaps::StepFrame(int how) {
  StopAnimation();
  // These values serve when no map is shown, so that wrapping still has a count to work with.
  int count = 100, newest = 0;
  const bool shown = WithShownMap([&](CMapImage& map) {
    count = FrameCount(map);
    newest = map.GetAnimateCurrent();
  });
  switch (how) {
    case kNextFrame: s_nFrame = WrapFrame(s_nFrame + 1, count); break;
    case kPreviousFrame: s_nFrame = WrapFrame(s_nFrame - 1, count); break;
    // The frames form a ring, so the oldest follows the newest: with 12 frames and the newest at
    // 11, 12 wraps to 0.
    case kOldestFrame: s_nFrame = shown ? WrapFrame(newest + 1, count) : 1; break;
    default: s_nFrame = newest; break;
  }
  s_pPicture.reset();
  FreeImage();
}

// ---- Keys ----

void CNVConsoleViewMaps::ZoomBy(double factor, int sign) {
  (void)WithShownMap([&](CMapImage& map) {
    map.SetDisplayZoom(map.GetDisplayZoom() * factor);
    // The clamp comes before the move, so that the shift is worked out from the zoom really in
    // force. At zoom 2, unscaled, it is 20 / 2 * 0.25 = 2.5, cut to 2.
    ClampZoom(map);
    map.MoveView(sign * (int)(ScaleX(kPanStep) / map.GetDisplayZoom() * 0.25),
                 sign * (int)(ScaleY(kPanStep) / map.GetDisplayZoom() * 0.25));
  });
}

namespace {

// Moves the image by a pan step in each direction (-1, 0 or 1), measured on the screen.
void PanBy(CMapImage& map, int x, int y) {
  // Dividing by the zoom keeps the step the same size on the screen: unscaled, 20 becomes 10 at
  // zoom 2 and 40 at zoom 0.5.
  map.MoveView(x * (int)(ScaleX(kPanStep) / map.GetDisplayZoom()), y * (int)(ScaleY(kPanStep) / map.GetDisplayZoom()));
}

}  // namespace

// Looks past the starting map in the direction of step and returns -1 if no enabled map is found.
// The step must not be 0, or the loop could stay on one index for ever.
int CNVConsoleViewMaps::NearestEnabled(int from, int step) const {
  CLocationListLock listLock;
  if (!m_pLocation) return -1;
  for (int i = from + step; i >= 0 && i < m_pLocation->GetMapCount(); i += step) {
    if (m_pLocation->IsMapEnabled(i)) return i;
  }
  return -1;
}

bool CNVConsoleViewMaps::OnKeyUp(int*, int) {
  CCacheLock lock(this);
  if (m_bFullScreen) {
    (void)WithShownMap([](CMapImage& map) { PanBy(map, 0, -1); });
  } else {
    ZoomBy(kZoomStep, -1);
  }
  FreeImage();
  return true;
}

bool CNVConsoleViewMaps::OnKeyDown(int*, int) {
  CCacheLock lock(this);
  if (m_bFullScreen) {
    (void)WithShownMap([](CMapImage& map) { PanBy(map, 0, 1); });
  } else {
    // This is 1 / 1.05, so one press down undoes the zoom of one press up, unless the clamp has
    // cut in.
    ZoomBy(0.952380952, 1);
  }
  FreeImage();
  return true;
}

bool CNVConsoleViewMaps::OnKeyLeft(int* state, int) {
  CCacheLock lock(this);
  if (m_bFullScreen) {
    (void)WithShownMap([](CMapImage& map) { PanBy(map, -1, 0); });
    FreeImage();
    return true;
  }
  // On the first map the state is left as it was. Further on, a failed search writes -1 to it and
  // also returns false.
  if (m_nMap == 0) return false;
  const int found = NearestEnabled(m_nMap, -1);
  *state = found;
  return found >= 0;
}

bool CNVConsoleViewMaps::OnKeyRight(int* state, int) {
  CCacheLock lock(this);
  if (m_bFullScreen) {
    (void)WithShownMap([](CMapImage& map) { PanBy(map, 1, 0); });
    FreeImage();
    return true;
  }
  if (!m_pLocation || m_nMap >= m_pLocation->GetMapCount() - 1) return false;
  const int found = NearestEnabled(m_nMap, 1);
  *state = found >= 0 ? found : m_pLocation->GetMapCount();
  return found >= 0;
}

bool CNVConsoleViewMaps::OnAction(HWND window, int*) {
  (void)ToggleFullScreen(window, true);
  return true;
}

bool CNVConsoleViewMaps::ToggleFullScreen(HWND window, bool ask) {
  // The question comes only on entering full screen, and only until the setting is stored.
  if (ask && !m_bFullScreen && !ConsoleSettings().TestViewSettings(SLVIEW2_NO_FULL_SCREEN_QUESTION, 2)) {
    const SharedString question = LoadLanguageString(NV_MAPS_STR_FULL_SCREEN_QUESTION, u"Full screen?");
    const int answer = MessageBoxW(window, question.GetText(), u"Nimbova", MB_YESNOCANCEL | MB_ICONQUESTION);
    // Cancel alone stops the change. No goes on as Yes does, but also stores the setting that
    // skips the question from then on.
    if (answer == IDCANCEL) return false;
    if (answer == IDNO) (void)ConsoleSettings().SetViewSettings(SLVIEW2_NO_FULL_SCREEN_QUESTION, true, 2);
  }
  m_bFullScreen = !m_bFullScreen;
  return true;
}

bool CNVConsoleViewMaps::OnNext(int* state) {
  if (!ConsoleSettings().TestViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, 1)) return false;
  StopAnimation();
  CCacheLock lock(this);
  bool stepped = false;
  (void)WithShownMap([&](CMapImage& map) {
    const int newest = map.GetAnimateCurrent();
    // Stepping ends at the newest frame. With 12 frames, the newest at 4 and frame 2 shown, two
    // calls show 3 and 4, and the third goes on to the next map.
    if (!map.IsEnabledWithURL() || !map.m_Animate || newest < 0 || newest == s_nFrame) return;
    s_nFrame = WrapFrame(s_nFrame + 1, FrameCount(map));
    stepped = true;
  });
  if (stepped) {
    s_pPicture.reset();
    FreeImage();
    return true;
  }
  // OnKeyRight would pan the image in full screen, so the call ends here.
  if (m_bFullScreen) return true;
  return OnKeyRight(state, 0);
}

// ---- Stylus ----

bool CNVConsoleViewMaps::TapControl(int x) {
  // The face holds five buttons of equal width. With a face of 100, a label of 60 and a left edge
  // of -1, a tap at x = 105 gives b = 45, between 39 and 59, which is the next frame.
  const int z = m_pPlayBitmap ? m_pPlayBitmap->GetWidth() / 5 : 0;
  const int b = x - m_nTimeLabelWidth;
  const int l = m_rcControl.left;
  if (z <= 0) return false;
  // There is no lower bound, so a tap on the time label also starts or stops the animation.
  if (b < l + z) {
    if (m_nTimer) {
      StopAnimation();
    } else {
      StartAnimation();
    }
    return true;
  }
  int how = -1;
  if (b < l + 2 * z) how = kPreviousFrame;
  else if (b < l + 3 * z) how = kNextFrame;
  else if (b < l + 4 * z) how = kOldestFrame;
  else if (b < l + 5 * z) how = kNewestFrame;
  if (how < 0) return false;
  StepFrame(how);
  return true;
}

bool CNVConsoleViewMaps::LButtonDown(HWND window, int x, int y, int* state, bool* consumed) {
  CCacheLock lock(this);
  if (window) m_hWnd = window;
  const POINT p{x, y};
  const int W = m_rcView.right - m_rcView.left, H = m_rcView.bottom - m_rcView.top;
  // The tests run from the buttons through the control and the strip to the map itself, and the
  // first match wins. What is left over starts a drag.
  if (!m_bFullScreen) {
    if (Inside(m_rcZoomIn, p)) return OnKeyUp(state, 0);
    if (Inside(m_rcZoomOut, p)) return OnKeyDown(state, 0);
    if (Inside(m_rcRotate, p)) {
      (void)WithShownMap([](CMapImage& map) { map.SetDisplayLandscape((map.GetDisplayLandscape() + 90) % 360); });
      FreeImage();
      s_pPicture.reset();
      return true;
    }
  }
  if (PointInRectInclusive(p, m_rcControl) && IsAnimated() && m_pPlayBitmap && TapControl(x)) return true;
  if (m_pForwardButton && m_pBackButton && m_pFrameBuffer && y >= H - m_pForwardButton->GetHeight() && m_pThumbStrip) {
    const int images = m_pLocation ? m_pLocation->GetMapCount() : 0;
    if (x > W - m_pForwardButton->GetWidth()) {
      m_nStripScroll = std::min(m_nStripScroll + 1, std::max(0, images - 1));
      if (consumed) *consumed = true;
      return true;
    }
    // The back button lies directly left of the strip: with the strip at 150 and a width of 15, it
    // covers 135 to 149.
    if (x >= m_ptStrip.x - m_pBackButton->GetWidth() && x < m_ptStrip.x) {
      m_nStripScroll = std::max(0, m_nStripScroll - 1);
      if (consumed) *consumed = true;
      return true;
    }
  }
  if (m_pThumbStrip && x > m_ptStrip.x && y > m_ptStrip.y && m_pLocation) {
    // Counts among the enabled maps, not all maps: 100 pixels into the strip, with a step of 41
    // and a scroll of 2, h is 2 + 2 = 4. GetEnabledMapIndex then turns it into a map index.
    const int h = (x - m_ptStrip.x) / (BaseOptions().m_ThumbnailSize + ScaleX(1)) + m_nStripScroll;
    if (h >= 0 && h < m_pLocation->GetMapCount()) {
      const int index = m_pLocation->GetEnabledMapIndex(h);
      if (index >= 0) {
        *state = index;
        FreeImage();
        if (consumed) *consumed = true;
        return true;
      }
    }
  }
  m_bTracking = true;
  m_ptTrackStart = m_ptTrackLast = p;
  m_dwTrackStart = GetTickCount();
  StopAnimation();
  return true;
}

bool CNVConsoleViewMaps::MouseMove(HWND, int x, int y, int*) {
  CCacheLock lock(this);
  if (!m_bTracking) return false;
  POINT d{};
  (void)PointDifference(m_ptTrackLast, d, POINT{x, y});
  if (d.x != 0 || d.y != 0) {
    (void)WithShownMap([&](CMapImage& map) { map.MoveView(-d.x, -d.y); });
    FreeImage();
  }
  // Each move is measured from the previous point, so this must be updated or the same distance
  // would be added again.
  m_ptTrackLast = POINT{x, y};
  return true;
}

bool CNVConsoleViewMaps::LButtonUp(HWND window, int x, int y, int* state) {
  // The last stretch of the drag is applied while m_bTracking is still set, since MouseMove does
  // nothing without it.
  if (m_bTracking) (void)MouseMove(window, x, y, state);
  m_bTracking = false;
  return true;
}

// ---- Menus ----

bool CNVConsoleViewMaps::AddOptionsMenuItems(int, HMENU menu) {
  if (!menu) return false;
  (void)AppendLocalizedMenuItem(NV_MAPS_CMD_FULL_SCREEN, menu, m_bFullScreen, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_MAPS_CMD_DOWNLOAD, menu, false, false, nullptr, 0);
  if (!IsAnimated()) return true;
  (void)AppendLocalizedMenuItem(NV_MAPS_CMD_PLAY, menu, m_nTimer != 0, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_MAPS_CMD_STOP, menu, m_nTimer == 0, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_MAPS_CMD_NEXT_FRAME, menu, false, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_MAPS_CMD_PREVIOUS_FRAME, menu, false, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_MAPS_CMD_OLDEST_FRAME, menu, false, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_MAPS_CMD_NEWEST_FRAME, menu, false, false, nullptr, 0);
  HMENU delays = CreatePopupMenu();
  if (!delays) return true;
  for (int i = 0; i < 20; ++i) {
    // Entry i stands for i + 1 times the shortest delay, and OnOptionsCommand reverses this from
    // the command's number: entry 4 gives 5 times the shortest in both places. A delay between two
    // entries leaves none checked.
    const int ms = (i + 1) * NV_MAPS_MIN_DELAY;
    SharedString text;
    text.Format(u"%d ms", ms);
    AppendMenuW(delays, MF_STRING | (ms == AnimatedDelay() ? MF_CHECKED : 0), (UINT_PTR)(NV_MAPS_CMD_DELAY_FIRST + i),
                text.GetText());
  }
  (void)AppendLocalizedMenuItem(NV_MAPS_STR_DELAY_MENU, menu, false, false, delays, 0);
  return true;
}

bool CNVConsoleViewMaps::OnOptionsCommand(int, HWND window, WPARAM wParam, LPARAM) {
  const int id = (int)LOWORD(wParam);
  if (window) m_hWnd = window;
  if (id >= NV_MAPS_CMD_DELAY_FIRST && id <= NV_MAPS_CMD_DELAY_LAST) {
    ConsoleSettings().SetAnimatedDelay(std::clamp((id - (NV_MAPS_CMD_DELAY_FIRST - 1)) * NV_MAPS_MIN_DELAY,
                                                  NV_MAPS_MIN_DELAY, NV_MAPS_MAX_DELAY));
    // A running timer keeps its old interval, so it is restarted to take up the new one.
    if (m_nTimer) {
      StopAnimation();
      StartAnimation();
    }
    return true;
  }
  CCacheLock lock(this);
  switch (id) {
    case NV_MAPS_CMD_DOWNLOAD:
      // By the location's number in the list as stored now (none: it is not listed any more).
      if (m_pLocation && StoredIndexOfLoaded(m_pLocation->m_Index) >= 0) {
        SharedString arguments;
        arguments.Format(u"%s %d %d", UpdaterSwitchWord(UpdaterSwitch::kManualDownloadMap),
                         StoredIndexOfLoaded(m_pLocation->m_Index), m_nMap);
        (void)StartUpdater(arguments.GetText());
        BroadcastUpdateStarted();
        SetUpdatePending();
        BroadcastUpdating(NV_UPDATING_STAGE_IMAGES);
      }
      return true;
    case NV_MAPS_CMD_FULL_SCREEN:
      (void)ToggleFullScreen(window, true);
      FreeImage();
      return true;
    case NV_MAPS_CMD_NEXT_FRAME: StepFrame(kNextFrame); return true;
    case NV_MAPS_CMD_PREVIOUS_FRAME: StepFrame(kPreviousFrame); return true;
    case NV_MAPS_CMD_PLAY: StartAnimation(); return true;
    case NV_MAPS_CMD_STOP: StopAnimation(); return true;
    case NV_MAPS_CMD_OLDEST_FRAME: StepFrame(kOldestFrame); return true;
    case NV_MAPS_CMD_NEWEST_FRAME: StepFrame(kNewestFrame); return true;
    default: return false;
  }
}
