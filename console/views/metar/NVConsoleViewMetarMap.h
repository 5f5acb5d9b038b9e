// The METAR tab's first sub-view: the current location's surroundings with each weather
// station drawn as its weather icon and wind arrow, the home marker, the GPS position and
// cross-hairs when asked, and a small text panel beside each station. The background is one of
// the location's downloaded maps (when the user chose it and it is calibrated) or a sky picture
// that the view calibrates from the stations' positions. Panels are placed by a force layout
// that pushes them off each other and the symbols while a spring pulls each towards its
// station; the user may drag them, and their places are kept per map in the registry. The view
// state is the selected station's index.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "console/views/ShownLocation.h"
#include "console/views/ShownMap.h"
#include "console/views/NVConsoleView.h"
#include "core/drawing/MyHdc.h"
#include "core/locations/MapImage.h"
#include "nvtexts/TextNames.h"

// The map's menu items and the display options they toggle.
#define NV_METAR_MAP_MENU kTextStationMapMenu
#define NV_METAR_MAP_BACKGROUND_MENU kTextBackground
#define NV_METAR_MAP_CMD_SKY kTextSky
#define NV_METAR_MAP_CMD_DOWNLOAD kTextDownloadImage
#define NV_METAR_MAP_ICON_SIZE_MENU kTextIconSize
#define NV_METAR_MAP_CMD_PANELS kTextStationPanels
#define NV_METAR_MAP_CMD_CROSS_HAIRS kTextCrossHairs
#define NV_METAR_MAP_CMD_LAYOUT kTextArrangePanelsAgain
#define NV_METAR_MAP_CMD_SELECTED_PANEL_ONLY kTextOnlySelectedStation
#define NV_METAR_MAP_CMD_FIRST_IMAGE 34500
#define NV_METAR_MAP_CMD_LAST_IMAGE 45998

// "SLViewSettings" bits of the map (word 1) and of its panel lines.
#define SLVIEW_METAR_TIME 0x2u
#define SLVIEW_METAR_VISIBILITY 0x4u
#define SLVIEW_METAR_WIND 0x8u
#define SLVIEW_METAR_CODE 0x10u
#define SLVIEW_METAR_REPORT_TEXT 0x40u
#define SLVIEW_METAR_HUMIDITY 0x80u
#define SLVIEW_METAR_PANELS 0x10000u
#define SLVIEW_METAR_SELECTED_PANEL_ONLY 0x20000u
#define SLVIEW_METAR_NAME 0x100000u
#define SLVIEW_METAR_PRESSURE 0x400000u
#define SLVIEW_METAR_CROSS_HAIRS 0x800000u
// Word 2.
#define SLVIEW2_METAR_CONDITION 0x1u

class CNVConsoleViewMetarMap : public CNVConsoleView {
 public:
  // The most layout steps one run of the layout takes.
  static constexpr int kMaxLayoutSteps = 200;

  CNVConsoleViewMetarMap();
  ~CNVConsoleViewMetarMap() override;

  void ResetCache(int reason) override;
  void OnLocationChanged(int locationIndex, int state) override;
  void ReleaseCache() override;
  void SaveState() override;
  void SetDirty(bool dirty, int locationIndex) override;
  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  bool IsInSubView(int state) override;
  bool AddMenuItems(int state, HMENU menu) override;
  bool OnCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  bool OnOptionsCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  bool HasTextSizes(int state) override;
  int GetTextSize(int state) override;
  void SetTextSize(int state, int size) override;
  void Activate(HINSTANCE instance, HWND parent, HDC dc, const RECT& view, int state) override;
  void Deactivate(int state) override;
  void Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  bool OnKeyUp(int* state, int key) override;
  bool OnKeyDown(int* state, int key) override;
  bool OnKeyLeft(int* state, int key) override;
  bool OnKeyRight(int* state, int key) override;
  bool OnAction(HWND window, int* state) override;
  bool LButtonDown(HWND window, int x, int y, int* state, bool* consumed) override;
  bool LButtonUp(HWND window, int x, int y, int* state) override;
  bool MouseMove(HWND window, int x, int y, int* state) override;
  bool AllowsFlick(int state) override;
  bool DetectFlick(int x, int y, int* dx, int* dy, int state) override;
  bool OnFlickMessage(HWND list, WPARAM wParam, LPARAM lParam, int* dx, int* dy, int state) override;
  bool OnHeadingTap(HWND window, int menuX, int menuY, int state) override;
  bool LocationMenuHasAllLocationsItem() override;
  bool IsAvailable(CWeatherForecast* location) override;

