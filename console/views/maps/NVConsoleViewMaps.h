// The Maps tab (view type 3): the selected location's map, radar and satellite images, one at a
// time, at an adjustable zoom, position and quarter turn; a panel of zoom and turn buttons; a
// strip of the thumbnails of all enabled images; animated images played as a loop of the frames
// the updater keeps, with a control showing the frame's time and progress; and a full-screen
// mode without heading, tab bar or controls. Its view state is the index of the image shown
// (9999 toggles full-screen).
#pragma once

#include <functional>
#include <memory>

#include "console/views/ShownLocation.h"
#include "console/views/ShownMap.h"
#include "console/views/NVConsoleView.h"
#include "core/drawing/MyHdc.h"
#include "nvtexts/TextNames.h"

class CMapImage;
class CxImage;

// Menu items of the view.
#define NV_MAPS_CMD_DOWNLOAD kTextDownloadImage
#define NV_MAPS_CMD_FULL_SCREEN kTextFullScreen
#define NV_MAPS_STR_FULL_SCREEN_QUESTION kTextFullScreenQuestion
#define NV_MAPS_CMD_NEXT_FRAME kTextNext
#define NV_MAPS_CMD_PREVIOUS_FRAME kTextPreviousFrame
#define NV_MAPS_CMD_PLAY kTextPlay
#define NV_MAPS_CMD_STOP kTextStop
#define NV_MAPS_CMD_OLDEST_FRAME kTextOldestFrame
#define NV_MAPS_CMD_NEWEST_FRAME kTextNewestFrame
#define NV_MAPS_STR_DELAY_MENU kTextFrameDelay
#define NV_MAPS_CMD_DELAY_FIRST 34300
#define NV_MAPS_CMD_DELAY_LAST 34498
// The console's animation timer, which the view sets on the window it paints.
#define NV_MAPS_TIMER_ID 133
// The view state that toggles full-screen.
#define NV_MAPS_STATE_FULL_SCREEN 9999
// The bounds of the frame delay and of the zoom.
#define NV_MAPS_MIN_DELAY 250
#define NV_MAPS_MAX_DELAY 5000
#define NV_MAPS_MIN_ZOOM 0.1
#define NV_MAPS_MAX_ZOOM 20.0

class CNVConsoleViewMaps : public CNVConsoleView {
 public:
  CNVConsoleViewMaps();
  ~CNVConsoleViewMaps() override;

  void ResetCache(int reason) override;
  void OnLocationChanged(int locationIndex, int state) override;
  void ReleaseCache() override;
  void SaveState() override;
  void SetDirty(bool dirty, int locationIndex) override;
  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  bool GetTabImageName(SharedString& name) override;
  bool AddOptionsMenuItems(int state, HMENU menu) override;
  bool OnOptionsCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  void Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  void Refresh(int state, HWND window, const RECT* area, bool erase) override;
  bool OnKeyUp(int* state, int key) override;
  bool OnKeyDown(int* state, int key) override;
  bool OnKeyLeft(int* state, int key) override;
  bool OnKeyRight(int* state, int key) override;
  bool OnAction(HWND window, int* state) override;
  bool OnNext(int* state) override;
  bool ShowsTabBar(int state) override;
  bool LButtonDown(HWND window, int x, int y, int* state, bool* consumed) override;
  bool LButtonUp(HWND window, int x, int y, int* state) override;
  bool MouseMove(HWND window, int x, int y, int* state) override;
  bool AllowsFlick(int state) override;
  bool DetectFlick(int x, int y, int* dx, int* dy, int state) override;
  bool OnFlickMessage(HWND list, WPARAM wParam, LPARAM lParam, int* dx, int* dy, int state) override;
  bool IsLocationIndependent() override;
  bool ShowsLocationMenu() override;
  bool IsAvailable(CWeatherForecast* location) override;

