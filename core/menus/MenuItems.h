// The pieces every menu of the console is made of (an item with its language text, a separator,
// a sub-menu filled by a builder, a text-only line, the test for the alerts item), shared by the console's own menus and the
// refresh and online menus that the home-screen item builds as well.
#pragma once

#include "core/base/LanguageLibrary.h"
#include "core/locations/WeatherForecast.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/menu/menu.h"

namespace consolemenu {

inline void AppendMenuText(HMENU menu, UINT id, bool checked = false, bool grey = false) {
  AppendLocalizedMenuItem(id, menu, checked, grey, nullptr, 0);
}

inline void Separator(HMENU menu) { AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); }

// A sub-menu under the string's item; the builder fills it. No item (and no sub-menu) when the
// string does not load.
template <typename Fill>
void AddMenuPopup(HMENU menu, UINT stringId, Fill fill, bool checked = false) {
  HMENU popup = CreatePopupMenu();
  if (!popup) return;
  fill(popup);
  if (!AppendLocalizedMenuItem(stringId, menu, checked, false, popup, 0)) DestroyMenu(popup);
}

// A text-only line (command 0).
inline void TextLine(HMENU menu, const SharedString& text) {
  AppendMenuW(menu, MF_STRING, 0, text.GetText());
}

// The location has an alert to show (its stations' current alert, a forecast alert that has not
// expired, or alert texts): the menus then offer the alerts view.
inline bool LocationHasAlerts(CWeatherForecast* location) {
  SharedString text;
  location->GetAlertCurrentMsg(text, -1, nullptr, -1);
  if (!text.IsEmpty()) return true;
  if (location->IsAlertForecastMsgValid()) return true;
  location->GetAlertMsg(text, -1);
  return !text.IsEmpty();
}

}  // namespace consolemenu
