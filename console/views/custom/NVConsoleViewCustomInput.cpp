// The custom view's keys and stylus: scrolling a skin larger than the view, moving the key
// selection over its touchable objects, and handing taps to its touch targets.
#include <cstdlib>
#include <string>

#include "console/views/custom/NVConsoleViewCustom.h"
#include "skin/touch/SkinCommandTarget.h"
#include "core/drawing/ScreenDpi.h"
#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "platform/window/window.h"
#include "skin/layout/SkinLayout.h"
#include "skin/touch/SkinObjectPress.h"

namespace {

// Turns keys and stylus moves into changes of the scroll offsets, the selected skin object or the
// layout's current page. The offsets are only numbers until Paint uses them, so scrolling needs no
// new rendering, whereas a changed selection or page drops the bitmap. A press starts tracking and
// is tested against the touch targets of the last rendering; moves and the release then shift the
// content by the distance since the previous point. When a command or object switches to a skin
// outside m_SkinPath, the view marks it as external, and a later command target or selected object
// that does nothing asks the shell to leave it.
constexpr int kScrollStep = 10;
constexpr int kFlickDistance = 20;
constexpr DWORD kFlickMs = 500;
// Kinds of touch target the shell carries out itself: settings, download, reload.
constexpr int kSettingsTarget = 1;
constexpr int kDownloadTarget = 5;
constexpr int kReloadTarget = 8;
constexpr int kCommandTarget = 6;
// Both halves of a packed window target use this value for "none".
constexpr int kAllTwelveBits = 0xFFF;

enum KeyDirection { kUp = 1, kDown = 2, kLeft = 3, kRight = 4 };

// A message number of 0 means there is nothing to post.
void PostSkinLeft(HWND window) {
  if (m_NV_Msg_LocationAndSkinChanged != 0) PostMessageW(window, m_NV_Msg_LocationAndSkinChanged, 0, 0);
}

}  // namespace

// ---- Keys ----

bool CNVConsoleViewCustom::MoveSelection(bool forward, int lastDirection) {
  const int before = g_nSelectedSkinObject;
  if (forward) {
    if (lastDirection != kDown && g_nSelectedSkinObject < -1) {
      g_nSelectedSkinObject = m_pLayout->FindEdgeTouchObject(true);
    }
    // Going forward with nothing selected, the search starts from -1.
    g_nSelectedSkinObject = m_pLayout->FindNextTouchObject(g_nSelectedSkinObject, true);
  } else if (lastDirection != kUp && g_nSelectedSkinObject < 0) {
    g_nSelectedSkinObject = m_pLayout->FindEdgeTouchObject(false);
  } else {
    g_nSelectedSkinObject = m_pLayout->FindNextTouchObject(g_nSelectedSkinObject, false);
  }
  if (g_nSelectedSkinObject != before) DestroyCache();
  return g_nSelectedSkinObject != before;
}

bool CNVConsoleViewCustom::OnKeyUp(int*, int) {
  CCacheLock lock(this);
  // Only at the lowest scroll position does Up move the selection. Once no object is selected any
  // more, the key falls through to scrolling.
  if (m_nScrollY == m_nCacheHeight - m_nContentHeight && m_pLayout) {
    (void)MoveSelection(false, m_nLastKeyDirection);
    m_nLastKeyDirection = kUp;
    if (g_nSelectedSkinObject >= 0) return true;
  }
  m_nScrollY += ScaleY(kScrollStep);
  (void)ClampScroll(true);
  m_nLastKeyDirection = kUp;
  return true;
}

bool CNVConsoleViewCustom::OnKeyDown(int*, int) {
  CCacheLock lock(this);
  const int before = m_nScrollY;
  m_nScrollY -= ScaleY(kScrollStep);
  const bool inRange = ClampScroll(true);
  // The selection moves only when the step had no effect. With a limit of -200 and a step of 10,
  // -195 is first clamped to -200, and only the next press, back at -200 again, reaches
  // MoveSelection.
  if (!inRange && m_nScrollY == before && m_pLayout) {
    (void)MoveSelection(true, m_nLastKeyDirection);
  }
  m_nLastKeyDirection = kDown;
  return true;
}