  // One period of the frame animation (timer 133); also what the test's own timer calls.
  void AnimationTick();
  void StartAnimation();
  void StopAnimation();
  [[nodiscard]] bool IsPlaying() const { return m_nTimer != 0; }
  // The frame that the next rendering decodes (-1: the newest).
  [[nodiscard]] static int FrameIndex() { return s_nFrame; }
  [[nodiscard]] static int PauseCount() { return s_nPause; }
  [[nodiscard]] int CurrentMap() const { return m_nMap; }
  [[nodiscard]] bool HasStrip() const { return m_pThumbStrip != nullptr; }
  [[nodiscard]] const RECT& ControlRect() const { return m_rcControl; }
  [[nodiscard]] const RECT& ZoomInRect() const { return m_rcZoomIn; }

  // The frame count of an animated image (AnimateTotalImages, the default 8 below 1).
  [[nodiscard]] static int FrameCount(const CMapImage& map);
  // The frame index brought into 0 .. count - 1.
  [[nodiscard]] static int WrapFrame(int frame, int count);

 private:
  void FreeImage();
  void FreeControls();
  void StopAndForget();
  void FullRebuild(HDC dc, int requested);
  void RenderImage(HDC dc);
  bool DecodeFrame();
  void DrawNoImageText(HDC dc);
  // Whether an enabled image other than the one shown has its picture in the cache.
  [[nodiscard]] bool OtherImageDownloaded() const;
  void BuildControls(HDC dc, const CMapImage& map);
  [[nodiscard]] std::unique_ptr<TMyHdc> MakeControl(HDC dc, const TMyHdc* face, const CMapImage& map);
  void LayOutControls();
  void BuildStrip(HDC dc);
  void BuildScrollButtons(HDC dc);
  void ScrollStripToCurrent();
  void PaintStrip(HDC out, int width, int height);
  void LoadButtons(HDC dc);
  [[nodiscard]] bool IsAnimated() const;
  [[nodiscard]] int NearestEnabled(int from, int step) const;
  // Runs use on the image shown, found again by its address under the list's lock; false when
  // there is none (use not run).
  bool WithShownMap(const std::function<void(CMapImage& map)>& use) const;
  // Holds map m_nMap of the location shown. List lock held.
  void BindShownMap();
  static void ClampZoom(CMapImage& map);
  void ZoomBy(double factor, int sign);
  bool ToggleFullScreen(HWND window, bool ask);
  void StepFrame(int how);
  bool TapControl(int x);
  static void TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

  CShownLocation m_pLocation;  // by code: found again under the list's lock
  CShownMap m_Map;             // by code and address: reached only under the list's lock
  HWND m_hWnd;
  bool m_bLandscape;
  std::unique_ptr<TMyHdc> m_pFrameBuffer;
  std::unique_ptr<TMyHdc> m_pBackground;
  std::unique_ptr<TMyHdc> m_pForwardButton;
  std::unique_ptr<TMyHdc> m_pBackButton;
  std::unique_ptr<TMyHdc> m_pThumbStrip;
  int m_nStripScroll;
  POINT m_ptStrip;
  int m_nEnabledMaps;
  std::unique_ptr<TMyHdc> m_pPlayControl;
  std::unique_ptr<TMyHdc> m_pStopControl;
  RECT m_rcControl;
  std::unique_ptr<TMyHdc> m_pPlayBitmap;
  std::unique_ptr<TMyHdc> m_pStopBitmap;
  int m_nTimeLabelWidth;
  std::unique_ptr<TMyHdc> m_pImage;
  int m_nMap;
  std::unique_ptr<TMyHdc> m_pZoomInButton;
  std::unique_ptr<TMyHdc> m_pZoomOutButton;
  std::unique_ptr<TMyHdc> m_pRotateButton;
  RECT m_rcZoomIn;
  RECT m_rcZoomOut;
  RECT m_rcRotate;
  RECT m_rcPanel;
  int m_nTimer;

  // The animation state of the program: one Maps view exists. The animated map is the view's
  // shown map, found again at each tick. The frame shown is kept decoded, once: each rendering
  // scales the part of it the view shows (a bitmap of it at its own size would be a second copy,
  // over a hundred megabytes for a large map).
  static std::unique_ptr<CxImage> s_pPicture;
  static int s_nFrame;
  static int s_nPause;
  static CNVConsoleViewMaps* s_pTimerView;
};
