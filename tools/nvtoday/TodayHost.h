// The home-screen host: a window the size of the work area that loads the home screen's items
// (HKLM "Software\Microsoft\Today\Items"), lays them out top to bottom at the heights they ask
// for, asks them periodically whether they changed, moves the selection between them with the
// keys, answers their questions (colours, the background, a taken selection) and unloads them
// when it is destroyed or when an installer asks it to read the list again.
#pragma once

#include <memory>
#include <vector>

#include "tools/nvtoday/TodayHostItem.h"

namespace nvtoday {

class CTodayHost {
 public:
  // How often the items are asked whether they changed.
  static constexpr UINT kRefreshMs = 2000;
  static constexpr UINT_PTR kRefreshTimer = 1;
  static constexpr char16_t kClassName[] = u"NvTodayHost";
  // WM_SETTINGCHANGE with this wParam asks the home screen to read its list of items again (an
  // installer posts it when it switched an item on or off).
  static constexpr WPARAM kReloadRequest = 0xF2;

  CTodayHost() = default;
  ~CTodayHost();
  CTodayHost(const CTodayHost&) = delete;
  CTodayHost& operator=(const CTodayHost&) = delete;

  // Creates the window on the calling thread, which must run its messages; the items are loaded
  // as it is created. False when the window cannot be made.
  [[nodiscard]] bool Create(HINSTANCE instance);
  [[nodiscard]] HWND Window() const { return hwnd_; }

  [[nodiscard]] size_t ItemCount() const { return items_.size(); }
  [[nodiscard]] CTodayHostItem& Item(size_t index) { return *items_[index]; }
  // The selected item, -1 when none is.
  [[nodiscard]] int Selected() const { return selected_; }
  // One periodic round: asks each item whether it changed, and lays them out again when one did.
  void Refresh();

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void LoadItems();
  void UnloadItems();
  // Unloads every item and loads those listed now.
  void ReloadItems();
  void Layout();
  void Paint();
  void OnKey(UINT key);
  // Moves the selection to the next item from `from` in a direction that takes it; true when
  // one did.
  bool SelectNext(int from, int step, UINT key);
  void Deselect();
  void OnTookSelection(HWND item);
  [[nodiscard]] LRESULT DrawWatermark(const TODAYDRAWWATERMARKINFO* info) const;
  [[nodiscard]] int IndexOf(HWND item) const;

  HWND hwnd_ = nullptr;
  std::vector<std::unique_ptr<CTodayHostItem>> items_;
  int selected_ = -1;
};

}  // namespace nvtoday
