// Menus from resource libraries: the menu bars of the language libraries are stored as menu
// items, and the shell's menu bar and the programs build their menus from them.
#include <string>
#include <vector>

#include "platform/menu/menu.h"
#include "platform/resource/bundle_format.h"
#include "platform/resource/resource.h"

namespace {

bool AddItems(HMENU menu, const std::vector<nvres::MenuNode>& items) {
  for (const nvres::MenuNode& n : items) {
    BOOL ok = FALSE;
    if (n.kind == nvres::MenuNode::kSeparator) {
      ok = AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else if (n.kind == nvres::MenuNode::kPopup) {
      HMENU sub = CreatePopupMenu();
      if (!sub) return false;
      if (!AddItems(sub, n.children) ||
          !AppendMenuW(menu, MF_POPUP | MF_STRING, (UINT_PTR)sub, n.text.c_str())) {
        DestroyMenu(sub);
        return false;
      }
      ok = TRUE;
    } else {
      ok = AppendMenuW(menu, MF_STRING, n.id, n.text.c_str());
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) {
  HRSRC found = FindResourceW(hInstance, lpMenuName, RT_MENU);
  if (!found) return nullptr;
  HGLOBAL bytes = LoadResource(hInstance, found);
  DWORD size = SizeofResource(hInstance, found);
  std::vector<nvres::MenuNode> top;
  std::string why;
  // The bundle was checked when it loaded; a failure here is a defect of the loader.
  if (!bytes || !nvres::DecodeMenu(static_cast<const uint8_t*>(LockResource(bytes)), size, &top, &why)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  HMENU menu = CreateMenu();
  if (menu && !AddItems(menu, top)) {
    DestroyMenu(menu);
    return nullptr;
  }
  return menu;
}
