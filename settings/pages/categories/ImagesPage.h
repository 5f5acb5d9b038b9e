// CImagesPage: the images category, the cache folder of downloaded map images with the space of
// its volume, the pixel sizes of thumbnails and downloaded icons, the button that clears the
// cached maps and the switch of the map cache's option bit; stored as one change when it closes.
#pragma once

#include <optional>
#include <string>

#include "nvtexts/TextNames.h"
#include "settings/pages/categories/CategoryPage.h"

class CImagesPage : public CCategoryPage {
 public:
  int GetTabCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return 13; }
  int GetTabTitleId(int) override { return kTextTabImages; }
  int GetControlSlotCount() override { return 14; }
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // A label without text of its own (the space values); the height it used.
  int AddValueLabel(HWND host, int slot, int x, int y, int width);
  void ShowStorage();
  void BrowseCacheFolder();
  void AskClearMaps();

  int m_ThumbnailSize = 0;
  int m_IconSize = 0;
  // The cache folder picked, stored when the page closes.
  std::optional<std::u16string> m_PickedFolder;
};

// A volume's size in megabytes as the page shows it: above 1024 in gigabytes ("%1.1lfGb"),
// else in megabytes ("%1.1lfMb").
[[nodiscard]] std::u16string FormatVolumeSize(double megabytes);
