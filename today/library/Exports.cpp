// The item library's two entry points, exported by ordinal only (nimbova.map), and its load
// and unload entry point, which does no work of the item's own.
#include "platform/dll/dll_entry.h"
#include "platform/resource/resource.h"
#include "today/item/TodayItem.h"
#include "today/list/TodayLocationList.h"

extern "C" HWND NvOrdinal240(TODAYLISTITEM* item, HWND parent);
extern "C" BOOL NvOrdinal241(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

extern "C" HWND NvOrdinal240(TODAYLISTITEM* item, HWND parent) { return InitializeCustomItem(item, parent); }

extern "C" BOOL NvOrdinal241(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CustomItemOptionsDlgProc(dialog, msg, wParam, lParam);
}

BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) today::FreeLocationGlobals();
  return TRUE;
}
