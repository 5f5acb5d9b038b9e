// The view list in its fixed tab order ([command-line skin view], custom views, METAR,
// Forecast, Maps, Forecasts, map overview, Earthquakes) with the table of each type's index, its
// emptying and the saving of its views' states, and the choice of a view that can be shown for
// the selected location.
#include <memory>
#include <utility>

#include "core/records/ConsoleSettings.h"
#include "console/shell/ConsoleScreen.h"
#include "console/shell/ConsoleShell.h"
#include "console/views/NVConsoleView.h"
#include "console/views/factory/NVConsoleViewFactory.h"
#include "core/locations/LocationList.h"
#include "core/log/DebugLog.h"

namespace {

void AppendView(int type) {
  if (g_Shell.viewCount >= NV_MAX_VIEWS) return;
  int index = g_Shell.viewCount++;
  g_Shell.views[index] = CreateConsoleView(type);
  g_Shell.views[index]->m_nViewIndex = index;
  g_ViewTypeIndex[type] = index;
}

}  // namespace

void DeleteViews() {
  // The data worker calls the current view under the shared data lock.
  CLocationListLock lock;
  for (std::unique_ptr<CNVConsoleView>& view : g_Shell.views) view.reset();
  g_Shell.viewCount = 0;
}

void SaveAllStates() {
  LogMessage(u"SaveAllStates");
  for (int i = 0; i < g_Shell.viewCount; ++i) {
    if (g_Shell.views[i]) g_Shell.views[i]->SaveState();
  }
}

void BuildViewList(HWND window, LPCWSTR skin) {
  // The data worker calls the current view under the shared data lock.
  CLocationListLock lock;
  DeleteViews();
  for (int& index : g_ViewTypeIndex) index = -1;
  g_ViewTypeIndex[NV_VIEW_CUSTOM] = 0;
  ConsoleSettings().m_bCommandLineView = false;

  if (skin && *skin) {
    std::unique_ptr<CNVConsoleView> view = CreateCustomConsoleView(skin, 0);
    view->m_bExternalSkin = true;
    g_Shell.views[g_Shell.viewCount++] = std::move(view);
    ConsoleSettings().m_bCommandLineView = true;
  }
  for (int n = 0; n < ConsoleSettings().m_nCustomViews && n < NV_MAX_CUSTOM_VIEWS; ++n) {
    const SharedString& path = ConsoleSettings().m_CustomViewPaths[n];
    if (path.GetLength() < 2) continue;
    std::unique_ptr<CNVConsoleView> view =
        CreateCustomConsoleView(path.GetText(), g_Shell.viewCount);
    if (!view) continue;
    view->m_rcView = g_Shell.viewArea;
    if (view->IsAvailable(nullptr)) g_Shell.views[g_Shell.viewCount++] = std::move(view);
  }

  AppendView(NV_VIEW_METAR);
  AppendView(NV_VIEW_FORECAST);
  AppendView(NV_VIEW_MAPS);
  g_Shell.locationViewsEnd = g_Shell.viewCount;
  AppendView(NV_VIEW_FORECASTS);
  AppendView(NV_VIEW_MAP_OVERVIEW);
  AppendView(NV_VIEW_EARTHQUAKES);

  if (g_Shell.viewArea.right <= g_Shell.viewArea.left ||
      g_Shell.viewArea.bottom <= g_Shell.viewArea.top) {
    LayoutClientArea(window);
  }
  if (IsValidViewIndex(g_Shell.currentView)) {
    for (int i = 0; i < g_Shell.viewCount; ++i) {
      if (g_Shell.views[i]) g_Shell.views[i]->m_rcView = g_Shell.viewArea;
    }
  }
}

void SelectUsableView(bool forward, bool wrap) {
  CLocationListLock lock;
  if (!GetLocationArray()) return;
  int selected = GetSelectedCity(false);
  if (!IsLocationEnabled(selected, false)) return;
  CWeatherForecast* location = GetLocation(selected);
  int index = g_Shell.currentView;
  bool wrapped = false;
  for (int steps = 0; steps <= 2 * NV_MAX_VIEWS; ++steps) {
    if (index >= g_Shell.viewCount) {
      index = wrap ? 0 : g_Shell.viewCount - 1;
      if (!wrap) break;
    } else if (index < 0) {
      if (wrap && !wrapped) {
        index = g_Shell.viewCount - 1;
        wrapped = true;
      } else {
        index = 0;
        break;
      }
    }
    if (!IsValidViewIndex(index) || g_Shell.views[index]->IsAvailable(location)) break;
    index += forward ? 1 : -1;
  }
  g_Shell.currentView = index < 0 ? 0 : index;
}
