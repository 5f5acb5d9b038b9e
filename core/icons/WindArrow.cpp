// The wind arrow: its picture by strength, its turn by direction, and where it sits so that it
// circles the icon's centre at the compass radius when it points downwind.
#include "core/icons/WindArrow.h"

#include "core/base/FileHelpers.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/AutoLock.h"
#include "core/units/SpeedValue.h"
#include "platform/text/wtext.h"

namespace {

// In pixels at 96 DPI; scaled only on high-resolution screens.
const int kRadius = 15;
// One step is 6 degrees.
const int kStepsPerTurn = 60;
const int kDirections = 16;

// Prefers the normal set's own compass file and falls back to the library's picture when the file
// is missing or cannot be drawn.
void DrawCompass(HDC dc, POINT point) {
  CIconSet* normal = CNimbovaOptionsIcons::GetIconSet(NV_ICON_SIZE_NORMAL);
  SharedString path;
  path.Format(u"%s\\compass%s%s", normal->GetFolder(), ScreenDpi().highRes ? u"_vga" : u"",
              normal->GetImageExtension());
  // The folder is tested because an empty one would leave a path starting at the root.
  if (normal->GetFolder()[0] && FileExists(path) && DrawImageFileCentred(path, dc, point, 0))
    return;
  DrawResourceImageAt(dc, point.x, point.y, NV_COMPASS_ID, false, 0);
}

void DrawTurned(HDC dc, CAlphaImage& image, POINT point, int steps, bool windVector, int radius) {
  image.Rotate(steps);
  const double sine = SineOfSteps(steps);
  const double cosine = CosineOfSteps(steps);
  // The size is read after the turn, so the centring fits the picture as it will be drawn.
  int x = point.x - image.m_Width / 2;
  int y = point.y - image.m_Height / 2;
  // Only a downwind arrow is moved out by the radius; the other kind stays centred on the point.
  if (windVector) {
    x -= (int)(sine * radius);
    y += (int)(cosine * radius);
  }
  image.Draw(dc, x - (int)(cosine * -1.5) - 1, y - (int)(sine * -1.5));
}

}  // namespace

// A direction is 60 / 16 = 3.75 steps, cut to a whole number: direction 1 gives 3 and direction 4
// gives 15. Downwind adds half a turn and wraps, so direction 12 goes from 45 to 75 and ends at
// 15.
int WindArrowSteps(int direction, bool windVector) {
  int steps = (int)(direction * kStepsPerTurn * 0.0625);
  if (windVector) steps = (steps + kStepsPerTurn / 2) % kStepsPerTurn;
  return steps;
}

// A speed equal to a limit belongs to the stronger class: below the light limit is light, from the
// strong limit up is strong.
LPCWSTR WindArrowPicture(double mph, float lightLimit, float strongLimit, int* resourceId) {
  if (mph < lightLimit) {
    *resourceId = NV_WIND_ARROW_LIGHT_ID;
    return u"wind_arrow_1";
  }
  if (mph >= strongLimit) {
    *resourceId = NV_WIND_ARROW_STRONG_ID;
    return u"wind_arrow_3";
  }
  *resourceId = NV_WIND_ARROW_MODERATE_ID;
  return u"wind_arrow_2";
}

int DrawWindArrow(HDC dc, CIconSet* set, POINT point, bool drawCompass, const CSpeedValue& speed,
                  int direction, float lightLimit, float strongLimit) {
  // At 192 DPI the radius is (15 * 192 + 48) / 96 = 30. It is worked out before any early return
  // because callers get it in every case.
  const int radius = ScreenDpi().highRes ? (kRadius * ScreenDpi().x + 48) / 96 : kRadius;
  if (drawCompass) DrawCompass(dc, point);
  const double mph = speed.Get(SPEED_MPH);
  // Written as a negated comparison so that a speed that is not a number is turned away along with
  // zero and negative ones.
  if (!(mph > 0.0) || direction < 0 || direction >= kDirections) return radius;

  const bool windVector = UnitSettings().m_WindVector;
  const int steps = WindArrowSteps(direction, windVector);
  int resource = 0;
  const LPCWSTR name = WindArrowPicture(mph, lightLimit, strongLimit, &resource);
  CAlphaImage image;
  if (set) {
    WCHAR path[1024] = {};
    // A file that is missing or fails to load is no error: the library's picture of the same
    // strength is used below.
    if (set->GetIconFileName(name, ScreenDpi().highRes, path, 1024) > 0 &&
        SUCCEEDED(image.LoadFile(path))) {
      DrawTurned(dc, image, point, steps, windVector, radius);
      return radius;
    }
  }
  // The library stays locked until the arrow is drawn, so nobody unloads it meanwhile.
  CAutoLock lock = LockGraphicsResources();
  HMODULE library = GetGraphicsResourceDll();
  if (library && SUCCEEDED(image.LoadResource(library, (UINT)resource))) {
    DrawTurned(dc, image, point, steps, windVector, radius);
  }
  return radius;
}
