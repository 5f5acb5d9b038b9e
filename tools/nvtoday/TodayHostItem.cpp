/*
 * Turns one list entry into a running home-screen item: Load loads the library, fills the record
 * and lets the library's initializer make the window, and the destructor undoes this in reverse.
 * The same record goes to the initializer and along with the later messages; its address stays
 * fixed because the item lives on the heap and cannot be copied.
 */
#include "tools/nvtoday/TodayHostItem.h"

#include <algorithm>

#include "platform/resource/resource.h"

namespace nvtoday {

namespace {

template <typename Entry>
Entry EntryPoint(HMODULE library, int ordinal) {
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddressW(library, MAKEINTRESOURCEW(ordinal))));
}

void CopyText(const std::u16string& from, WCHAR* to, size_t capacity) {
  // One place is kept for the terminator: with a capacity of 4, "Clock" is cut to "Clo".
  size_t n = std::min(from.size(), capacity - 1);
  std::copy_n(from.begin(), n, to);
  to[n] = 0;
}

}  // namespace

std::unique_ptr<CTodayHostItem> CTodayHostItem::Load(const TodayItemEntry& entry, HWND host) {
  HMODULE library = LoadLibraryW(entry.library.c_str());
  if (!library) return nullptr;
  auto initialize = EntryPoint<PFNCUSTOMINITIALIZE>(library, TODAY_ORDINAL_INITIALIZE);
  if (!initialize) {
    FreeLibrary(library);
    return nullptr;
  }
  std::unique_ptr<CTodayHostItem> item(new CTodayHostItem());
  TODAYLISTITEM& r = item->record_;
  CopyText(entry.name, r.szName, MAX_ITEMNAME);
  CopyText(entry.library, r.szDLLPath, MAX_PATH);
  r.tlit = tlitCustom;
  r.dwOrder = entry.order;
  r.fEnabled = entry.enabled ? TRUE : FALSE;
  r.hinstDLL = library;
  r.fOptions = EntryPoint<PFNCUSTOMOPTIONSDLGPROC>(library, TODAY_ORDINAL_OPTIONSDLGPROC) ? TRUE : FALSE;
  // The record is filled before this call, so the initializer finds the name, order, enabled flag
  // and library handle already set.
  r.hwndCustom = initialize(&r, host);
  if (!r.hwndCustom) return nullptr;  // the destructor unloads the library
  return item;
}

CTodayHostItem::~CTodayHostItem() {
  // The window goes before the library that made it; IsWindow skips one already destroyed together
  // with the host's window.
  if (record_.hwndCustom && IsWindow(record_.hwndCustom)) DestroyWindow(record_.hwndCustom);
  record_.hwndCustom = nullptr;
  if (record_.hinstDLL) FreeLibrary(record_.hinstDLL);
}

bool CTodayHostItem::QueryRefresh() {
  return SendMessageW(record_.hwndCustom, WM_TODAYCUSTOM_QUERYREFRESHCACHE, reinterpret_cast<WPARAM>(&record_), 0) !=
         0;
}

void CTodayHostItem::ClearCache() {
  SendMessageW(record_.hwndCustom, WM_TODAYCUSTOM_CLEARCACHE, reinterpret_cast<WPARAM>(&record_), 0);
}

}  // namespace nvtoday
