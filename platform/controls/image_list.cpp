// The image list calls over one object per list; bodies follow with the list's storage.
#include "platform/controls/image_list.h"

// Answers the image list and icon calls with fixed results, without reading an argument or keeping
// state. Calls that give a handle return null, those that give an index return -1, the count is 0,
// the colour calls return CLR_NONE and the rest return FALSE. ImageList_GetIconSize leaves cx and
// cy unwritten, so a caller has to check its result before using them.
HIMAGELIST ImageList_Create(int, int, UINT, int, int) { return nullptr; }
BOOL ImageList_Destroy(HIMAGELIST) { return FALSE; }
int ImageList_Add(HIMAGELIST, HBITMAP, HBITMAP) { return -1; }
int ImageList_AddMasked(HIMAGELIST, HBITMAP, COLORREF) { return -1; }
int ImageList_ReplaceIcon(HIMAGELIST, int, HICON) { return -1; }
HIMAGELIST ImageList_LoadImageW(HINSTANCE, LPCWSTR, int, int, COLORREF, UINT, UINT) {
  return nullptr;
}
BOOL ImageList_Remove(HIMAGELIST, int) { return FALSE; }
int ImageList_GetImageCount(HIMAGELIST) { return 0; }
BOOL ImageList_GetIconSize(HIMAGELIST, int*, int*) { return FALSE; }
COLORREF ImageList_SetBkColor(HIMAGELIST, COLORREF) { return CLR_NONE; }
COLORREF ImageList_GetBkColor(HIMAGELIST) { return CLR_NONE; }
BOOL ImageList_Draw(HIMAGELIST, int, HDC, int, int, UINT) { return FALSE; }
BOOL ImageList_DrawEx(HIMAGELIST, int, HDC, int, int, int, int, COLORREF, COLORREF, UINT) {
  return FALSE;
}
HICON ImageList_GetIcon(HIMAGELIST, int, UINT) { return nullptr; }
HICON CreateIconIndirect(PICONINFO) { return nullptr; }
BOOL GetIconInfo(HICON, PICONINFO) { return FALSE; }
BOOL DestroyIcon(HICON) { return FALSE; }
