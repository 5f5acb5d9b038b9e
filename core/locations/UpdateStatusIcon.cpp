/*
 * Chooses an icon from the requested kind or the location's update state, draws it from its file
 * or else from the program's resources, and then matches the icon size to the screen.
 */
#include "core/locations/UpdateStatusIcon.h"

#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/SharedString.h"
#include "platform/kernel/kernel.h"

void DrawUpdateStatusIcon(HDC dc, CWeatherForecast* location, int kind, const RECT* rect) {
  if (!rect) return;

  // Which icon: -1 none, else a kind of GetUpdateStatusIconFile.
  int icon;
  if (kind == 1) {
    icon = 1;
  } else if (kind == 2) {
    icon = -1;
  } else if (!location) {
    // Without a location, or with both of its sources off, there is no state to ask for and icon 0
    // is drawn.
    icon = 0;
  } else if (location->m_CurrentConditionsSource != CC_SOURCE_OFF ||
             location->m_ForecastSource != WEATHER_SOURCE_OFF) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    int state = location->CheckUpdateRequired(now, false, false);
    // States 0 to 2 share icon 0, 3 and 4 take icon 2, and a state outside that range draws
    // nothing.
    if (state < 0 || state > 4) {
      icon = -1;
    } else if (state <= 2) {
      icon = 0;
    } else {
      icon = 2;
    }
  } else {
    icon = 0;
  }

  if (icon >= 0) {
    int x = rect->left + (rect->right - rect->left) / 2;
    int y = rect->top + (rect->bottom - rect->top) / 2;
    if (ScreenDpi().highRes) {
      --x;
      --y;
    }
    int id = 0;
    SharedString path;
    GetUpdateStatusIconFile(icon, &id, &path);
    if (!DrawImageFileAt(dc, x, y, path, false, 0) && id > 0) {
      if (!DrawResourceBitmap(dc, x, y, id, false, RGB(255, 0, 0))) {
        DrawResourceImageAt(dc, x, y, id, false, 0);
      }
    }
  }

  MatchStatusIconSizeToScreen();
}