bool CNVConsoleViewCustom::OnKeyLeft(int*, int) {
  CCacheLock lock(this);
  // Already at the left edge: the key is left to the caller.
  if (m_nScrollX >= 0) return false;
  m_nScrollX += ScaleX(kScrollStep);
  m_nLastKeyDirection = kLeft;
  return ClampScroll(true);
}

bool CNVConsoleViewCustom::OnKeyRight(int*, int) {
  CCacheLock lock(this);
  // A view 240 wide and a skin 400 wide give a limit of -160. At that offset, or with a skin no
  // wider than the view, the key is left to the caller.
  if (m_nCacheWidth - m_nContentWidth >= m_nScrollX) return false;
  m_nScrollX -= ScaleX(kScrollStep);
  m_nLastKeyDirection = kRight;
  return ClampScroll(true);
}

bool CNVConsoleViewCustom::OnAction(HWND window, int*) {
  CCacheLock lock(this);
  if (g_nSelectedSkinObject < 0 || !m_pLayout) return false;
  // An object that does nothing when pressed leaves a foreign skin, but in the configured skin the
  // key stays unhandled.
  if (!ObjectHasBeenPressed(m_pLayout.get(), g_nSelectedSkinObject)) {
    if (!m_bExternalSkin) return false;
    PostSkinLeft(window);
    return true;
  }
  DestroyCache();
  // The press may have switched the layout to another file. The selected index belonged to the old
  // skin, so it is dropped.
  if (!SkinPathContains(m_pLayout->GetName())) {
    m_bExternalSkin = true;
    g_nSelectedSkinObject = -1;
  }
  return true;
}

// ---- Stylus ----

bool CNVConsoleViewCustom::LButtonDown(HWND window, int x, int y, int*, bool* consumed) {
  // Set before the hit test, so a press on a target can still become a drag or a flick.
  m_bTracking = true;
  m_ptTrackStart = POINT{x, y};
  m_ptTrackLast = m_ptTrackStart;
  m_dwTrackStart = GetTickCount();
  LogMessage(u"LButtonDown - %d %d", x, y);
  int action = 0, param1 = -1, param2 = -1, param3 = -1, param4 = -1, extra = 0;
  bool flag = false;
  CTouchTarget* target = nullptr;
  SharedString text;
  {
    CCacheLock lock(this);
    // Targets are stored in skin coordinates: with m_nScrollY at -40, a press at y 100 is tested
    // at 140.
    target = m_Targets.HitTest(x - m_nScrollX, y - m_nScrollY, &action, &param1, &param2, &param3,
                               &param4, &extra, &flag);
    // Copied under the lock, because a new rendering clears m_Targets. Afterwards the pointer is
    // only compared with null.
    if (target) text = target->m_Text;
  }
  // Nothing under the stylus: the press may become a drag of the content.
  if (!target) return true;
  switch (action) {
    // Returning false leaves these kinds to the shell.
    case kSettingsTarget:
    case kDownloadTarget:
    case kReloadTarget:
      return false;
    case kCommandTarget:
      return PressCommandTarget(window, text, param1, consumed);
    default:
      PressOtherTarget(window, param1, param2, param3);
      return true;
  }
}

bool CNVConsoleViewCustom::PressCommandTarget(HWND window, const SharedString& text, int param1,
                                              bool* consumed) {
  CCacheLock lock(this);
  if (m_pLayout && RunSkinCommandTarget(m_pLayout.get(), text.GetText())) {
    // Taken before ResetCache, which gives the layout the configured file again and would lose the
    // skin the command chose.
    const std::u16string name = m_pLayout->GetName();
    ResetCache(param1);
    if (consumed) *consumed = true;
    if (!SkinPathContains(name)) {
      // The command switched to another skin: show it until a tap leaves it.
      m_bExternalSkin = true;
      // With its name set again, the layout loads this skin at the next EnsureSkinLoaded instead
      // of the configured one.
      m_pLayout->Unload();
      GiveLayoutFile(name);
    }
  } else if (m_bExternalSkin) {
    PostSkinLeft(window);
  }
  return true;
}