  // ---- Map generation ----
  [[nodiscard]] int GetSelectedMap() const;
  void SetSelectedMap(int index);
  void GenerateMap(HDC dc, bool highResolution, const RECT& view, bool day);
  // The box around the stations on the picture, the picture calibrated from it when it has no
  // calibration of its own, and the background cut from it. `stations` is the station count.
  // False when the picture has no image to cut one from.
  bool FitPicture(HDC dc, CMapImage& picture, int stations, bool day);
  void PlaceStation(HDC dc, const RECT& area, int station, bool day);
  void DrawHomeAndGpsMarkers(HDC dc, bool highResolution);

  // ---- Panels and their layout ----
  void AllocateStationCaches(HDC dc);
  void FreeStationCaches();
  void RenderStationPanel(HDC dc, int slot, int station, bool day);
  // The panel's text for the station with the display options as they are now.
  [[nodiscard]] SharedString StationPanelText(int station, bool day) const;
  [[nodiscard]] SharedString FormatPanelPositions() const;
  [[nodiscard]] bool ParsePanelPositions(LPCWSTR text);
  void SavePanelPositions();
  [[nodiscard]] bool LayoutPanelsStep();
  void ComputePanelDisplacement(int index, float* dx, float* dy) const;
  static void AddRepulsion(POINT p1, POINT p2, const RECT& r1, const RECT& r2, bool own, float* fx,
                           float* fy);
  // The size of a station's panel (its bitmap's), 0 x 0 without one.
  [[nodiscard]] SIZE PanelSize(int station) const;
  // The first station whose drawn panel holds the point, -1 for none.
  [[nodiscard]] int PanelAt(int x, int y) const;
  // Where a station's panel is drawn: centred on its place, but always whole on the map (a
  // panel that grew since its place was chosen is moved in from the edge).
  [[nodiscard]] RECT PanelRect(int station) const;
  // The place moved, where needed, so that the whole panel lies on the map.
  void KeepPanelInside(int station, double* x, double* y) const;
  // The area the panels lie in: the map's size, or the view's before there is a map.
  [[nodiscard]] SIZE PanelBounds() const;

  std::unique_ptr<TMyHdc> m_pComposite;
  std::unique_ptr<TMyHdc> m_pMap;
  std::unique_ptr<TMyHdc> m_pStationLayer;
  // The picture the stations are drawn on: the sky (the view's own) or a location map, which is
  // reached only through WithPicture, found again by its address under the list's lock.
  enum class Picture { kNone, kSky, kMap };
  Picture m_Picture;
  CShownMap m_PictureMap;
  CMapImage m_SkyImage;
  [[nodiscard]] bool ShowsSky() const { return m_Picture == Picture::kSky; }
  // Runs use on the picture in use, under the list's lock; false (use not run) when there is none
  // or its map has gone.
  bool WithPicture(const std::function<void(CMapImage& picture)>& use);
  void ForgetPicture();
  std::unique_ptr<TMyHdc> m_pBackground;
  bool m_bBackgroundDay;
  RECT m_rcImageRegion;
  // Per station, in the location's order (Part of the panels' layout).
  std::vector<std::unique_ptr<TMyHdc>> m_Panels;
  std::vector<double> m_PanelX;
  std::vector<double> m_PanelY;
  std::vector<POINT> m_StationPoints;
  std::vector<RECT> m_MarkerRects;
  bool m_bHasPanels;
  bool m_bHasPanelPositions;
  bool m_bHasStationPoints;
  bool m_bHasMarkerRects;
  int m_nStationCount;
  int m_nLayoutStall;
  int m_nLayoutSteps;
  int m_nSelectedStation;
  bool m_bDragging;
  int m_nSelectedMap;
  // The chosen map whose picture did not load: the sky stands in for it until the caches are
  // reset (a reload, a new choice), rather than the picture being tried again at every paint.
  int m_nFailedMap;
  POINT m_ptHome;
  CShownLocation m_pLocation;  // by code: found again under the list's lock

 private:
  // The map's own toggles: the option word and bit of each command.
  [[nodiscard]] static bool FindToggle(int command, DWORD* bit, int* word);
  void AddPanelMenuItems(HMENU popup);
  void RenderSelectionPanels(HDC dc, int previous);
  void StartMapDownload();
  // The icon set of the map's icon size.
  [[nodiscard]] static class CIconSet* MapIcons();
};
