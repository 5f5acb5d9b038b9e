// The Earthquakes tab's world map: a world map picture with every stored earthquake as a
// circle growing with its magnitude, the selected one marked in red with a cross, optionally the
// current weather icon of each location at its place, and a panel about the selected quake and
// the nearest location. Its view state is the selected quake's index in the earthquake list.
//
// The pictures form a chain of caches, each a copy of the one before with more drawn on it
// (scaled map, plotted map, selection layer); a new selection redraws only the last stage and
// the panel.
#pragma once

#include <memory>

#include "console/views/NVConsoleView.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/TouchTarget.h"
#include "nvtexts/TextNames.h"

class CEarthquake;
class CFontHolder;
struct CEarthquakeMapCalibration;

// Menu items and commands of the world map.
#define NV_QMAP_CMD_LOCATION_ICONS kTextWeatherMyLocations
#define NV_QMAP_CMD_MAP0 kTextSimpleWorldMap
#define NV_QMAP_CMD_MAP1 kTextReliefMap
#define NV_QMAP_CMD_ADD_NEAR_QUAKE kTextAddLocationNearQuake
#define NV_QMAP_STR_ADD_AT_POINT kTextAddLocationAtQuestion
#define NV_QMAP_CMD_ZOOM kTextDoubleSize
#define NV_QMAP_CMD_ADD_HERE kTextAddLocationHere
#define NV_QMAP_CMD_MAP2 kTextDownloadedWorldMap
#define NV_QMAP_CMD_DOWNLOAD_MAP kTextDownloadWorldMap
#define NV_QMAP_CMD_PANEL kTextInformationPanel
// "SLViewSettings" bits of the map.
#define SLVIEW_QMAP_ZOOM 0x20u
#define SLVIEW_QMAP_LOCATION_ICONS 0x40000u
#define SLVIEW_QMAP_NO_PANEL 0x80000u

class CNVConsoleViewEarthquakeMap : public CNVConsoleView {
 public:
  CNVConsoleViewEarthquakeMap();
  ~CNVConsoleViewEarthquakeMap() override;

  void ResetCache(int reason) override;
  void ReleaseCache() override;
  void SetDirty(bool dirty, int locationIndex) override;
  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  bool AddMenuItems(int state, HMENU menu) override;
  bool OnCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  bool HasTextSizes(int state) override;
  int GetTextSize(int state) override;
  void SetTextSize(int state, int size) override;
  void Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  bool OnKeyUp(int* state, int key) override;
  bool OnKeyDown(int* state, int key) override;
  bool OnKeyLeft(int* state, int key) override;
  bool OnKeyRight(int* state, int key) override;
  bool OnAction(HWND window, int* state) override;
  bool WantsContextMenu(int x, int y, int state) override;
  HMENU CreateContextMenu(int state) override;
  bool OnContextCommand(HWND window, int command, int state, int x, int y) override;
  bool IsLocationIndependent() override;
  bool ShowsLocationMenu() override;
  bool IsAvailable(CWeatherForecast* location) override;

  // The position a point of the view stands for on the shown map; false without a map.
  bool PositionAtPoint(int x, int y, double* longitudeWest, double* latitude) const;
  [[nodiscard]] const CTouchTargetList& Targets() const { return m_Targets; }
  [[nodiscard]] int Selected() const { return m_nSelected; }
  [[nodiscard]] POINT MapOrigin() const { return m_ptMapOrigin; }
  [[nodiscard]] POINT Scroll() const { return m_ptScroll; }
  [[nodiscard]] bool HasMap() const { return m_pSelectionLayer != nullptr; }
  [[nodiscard]] bool PanelBelowMap() const { return m_bPanelBelowMap; }
  [[nodiscard]] const TMyHdc* Panel() const { return m_pInfoPanel.get(); }

 private:
  void DestroyAll();
  void DropMapStages();
  void BuildBackground(HDC dc);
  [[nodiscard]] TMyHdc* LoadWorldMap(HDC dc);
  void PlotMap();
  void PlotLocationIcons(HDC dc, const RECT& map);
  void PlotQuakes(HDC dc, const RECT& map);
  void BuildSelection();
  void BuildPanel(HDC dc);
  void DrawPanelText(HDC dc, const CEarthquake& quake, int nearest, double distance);
  [[nodiscard]] RECT MapRect() const;
  [[nodiscard]] const CEarthquakeMapCalibration& Calibration() const;
  [[nodiscard]] bool Zoomed() const;
  // The location's current weather icon centred at the point; false when it has none.
  bool DrawLocationIcon(HDC dc, CWeatherForecast* location, POINT at);
  // The panel's position and depth line, made to fit the box.
  void DrawPositionLine(HDC dc, CFontHolder& font, const RECT& box, const CEarthquake& quake);
  // The location's icon at the right of a panel line; false when none was drawn.
  bool DrawLineIcon(HDC dc, CWeatherForecast* location, const RECT& line);
  // The first enabled location given to GenerateCache, with position and time zone, whose code
  // occurs in a quake's reference code; null when none.
  [[nodiscard]] CWeatherForecast* LocationOfReferenceCode(const SharedString& code) const;
  bool AskToAddLocation(HWND window, double longitudeWest, double latitude, UINT question);

  std::unique_ptr<TMyHdc> m_pComposite;
  std::unique_ptr<TMyHdc> m_pScaledImage;
  std::unique_ptr<TMyHdc> m_pSelectionLayer;
  std::unique_ptr<TMyHdc> m_pPlottedMap;
  int m_nMapWidth;
  int m_nMapHeight;
  std::unique_ptr<TMyHdc> m_pInfoPanel;
  std::unique_ptr<TMyHdc> m_pWhiteBackground;
  POINT m_ptMapOrigin;
  POINT m_ptTargetOrigin;
  bool m_bPanelBelowMap;
  int m_nSelected;
  bool m_bLandscape;
  bool m_bReload;
  POINT m_ptSelected;
  POINT m_ptScroll;
  POINT m_ptTargetScroll;
  CTouchTargetList m_Targets;
  // Whether the last GenerateCache was given the locations, whose icons the map then shows.
  bool m_bShowsLocations = false;
};
