#include "settings/pages/categories/IconsPage.h"

#include <string>
#include <vector>

#include "core/base/LogSink.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/IconSetRegistry.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"

namespace {

constexpr int kSizes = 4;
constexpr int kLabelIds[kSizes] = {kTextIconSizeSmall, kTextIconSizeNormal, kTextIconSizeLarge, kTextIconSizeLargest};
constexpr int kSearchButton = 8;
constexpr int kMaxSets = 64;

int ListOf(int size) { return size * 2 + 1; }

// Whether the set registered under the name is the one the size uses now: its folder and size.
bool IsSetInUse(int size, const std::u16string& name) {
  const CIconSet* set = CNimbovaOptionsIcons::GetIconSet(size);
  if (!set || !set->IsLocated() || !set->GetFolder()) return false;
  CIconSet registered;
  SharedString folder;
  int pixels = 1;  // as a set without a registered size is located
  if (!registered.ReadRegistry(name.c_str(), &folder, &pixels) || folder.IsEmpty()) return false;
  return _wcsicmp(folder.GetText(), set->GetFolder()) == 0 && pixels == set->GetSize();
}

// The name a size's list shows: the stored choice; without one, the set the options found for
// the size when they were loaded (the one in use).
std::u16string ShownSetName(int size, const std::vector<std::u16string>& names) {
  LPCWSTR selected = NimbovaOptionsIcons().GetSelectedName(size);
  if (selected && *selected) return selected;
  for (const std::u16string& name : names)
    if (IsSetInUse(size, name)) return name;
  return u"";
}

}  // namespace

CIconsPage::CIconsPage() { (void)NimbovaOptionsIcons().Load(nullptr); }

CIconsPage::~CIconsPage() {
  for (int size = 0; size < kSizes; ++size) ClearCombo(ListOf(size));
}

void CIconsPage::CreateTabControls(HWND host) {
  const int width = GetPageWidth() - ScaleX(30);
  int y = ScaleY(4);
  for (int size = 0; size < kSizes; ++size) {
    if (size > 0) y += ScaleY(4);
    y += AddRowLabel(host, size * 2, kLabelIds[size], y, 0, true);
    y += AddCombo(host, ListOf(size), nullptr, 0, 0, width, y, false);
  }
  y += ScaleY(20);
  (void)AddButton(host, kSearchButton, kTextSearchInstallIconSets, ScaleX(10), y, width, ScaleY(18));
  FillIconLists();
}

void CIconsPage::FillIconLists() {
  for (int size = 0; size < kSizes; ++size) ClearCombo(ListOf(size));
  m_ItemCount = 0;
  std::vector<std::u16string> names;
  (void)FindAllIconsFromRegistry(&names, kMaxSets);
  std::u16string shown[kSizes];
  for (int size = 0; size < kSizes; ++size) shown[size] = ShownSetName(size, names);
  for (const std::u16string& name : names) {
    for (int size = 0; size < kSizes; ++size) {
      const int item = AddComboItem(ListOf(size), name.c_str(), nullptr);
      // The exact name only: a set named in another letter case is another set.
      if (!shown[size].empty() && name == shown[size]) {
        SetComboSel(ListOf(size), item);
        m_Shown[size] = item;
      }
    }
    ++m_ItemCount;
  }
}

bool CIconsPage::Apply() {
  (void)StoreAsOneChange([this] {
    for (int size = 0; size < kSizes; ++size) {
      const int position = GetComboSel(ListOf(size));
      if (position < 0 || position == m_Shown[size]) continue;
      NimbovaOptionsIcons().SetSelectedIcons(size, GetComboSelText(ListOf(size)));
      m_Shown[size] = position;
    }
  });
  return true;
}

bool CIconsPage::OnCommand(HWND, UINT, WPARAM, LPARAM lParam) {
  if (SlotOfCommand(lParam) != kSearchButton) return false;
  (void)ProcessCommand();
  return true;
}

bool CIconsPage::ProcessCommand() {
  const std::u16string word = UpdaterSwitchWord(UpdaterSwitch::kInstallIcons);
  // A folder is one quoted argument, so that one with blanks reaches the search whole.
  std::u16string arguments;
  if (!Text(kTextSearchDeviceQuestion).empty() && Ask(kTextSearchDeviceQuestion, u"", 0, MB_YESNO) == IDYES) {
    arguments = word + u" \\";
    if (!Text(kTextSearchAllFoldersQuestion).empty() && Ask(kTextSearchAllFoldersQuestion, u"", 0, MB_YESNO) != IDYES)
      arguments = word + u" \"" + DataPaths().m_InstallPath.GetText() + u"\"";
  } else {
    std::u16string folder;
    if (!PickFolder(&folder)) return false;
    arguments = word + u" \"" + folder + u"\"";
  }
  LogMessage(u"ProcessCommand - FindAndInstallIcons");
  (void)StartUpdater(arguments);
  (void)MessageBoxW(GetWindow(), Text(kTextIconSearchRunning, u"Searching and installing all available icons on your device").c_str(),
                    u"Nimbova", MB_OK);
  return true;
}
