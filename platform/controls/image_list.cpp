// The image list calls over one ImageListStore per handle. Handles are checked against the live
// lists, so a destroyed or made-up handle fails instead of touching freed memory.
#include "platform/controls/image_list.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/controls/icon_store.h"
#include "platform/controls/image_list_store.h"

namespace {

using nvctl::ArgbImage;
using nvctl::ImageListStore;

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::map<HIMAGELIST, std::unique_ptr<ImageListStore>>& Lists() {
  static std::map<HIMAGELIST, std::unique_ptr<ImageListStore>> lists;
  return lists;
}

// The list of a handle while the lock is held; null (ERROR_INVALID_HANDLE) for none.
ImageListStore* Find(HIMAGELIST himl) {
  auto found = Lists().find(himl);
  if (found != Lists().end()) return found->second.get();
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

uint32_t ArgbOf(COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

uint32_t Mix(uint32_t s, uint32_t with, unsigned weight) {  // weight of `with` in 1/4
  uint32_t out = s & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t a = (s >> shift) & 0xFF, b = (with >> shift) & 0xFF;
    out |= ((a * (4 - weight) + b * weight) / 4) << shift;
  }
  return out;
}

// The pixels image i is drawn with for a style: blended towards the highlight for the selected
// and focused looks; masked pixels filled with the background when one is given.
ArgbImage Styled(const ArgbImage& image, UINT style, COLORREF background, COLORREF blend) {
  ArgbImage out = image;
  const unsigned weight = (style & ILD_BLEND50) ? 2 : (style & ILD_BLEND25) ? 1 : 0;
  const uint32_t blendPx = ArgbOf(blend == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : blend);
  const bool fill = !(style & ILD_TRANSPARENT) && background != CLR_NONE && background != CLR_DEFAULT;
  for (uint32_t& p : out.px) {
    const bool clear = (p >> 24) == 0;
    if (style & ILD_MASK) {
      p = clear ? 0xFFFFFFFFu : 0xFF000000u;
      continue;
    }
    if (clear) {
      if (fill) p = ArgbOf(background);
      continue;
    }
    if (weight) p = Mix(p, blendPx, weight);
  }
  return out;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  if (cx <= 0 || cy <= 0 || cInitial < 0 || cGrow < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto store = std::make_unique<ImageListStore>(cx, cy, flags, cInitial);
  std::lock_guard<std::mutex> g(Lock());
  auto handle = reinterpret_cast<HIMAGELIST>(store.get());
  Lists()[handle] = std::move(store);
  return handle;
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
  std::lock_guard<std::mutex> g(Lock());
  if (!Find(himl)) return FALSE;
  Lists().erase(himl);
  return TRUE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
  ArgbImage strip, mask;
  if (!nvctl::ReadBitmap(hbmImage, &strip)) return -1;
  std::vector<bool> clear;
  if (hbmMask && nvctl::ReadBitmap(hbmMask, &mask) && mask.width == strip.width && mask.height == strip.height) {
    clear.resize(mask.px.size());
    for (size_t i = 0; i < mask.px.size(); ++i) clear[i] = (mask.px[i] & 0xFFFFFFu) != 0;
  }
  std::lock_guard<std::mutex> g(Lock());
  ImageListStore* list = Find(himl);
  return list ? list->AddStrip(strip, clear) : -1;
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
  ArgbImage strip;
  if (!nvctl::ReadBitmap(hbmImage, &strip)) return -1;
  std::vector<bool> clear(strip.px.size());
  const uint32_t key = ArgbOf(crMask);
  for (size_t i = 0; i < strip.px.size(); ++i) clear[i] = crMask != CLR_NONE && strip.px[i] == key;
  std::lock_guard<std::mutex> g(Lock());
  ImageListStore* list = Find(himl);
  return list ? list->AddStrip(strip, clear) : -1;
}

int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
  ArgbImage image;
  if (!nvctl::IconPixels(hicon, &image)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  std::lock_guard<std::mutex> g(Lock());
  ImageListStore* list = Find(himl);
  return list ? list->Replace(i, image) : -1;
}

HIMAGELIST ImageList_LoadImageW(HINSTANCE hi, LPCWSTR lpbmp, int cx, int cGrow, COLORREF crMask,
                                UINT uType, UINT uFlags) {
  if (uType != IMAGE_BITMAP || cx <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP bitmap = (HBITMAP)LoadImageW(hi, lpbmp, IMAGE_BITMAP, 0, 0, uFlags & LR_LOADFROMFILE);
  if (!bitmap) return nullptr;
  BITMAP info{};
  HIMAGELIST made = nullptr;
  if (GetObjectW(bitmap, sizeof info, &info) && info.bmWidth >= cx) {
    const bool masked = crMask != CLR_NONE;
    made = ImageList_Create(cx, info.bmHeight, masked ? (ILC_MASK | ILC_COLOR32) : ILC_COLOR32,
                            info.bmWidth / cx, cGrow);
    if (made && (masked ? ImageList_AddMasked(made, bitmap, crMask) : ImageList_Add(made, bitmap, nullptr)) < 0) {
      ImageList_Destroy(made);
      made = nullptr;
    }
  }
  DeleteObject(bitmap);
  return made;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i) {
  std::lock_guard<std::mutex> g(Lock());
  ImageListStore* list = Find(himl);
  return list && list->Remove(i);
}

int ImageList_GetImageCount(HIMAGELIST himl) {
  std::lock_guard<std::mutex> g(Lock());
  ImageListStore* list = Find(himl);
  return list ? list->Count() : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  std::lock_guard<std::mutex> g(Lock());
  ImageListStore* list = Find(himl);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->Width();
  *cy = list->Height();
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) {
  std::lock_guard<std::mutex> g(Lock());
  ImageListStore* list = Find(himl);
  if (!list) return CLR_NONE;
  const COLORREF old = list->background;
  list->background = clrBk;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl) {
  std::lock_guard<std::mutex> g(Lock());
  ImageListStore* list = Find(himl);
  return list ? list->background : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) {
  return ImageList_DrawEx(himl, i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle);
}

BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy,
                      COLORREF rgbBk, COLORREF rgbFg, UINT fStyle) {
  ArgbImage image;
  {
    std::lock_guard<std::mutex> g(Lock());
    ImageListStore* list = Find(himl);
    const ArgbImage* found = list ? list->Image(i) : nullptr;
    if (!found) return FALSE;
    image = Styled(*found, fStyle, rgbBk == CLR_DEFAULT ? list->background : rgbBk, rgbFg);
  }
  if (dx > 0 && dx < image.width) {
    ArgbImage cut;
    cut.width = dx;
    cut.height = image.height;
    for (int row = 0; row < image.height; ++row)
      cut.px.insert(cut.px.end(), image.px.begin() + row * image.width, image.px.begin() + row * image.width + dx);
    image = std::move(cut);
  }
  if (dy > 0 && dy < image.height) {
    image.height = dy;
    image.px.resize((size_t)image.width * (size_t)dy);
  }
  return nvctl::DrawArgbImage(hdcDst, x, y, image) ? TRUE : FALSE;
}

HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT) {
  std::lock_guard<std::mutex> g(Lock());
  ImageListStore* list = Find(himl);
  const ArgbImage* found = list ? list->Image(i) : nullptr;
  return found ? nvctl::NewIcon(*found) : nullptr;
}
