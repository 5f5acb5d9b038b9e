// A tab that holds two or three complete views and shows one of them at a time. The shell sees
// only the container; the container forwards the view operations to the sub-view that the view
// state names and does the switching between its sub-views itself. The view state packs the
// sub-view's index (low 12 bits) with the sub-view's own state (the next 12 bits).
//
// This class is the Earthquakes tab's pattern; the METAR tab changes what differs.
#pragma once

#include <memory>

#include "console/views/NVConsoleView.h"

class CNVConsoleViewContainer : public CNVConsoleView {
 public:
  static constexpr int kMaxSubViews = 3;

  CNVConsoleViewContainer();
  ~CNVConsoleViewContainer() override;

  // Puts the view into the next slot (a null view leaves the slot empty). False when every slot
  // is taken.
  bool AddSubView(std::unique_ptr<CNVConsoleView> view);
  [[nodiscard]] CNVConsoleView* SubView(int index) const;
  [[nodiscard]] int SubViewCount() const { return m_nSubViewCount; }

  void ResetCache(int reason) override;
  void ReleaseCache() override;
  void SetDirty(bool dirty, int locationIndex) override;
  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  void ForgetLocationObjects() override;
  bool IsInSubView(int state) override;
  bool OnCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  bool ShowsCloseSoftKey(int state) override;
  bool AddOptionsMenuItems(int state, HMENU menu) override;
  bool OnOptionsCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  bool HasTextSizes(int state) override;
  int GetTextSize(int state) override;
  void SetTextSize(int state, int size) override;
  void Activate(HINSTANCE instance, HWND parent, HDC dc, const RECT& view, int state) override;
  void Deactivate(int state) override;
  void Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) override;
  LRESULT OnNotify(int state, HWND mainWindow, LPARAM lParam) override;
  bool OnKeyUp(int* state, int key) override;
  bool OnKeyDown(int* state, int key) override;
  bool OnKeyLeft(int* state, int key) override;
  bool OnKeyRight(int* state, int key) override;
  bool OnBack(int* state) override;
  bool ShowsDoneButton(int state) override;
  bool ShowsTabBar(int state) override;
  bool WantsContextMenu(int x, int y, int state) override;
  HMENU CreateContextMenu(int state) override;
  bool OnContextCommand(HWND window, int command, int state, int x, int y) override;
  bool LButtonDown(HWND window, int x, int y, int* state, bool* consumed) override;
  bool LButtonUp(HWND window, int x, int y, int* state) override;
  bool MouseMove(HWND window, int x, int y, int* state) override;

  int m_nActiveSubView;

 protected:
  // The sub-view the state names (null for an empty slot), with its index and own state.
  struct Target {
    CNVConsoleView* view;
    int index;
    int subState;
  };
  [[nodiscard]] Target Resolve(int state) const;
  // Deactivates the sub-view shown before and activates the target when the index changed.
  void SwitchTo(const Target& target, HINSTANCE instance, HWND parent, HDC dc, const RECT& view,
                int state);
  // The container's own commands after the sub-view declined the command.
  virtual bool OnOwnCommand(int state, HWND window, int command) = 0;
  // Whether a step to the next sub-view may leave sub-view 0 (the METAR tab's map stays alone
  // for a location without stations).
  [[nodiscard]] virtual bool MayStepInside() const { return true; }
  // Whether Left, Right and the packed-state writers keep a state of their own on a false
  // result; the METAR tab leaves the state unchanged where the Earthquakes tab resets it.
  [[nodiscard]] virtual bool ResetsStateAtFirst() const { return true; }
  // Whether stylus results are written back into the packed state.
  [[nodiscard]] virtual bool WritesBackStylus() const { return false; }
  // The sub-state a step from one sub-view to another hands over: 0 (the new sub-view starts
  // afresh) unless the two sub-views keep the same thing in it.
  [[nodiscard]] virtual int CarriedSubState(const Target&, int) const { return 0; }

  int m_nSubViewCount;
  std::unique_ptr<CNVConsoleView> m_pSubViews[kMaxSubViews];
};