void CNVConsoleViewCustom::PressOtherTarget(HWND window, int param1, int param2, int param3) {
  {
    CCacheLock lock(this);
    if (m_pLayout) {
      // The upper twelve bits hold the window and the lower twelve the page: 0x003FFF gives window
      // 3 and page -1.
      int id = (param3 >> 12) & kAllTwelveBits;
      int page = param3 & kAllTwelveBits;
      if (id == kAllTwelveBits) id = -1;
      if (page == kAllTwelveBits) page = -1;
      if (m_pLayout->SelectWindowPage(id, page)) {
        DestroyCache();
      } else if (param2 != ViewIndexFromType(NV_VIEW_CUSTOM, 0)) {
        if (m_NV_Msg_LocationAndSelectedTabChanged != 0) {
          PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged,
                       (WPARAM)PackState(ViewTypeFromIndex(param2), param1), (LPARAM)param3);
        }
        DestroyCache();
      }
    } else {
      DestroyCache();
    }
  }
  Refresh(0, window, nullptr, false);
}

bool CNVConsoleViewCustom::LButtonUp(HWND, int x, int y, int*) {
  CCacheLock lock(this);
  if (m_bTracking) {
    LogMessage(u"LButtonUp - %d %d", x, y);
    // Adds the last stretch since the previous move. The offsets may pass their limits here, and
    // Paint brings them back.
    m_nScrollX += x - m_ptTrackLast.x;
    m_nScrollY += y - m_ptTrackLast.y;
  }
  m_bTracking = false;
  return ClampScroll(false);
}

bool CNVConsoleViewCustom::MouseMove(HWND, int x, int y, int*) {
  CCacheLock lock(this);
  if (!m_bTracking) return false;
  if (m_nContentWidth > m_nCacheWidth) m_nScrollX += x - m_ptTrackLast.x;
  m_nScrollY += y - m_ptTrackLast.y;
  // Each move counts from the previous point: from y 120 to 100 takes 20 off m_nScrollY and shows
  // rows further down.
  m_ptTrackLast = POINT{x, y};
  return ClampScroll(false);
}

bool CNVConsoleViewCustom::AllowsFlick(int) { return false; }

bool CNVConsoleViewCustom::DetectFlick(int x, int, int* dx, int* dy, int) {
  *dx = 0;
  *dy = 0;
  // The unsigned difference stays right when the tick count wraps around to 0.
  if (!m_bTracking || GetTickCount() - m_dwTrackStart >= kFlickMs) return false;
  const int distance = ScreenDpi().base < 1 ? kFlickDistance : ScaleX(kFlickDistance);
  const int moved = x - m_ptTrackStart.x;
  // Only horizontal movement counts, and it must exceed the distance: with 20 pixels, 21 gives 1,
  // -21 gives -1 and exactly 20 gives 0.
  if (std::abs(moved) > distance) *dx = moved >= 1 ? 1 : -1;
  return *dx != 0;
}

bool CNVConsoleViewCustom::OnFlickMessage(HWND list, WPARAM, LPARAM lParam, int* dx, int* dy,
                                          int state) {
  *dx = 0;
  *dy = 0;
  if (!m_bTracking || GetTickCount() - m_dwTrackStart >= kFlickMs) return false;
  // The casts to short keep the sign: a coordinate of -5 would otherwise be read as 65531.
  POINT p{(LONG)(short)LOWORD(lParam), (LONG)(short)HIWORD(lParam)};
  ClientToScreen(list, &p);
  return DetectFlick(p.x, p.y, dx, dy, state);
}
