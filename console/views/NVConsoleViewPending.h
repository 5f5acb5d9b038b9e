// A tab whose view is not built yet: it keeps its place in the tab order, shows its name in the
// heading over the selected location and paints a plain empty page.
#pragma once

#include "console/views/NVConsoleView.h"

class CNVConsoleViewPending : public CNVConsoleView {
 public:
  explicit CNVConsoleViewPending(int viewType);

  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  void Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  bool IsAvailable(CWeatherForecast* location) override;
  bool IsLocationIndependent() override;

  [[nodiscard]] int GetViewType() const { return m_nViewType; }

 private:
  int m_nViewType;
  // The name of the location shown, copied under the shared data lock while the cache is made.
  SharedString m_LocationName;
};
