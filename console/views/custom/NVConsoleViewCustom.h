// A custom tab (view type 0): a skin layout drawn by the skin engine for the selected location.
// The skin is rendered once into a bitmap that may be larger than the view, which the stylus and
// the arrow keys scroll, with a bar at the view's edge that shows it; at the skin's lowest
// position the keys move a selection over its touchable objects instead. Taps on the skin's touch
// areas run their commands or switch their nested-window pages through the skin engine, and the
// tab's title, image, heading and icon come from the skin itself.
#pragma once

#include <memory>
#include <string>

#include "console/views/ShownLocation.h"
#include "console/views/NVConsoleView.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/TouchTarget.h"
#include "core/text/SharedString.h"
#include "nvtexts/TextNames.h"

class CSkinLayout;
class CWeatherForecast;

// The skin object that key navigation selected, -1 for none; the skin engine paints a sub-view
// of that index highlighted. The window thread alone uses it.
extern int g_nSelectedSkinObject;

// The first command id of the skins menu's files.
#define NV_CUSTOM_SKIN_MENU_FIRST 34500
#define NV_CUSTOM_SKIN_MENU_LAST 45998
// Language strings of the view's menu and its default title.
#define NV_CUSTOM_STR_SKINS_MENU kTextSkins
#define NV_CUSTOM_CMD_ADD_VIEW kTextAddCustomView
#define NV_CUSTOM_CMD_DELETE_VIEW kTextDeleteCustomView
#define NV_CUSTOM_CMD_REBUILD_VIEWS 31135
#define NV_CUSTOM_STR_TITLE kTextCustomSummary

class CNVConsoleViewCustom : public CNVConsoleView {
 public:
  // The skin file the view shows; empty for the default skin.
  explicit CNVConsoleViewCustom(LPCWSTR skinPath);
  ~CNVConsoleViewCustom() override;

  void ResetCache(int reason) override;
  void OnLocationChanged(int locationIndex, int state) override;
  void ReleaseCache() override;
  void SetDirty(bool dirty, int locationIndex) override;
  bool ShowsHeading(int state) override;
  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  bool GetTabImageName(SharedString& name) override;
  bool AddMenuItems(int state, HMENU menu) override;
  bool OnCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  bool HasTextSizes(int state) override;
  int GetTextSize(int state) override;
  void SetTextSize(int state, int size) override;
  void Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  void OnMinuteChanged() override;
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
  bool OnFlickMessage(HWND list, WPARAM wParam, LPARAM lParam, int* dx, int* dy,
                      int state) override;
  bool IsAvailable(CWeatherForecast* location) override;

  // Creates and loads the layout when it is missing or not loaded.
  void EnsureSkinLoaded();
  // Brings the scroll offsets into the skin's range (apply) or only tells whether they are.
  // With apply: true when nothing needed correcting. Without: true when either offset is in
  // range.
  bool ClampScroll(bool apply);
  // A skin handed over by a second console start: shown in place of the configured one until
  // an unhandled tap or Enter leaves it. False when the view has no layout.
  bool ShowHandedSkin(const std::u16string& path, const RECT& view, bool hiRes);

  [[nodiscard]] CSkinLayout* GetLayout() const { return m_pLayout.get(); }
  [[nodiscard]] const SharedString& GetSkinPath() const { return m_SkinPath; }
  [[nodiscard]] int GetScrollX() const { return m_nScrollX; }
  [[nodiscard]] int GetScrollY() const { return m_nScrollY; }
  [[nodiscard]] int GetContentHeight() const { return m_nContentHeight; }
  [[nodiscard]] bool HasCache() const { return m_pCache != nullptr; }

 private:
  void DestroyCache();
  // Gives the layout the file anew, so that it is read again (with its fonts) at the next load.
  void GiveLayoutFile(const std::u16string& path);
  [[nodiscard]] bool SkinPathContains(const std::u16string& name) const;
  // Paints the skin into the cache: the layout is laid out for `laidOut` rows, the whole cache
  // is cleared first.
  void RenderSkin(HDC dc, int laidOut);
  // The rows the cache is made with: room below the laid-out height for objects the skin places
  // further down than its layout tells (a skin without ";HEIGHT" is as tall as the view).
  [[nodiscard]] int ProbeHeight(int laidOut) const;
  // The content height after a rendering: the laid-out height, or down to the lowest row the
  // skin painted when that lies further down.
  [[nodiscard]] int PaintedHeight(int laidOut) const;
  // A bar along the view's right edge (and its bottom edge for a wider skin) that tells how
  // much of the skin is shown and where: drawn only when the skin does not fit the view.
  void PaintScrollBars(HDC dc, const RECT& view) const;
  void AppendTargets(CTouchTargetList* targets, const RECT& view);
  bool PressCommandTarget(HWND window, const SharedString& text, int param1, bool* consumed);
  void PressOtherTarget(HWND window, int param1, int param2, int param3);
  bool MoveSelection(bool forward, int lastDirection);
  [[nodiscard]] int FindSkinMenuFile(int item, SharedString* file);
  void FillSkinMenus(HMENU popup, int* idCounter, int targetId, SharedString* file);

  std::unique_ptr<TMyHdc> m_pCache;
  int m_nContentWidth;
  int m_nContentHeight;
  int m_nScrollX;
  int m_nScrollY;
  SharedString m_Title;
  SharedString m_TabImageName;
  int m_nIconIndex;
  CTouchTargetList m_Targets;
  CShownLocation m_pLocation;  // by code: found again under the list's lock
  SharedString m_SkinPath;
  std::unique_ptr<CSkinLayout> m_pLayout;
};
