// Drawing an icon set's weather and moon icons: from its library when it has one, else from its
// files, with the default icons and a few near pictures standing in for files a set lacks.
#include "core/astronomy/Moon.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconCodes.h"
#include "core/icons/IconSet.h"
#include "core/icons/MoonIconPath.h"
#include "core/icons/WindArrow.h"
#include "core/signalling/AutoLock.h"
#include "core/units/SpeedValue.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"

namespace {

// The wind limits (mph) of the arrows drawn over icons.
const float kLightWind = 12.7f;
const float kStrongWind = 32.7f;

// Codes whose own picture a set may lack, and what stands in for it.
const int kFairNight = 33;
const int kPartlyCloudyNight = 29;
const int kScatteredShowers = 39;
const int kSunny = 32;
const int kShowers = 11;

}  // namespace

bool CIconSet::DrawFromLibrary(HDC dc, POINT point, int resource, SIZE* size) {
  if (!m_Library) return false;
  CAlphaImage image;
  if (SUCCEEDED(image.LoadResource(m_Library, (UINT)resource))) {
    size->cx = image.m_Width;
    size->cy = image.m_Height;
    return image.Draw(dc, point.x - image.m_Width / 2, point.y - image.m_Height / 2);
  }
  HBITMAP bitmap = LoadBitmapW(m_Library, MAKEINTRESOURCEW(resource));
  if (!bitmap) return false;
  BITMAP info = {};
  GetObjectW(bitmap, sizeof info, &info);
  size->cx = info.bmWidth;
  size->cy = info.bmHeight;
  const BOOL drawn =
      TransparentImage(dc, point.x - info.bmWidth / 2, point.y - info.bmHeight / 2, info.bmWidth,
                       info.bmHeight, bitmap, 0, 0, info.bmWidth, info.bmHeight, RGB(255, 0, 0));
  DeleteObject(bitmap);
  return drawn != FALSE;
}

// The set's own file of the code, else the default icons' picture of it.
bool CIconSet::DrawIconFile(HDC dc, POINT point, int code, bool day) {
  WCHAR path[MAX_PATH] = {};
  ::GetIconFileName(GetFolder(), m_ImageType, code, day, path, MAX_PATH);
  if (path[0] && !m_Folder.IsEmpty() && DrawImageFileCentred(path, dc, point, 0)) return true;
  WCHAR name[16];
  swprintf(name, 16, u"%d", SimplifyIconCode(code, day));
  path[0] = 0;
  if (GetIconFileName(name, ScreenDpi().highRes, path, MAX_PATH) == 0) return false;
  return DrawImageFileCentred(path, dc, point, 0);
}

bool CIconSet::DrawWeatherFiles(HDC dc, POINT point, int code, bool day, bool box) {
  if (DrawIconFile(dc, point, code, day)) return true;
  if (code == kFairNight) return DrawIconFile(dc, point, kPartlyCloudyNight, day);
  if (code != kScatteredShowers) return false;
  if (!DrawIconFile(dc, point, kSunny, day)) return false;
  const bool showers = DrawIconFile(dc, point, kShowers, day);
  if (box && showers) DrawIconFile(dc, point, kPartlyCloudyNight, day);
  return true;
}

bool CIconSet::DrawPicture(HDC dc, POINT point, int code, bool day, bool weather,
                           const SYSTEMTIME* date, bool box) {
  // A record without a condition has no icon: drawn as its simplified code it would be the
  // tornado.
  if (weather && code < 0) return false;
  const SYSTEMTIME none = {};
  const SYSTEMTIME& when = date ? *date : none;
  if (m_Library && !m_Files) {
    const int resource = weather ? NV_ICON_RESOURCE_WEATHER + SimplifyIconCode(code, day)
                                 : NV_ICON_RESOURCE_MOON + GetMoonIconIndex(when);
    SIZE size = {};
    if (DrawFromLibrary(dc, point, resource, &size)) return true;
  }
  bool drawn = false;
  if (weather) {
    drawn = DrawWeatherFiles(dc, point, code, day, box);
  } else if (date) {
    WCHAR path[MAX_PATH] = {};
    GetMoonIconPath(this, when, path, MAX_PATH);
    drawn = path[0] && DrawImageFileCentred(path, dc, point, 0);
  }
  m_Files = drawn;
  return drawn;
}

bool CIconSet::DrawIcon(HDC dc, POINT point, int code, bool day, bool weather,
                        const SYSTEMTIME* date, bool withWind, int windDirection,
                        const CSpeedValue* windSpeed) {
  CAutoLock lock(&m_Lock);
  const bool drawn = DrawPicture(dc, point, code, day, weather, date, false);
  if (withWind && drawn && windDirection != -1 && windSpeed) {
    DrawWindArrow(dc, this, point, false, *windSpeed, windDirection, kLightWind, kStrongWind);
  }
  return drawn;
}

bool CIconSet::DrawWeatherIcon(HDC dc, int left, int top, int right, int bottom, int flags,
                               int code, bool day, bool weather, const SYSTEMTIME* date,
                               bool withWind, int windDirection, const CSpeedValue* windSpeed) {
  CAutoLock lock(&m_Lock);
  // The picture's size decides where it sits: the library's image or bitmap, else the set's.
  SIZE size = {m_Size, m_Size};
  if (m_Library && !m_Files) {
    const int resource =
        weather ? NV_ICON_RESOURCE_WEATHER + SimplifyIconCode(code, day)
                : NV_ICON_RESOURCE_MOON + GetMoonIconIndex(date ? *date : SYSTEMTIME());
    CAlphaImage image;
    if (SUCCEEDED(image.LoadResource(m_Library, (UINT)resource))) {
      size = {image.m_Width, image.m_Height};
    } else if (HBITMAP bitmap = LoadBitmapW(m_Library, MAKEINTRESOURCEW(resource))) {
      BITMAP info = {};
      GetObjectW(bitmap, sizeof info, &info);
      size = {info.bmWidth, info.bmHeight};
      DeleteObject(bitmap);
    }
  }
  POINT point = {};
  AnchorInBox(left, top, right, bottom, (int)size.cx, (int)size.cy, flags, &point);
  const bool drawn = DrawPicture(dc, point, code, day, weather, date, true);
  if (withWind && drawn && windDirection != -1 && windSpeed) {
    DrawWindArrow(dc, this, point, false, *windSpeed, windDirection, kLightWind, kStrongWind);
  }
  return drawn;
}
