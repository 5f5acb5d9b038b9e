#include "settings/pages/categories/ImagesPage.h"

#include <algorithm>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/settings/BaseOptions.h"
#include "core/text/SharedString.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/controls.h"
#include "platform/draw/screen.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/window/msgbox.h"

namespace {

enum {
  kPickButton = 1,
  kFolderEdit = 2,
  kThumbnailEdit = 4,
  kIconEdit = 6,
  kFreeValue = 8,
  kTotalValue = 10,
  kClearButton = 11,
  kCacheCheck = 12,
};

// The map cache's bit of the options word: set means off.
constexpr DWORD kCacheBit = 0x1;
// How long the wait cursor stays after the updater was asked to clear the maps.
constexpr DWORD kClearWaitMs = 2000;

std::u16string Number(int value) {
  SharedString text;
  text.Format(u"%d", value);
  return text.GetText();
}

double Megabytes(const ULARGE_INTEGER& bytes) {
  return ((double)bytes.u.HighPart * 4294967296.0 + (double)bytes.u.LowPart) / 1048576.0;
}

}  // namespace

std::u16string FormatVolumeSize(double megabytes) {
  SharedString text;
  if (megabytes > 1024.0) text.Format(u"%1.1lfGb", megabytes / 1024.0);
  else text.Format(u"%1.1lfMb", megabytes);
  return text.GetText();
}

void CImagesPage::CreateTabControls(HWND host) {
  const int width = GetPageWidth();
  int y = ScaleY(4);
  (void)AddButton(host, kPickButton, kTextChoose, width - ScaleX(20 + 60), y, ScaleX(60), ScaleY(18));
  y += AddLabel(host, 0, kTextCacheFolder, ScaleX(5), y + ScaleY(3), width - ScaleX(20 + 5 + 65), ScaleY(16), 0, true);
  y += AddEdit(host, kFolderEdit, DataPaths().m_CachePath.GetText(), ScaleX(5), y, width - ScaleX(25), ScaleY(18), 0);
  m_ThumbnailSize = BaseOptions().m_ThumbnailSize;
  m_IconSize = BaseOptions().m_DownloadedIconSize;
  y += AddEditRow(host, 3, kThumbnailEdit, kTextThumbnailSizePixels, Number(m_ThumbnailSize).c_str(), y, 1);
  y += AddEditRow(host, 5, kIconEdit, kTextDownloadedIconSize, Number(m_IconSize).c_str(), y, 1);
  // The values are wider than a unit: a volume's size reads "1024.0Mb".
  const int valueWidth = ScaleX(60);
  (void)AddLabel(host, 7, kTextFreeSpace, ScaleX(5), y + ScaleY(3), width - ScaleX(30) - valueWidth, ScaleY(16), SS_RIGHT, false);
  y += AddValueLabel(host, kFreeValue, width - ScaleX(20) - valueWidth, y, valueWidth);
  (void)AddLabel(host, 9, kTextTotalSize, ScaleX(5), y + ScaleY(3), width - ScaleX(30) - valueWidth, ScaleY(16), SS_RIGHT, false);
  y += AddValueLabel(host, kTotalValue, width - ScaleX(20) - valueWidth, y, valueWidth);
  y += ScaleY(4);
  y += AddButton(host, kClearButton, kTextClearCachedMaps, ScaleX(5), y, width - ScaleX(25), ScaleY(18));
  y += ScaleY(4);
  y += AddCheckRow(host, kCacheCheck, kTextKeepMapImagesCache, (BaseOptions().m_Options & kCacheBit) == 0, y, 0, true);
  (void)AddRowLabel(host, 13, kTextKeepInCacheExplained, y);
  ShowStorage();
}

int CImagesPage::AddValueLabel(HWND host, int slot, int x, int y, int width) {
  HWND label = CreateWindowExW(0, u"static", u"", WS_CHILD | WS_VISIBLE, x, y + ScaleY(3), width, ScaleY(16), host,
                               nullptr, nullptr, nullptr);
  if (label) (void)SetControl(slot, label);
  return ScaleY(16) + ScaleX(2);
}

void CImagesPage::ShowStorage() {
  ULARGE_INTEGER available{}, total{}, free{};
  // The folder picked shows its volume, though it is stored only when the page closes.
  LPCWSTR folder = m_PickedFolder ? m_PickedFolder->c_str() : DataPaths().m_CachePath.GetText();
  if (!GetDiskFreeSpaceExW(folder, &available, &total, &free)) return;
  SetControlText(kFreeValue, FormatVolumeSize(Megabytes(free)).c_str());
  SetControlText(kTotalValue, FormatVolumeSize(Megabytes(total)).c_str());
}

void CImagesPage::BrowseCacheFolder() {
  std::u16string folder;
  if (PickFolder(&folder)) {
    SetControlText(kFolderEdit, folder.c_str());
    m_PickedFolder = folder;
  }
  ShowStorage();
}

void CImagesPage::AskClearMaps() {
  if (Ask(kTextDeleteMapsQuestion, u"", kTextClearCachedMaps, MB_OKCANCEL) == IDOK) {
    (void)StartUpdater(UpdaterSwitch::kClearMap, UpdaterArguments::kAllLocationsMaps);
    // The space is shown again once the updater has had time to delete most of the pictures.
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    Sleep(kClearWaitMs);
    SetCursor(old);
  }
  ShowStorage();
}

bool CImagesPage::OnCommand(HWND, UINT, WPARAM, LPARAM lParam) {
  switch (SlotOfCommand(lParam)) {
    case kPickButton:
      BrowseCacheFolder();
      return true;
    case kClearButton:
      AskClearMaps();
      return true;
    case kCacheCheck:
      // Stored when the page closes.
      return true;
    default:
      return false;
  }
}

bool CImagesPage::Apply() {
  // The page stores only what the options read back: a size outside their range is brought
  // into it, and the person is told the range.
  const auto read = [this](int slot, int* size) {
    return ReadEditInt(slot, size, CBaseOptions::kMinImageSize, CBaseOptions::kMaxImageSize);
  };
  const EditNumber thumbnailRead = read(kThumbnailEdit, &m_ThumbnailSize);
  const EditNumber iconRead = read(kIconEdit, &m_IconSize);
  const bool thumbnail = thumbnailRead != EditNumber::kUnchanged;
  const bool icon = iconRead != EditNumber::kUnchanged;
  if (thumbnailRead == EditNumber::kOutside || iconRead == EditNumber::kOutside)
    (void)Ask(kTextImageSizeRange, u"Image sizes are 16 to 512 pixels.", kTextCategoryImages, MB_OK);
  (void)StoreAsOneChange([this, thumbnail, icon] {
    if (m_PickedFolder) StoreFolder(true, m_PickedFolder->c_str());
    if (thumbnail) BaseOptions().SetThumbnailSize(m_ThumbnailSize);
    if (icon) BaseOptions().SetDownloadedIconSize(m_IconSize);
    // The box is ticked while the bit is clear.
    const bool noCache = !GetCheck(kCacheCheck);
    if (noCache != ((BaseOptions().m_Options & kCacheBit) != 0))
      BaseOptions().StoreOptionBits(kCacheBit, noCache);
  });
  m_PickedFolder.reset();
  if (thumbnail || icon) (void)StartUpdater(UpdaterSwitch::kRebuildImageIcons);
  return true;
}
