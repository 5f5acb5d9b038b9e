// The cache holds JPEG files of a bounded quality and optional width, so that a large radar
// picture neither fills a small device's storage nor takes long to draw; the icon and the
// thumbnail are made once here rather than by every program that shows them.
#include "fetch/maps/MapImageProcessing.h"

#include "core/base/ProgramEnvironment.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/log/DebugLog.h"
#include "core/settings/BaseOptions.h"
#include "core/text/SharedString.h"
#include "platform/files/files.h"
#include "platform/nvimg/cx_image.h"
#include "platform/text/wtext.h"
#include "core/maps/MapDownloadState.h"
#include "fetch/notify/ShellNotifications.h"

namespace {

const double kMegabyte = 1048576.0;

SharedString Widen(const char* text) {
  SharedString wide;
  for (const char* p = text ? text : ""; *p; ++p) {
    const WCHAR c[2] = {(WCHAR)(unsigned char)*p, 0};
    wide.Append(c);
  }
  return wide;
}

// After a failed save: the log says how much room is left, and a full card warns the user.
void CheckFreeSpace(LPCWSTR folder) {
  ULARGE_INTEGER freeForUser = {}, total = {}, totalFree = {};
  if (!GetDiskFreeSpaceExW(folder, &freeForUser, &total, &totalFree)) {
    LogMessage(u"Unable to check available space for \"%s\" - is card missing?", folder);
    return;
  }
  const double freeMb = (double)freeForUser.QuadPart / kMegabyte;
  if (freeMb < 1.0) {
    ShowLowStorageWarning(&GetUpdaterNotificationEvents());
    LogMessage(u"Path \"%s\" has only %lfMB out of %lfMB available (total free is %lfMB)", folder,
               freeMb, (double)total.QuadPart / kMegabyte, (double)totalFree.QuadPart / kMegabyte);
  }
}

LPCWSTR CacheFolderOf(LPCWSTR folder) {
  return folder ? folder : DataPaths().m_CachePath.GetText();
}

bool DecodeAny(CxImage* image, const BYTE* bytes, int length, DWORD addressType) {
  const DWORD types[] = {addressType, CXIMAGE_FORMAT_GIF, CXIMAGE_FORMAT_JPG, CXIMAGE_FORMAT_PNG,
                         CXIMAGE_FORMAT_BMP};
  for (DWORD type : types) {
    if (type == CXIMAGE_FORMAT_UNKNOWN) continue;
    image->SetFrame(0);
    if (image->Decode(bytes, (DWORD)length, type)) return true;
  }
  return false;
}

bool SaveFrames(CMapImage* map, const BYTE* bytes, int length, LPCWSTR folder, long frames) {
  // Stored under the map's address: a map deleted during the download moved the later ones up,
  // and none of them may take this one's animation.
  const CMapValues before = CMapValues::Of(*map);
  map->m_Animate = true;
  map->m_AnimateTotalImages = (int)frames;
  (void)StoreMapChanges(*map, before, u"SaveFrames");
  StoreAnimateCurrent(map, 0);
  const int quality = JpegQualityForSize(map->m_Image->GetSize());
  // A frame missing from the loop (not decoded, or not saved: a full storage) leaves the map not
  // kept, so that the run tells it as failed rather than stored.
  bool all = true;
  // Each frame is decoded into the map's own image, which the icon and thumbnail are made from
  // afterwards: a frame decoded beside it and copied in would hold a large picture twice.
  CxImage& image = *map->m_Image;
  for (long frame = 0; frame < frames; ++frame) {
    image.SetFrame(frame);
    if (!image.Decode(bytes, (DWORD)length, CXIMAGE_FORMAT_GIF)) {
      LogMessage(u"DecodeCompressProcessAndSaveDownloadedImage - frame %ld not decoded", frame);
      all = false;
      continue;
    }
    (void)image.IncreaseBpp(24);
    image.SetJpegQuality((BYTE)quality);
    all = SaveDownloadedImage(map, &image, folder) && all;
  }
  return all;
}

}  // namespace

int JpegQualityForSize(DWORD bytes) {
  if (bytes > 10000000) return 60;
  if (bytes > 1000000) return 70;
  if (bytes > 500000) return 80;
  if (bytes <= 100000) return 100;
  return 90;
}

bool DecodeCompressProcessAndSaveDownloadedImage(CMapImage* map, const BYTE* bytes, int length,
                                                 LPCWSTR folder) {
  if (!map || !map->m_Image || !bytes || length <= 0) return false;
  LogMessage(u"DecodeCompressProcessAndSaveDownloadedImage....");
  CxImage& image = *map->m_Image;
  if (!DecodeAny(&image, bytes, length, CxImage::DecodeImageFormatType(map->m_URL.GetText())))
    return false;
  if (image.GetType() == CXIMAGE_FORMAT_GIF && image.GetNumFrames() >= 2)
    return SaveFrames(map, bytes, length, folder, image.GetNumFrames());
  image.SetJpegQuality((BYTE)JpegQualityForSize(image.GetSize()));
  if (image.GetPaletteSize() > 0 && !image.IsGrayScale()) (void)image.IncreaseBpp(24);
  return SaveDownloadedImage(map, &image, folder);
}

bool SaveDownloadedImage(CMapImage* map, CxImage* image, LPCWSTR folder) {
  if (!map || !map->m_Image || !image) return false;
  CxImage& main = *map->m_Image;
  if (image != &main) {
    const BYTE quality = image->GetJpegQuality();
    if (!main.Copy(*image)) return false;
    main.SetJpegQuality(quality);
  }
  SharedString name;
  GetNextImageFileName(map, name, folder);
  if (name.IsEmpty()) return false;
  LogMessage(u"SaveDownloadedImage - about to save");
  const long width = (long)main.GetWidth();
  if (map->GetEnableResize() && map->GetResizeWidth() > 10 && map->GetResizeWidth() < width)
    (void)main.Resample(map->GetResizeWidth(), map->GetResizeWidth() * (long)main.GetHeight() / width, 0);
  const bool saved = main.Save(name, CxImage::DecodeImageFormatType(name));
  if (saved) {
    LogMessage(u"DownloadImage - saved");
  } else {
    LogMessage(u"DownloadImage - save failed to \"%s\" - \"%s\"", name.GetText(),
               Widen(main.GetLastError()).GetText());
    CheckFreeSpace(CacheFolderOf(folder));
  }
  map->SetDone(true);
  return saved;
}

bool MakeIconImage(CMapImage* map, LPCWSTR folder) {
  if (!map || !map->m_Image || !map->m_IconImage || !map->m_Image->IsValid() ||
      !map->GetDisplayRadarImage())
    return false;
  const CxImage& main = *map->m_Image;
  const int iconWidth = map->GetIconWidth();
  const int iconHeight = map->GetIconHeight();
  const int width = (int)main.GetWidth();
  const int height = (int)main.GetHeight();
  int x = map->GetRadarCropCenterX();
  int y = map->GetRadarCropCenterY();
  if (x < iconWidth / 2) x = iconWidth / 2;
  if (x > width - iconWidth / 2) x = width - iconWidth / 2;
  if (y < iconHeight / 2) y = iconHeight / 2;
  if (y > height - iconHeight / 2) y = height - iconHeight / 2;

  // A zoom of 0 (or below) would divide by zero: it counts as no zoom.
  const int zoom = map->GetCroppedZoom() > 0 ? map->GetCroppedZoom() : 100;
  const double scale = zoom * 0.01;
  const long halfWidth = (long)(iconWidth / scale * 0.5);
  const long halfHeight = (long)(iconHeight / scale * 0.5);
  CxImage& icon = *map->m_IconImage;
  if (!map->m_Image->Crop(x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight, &icon))
    return false;
  if (zoom != 100) (void)icon.Resample(iconWidth, iconHeight, 0);

  SharedString name;
  map->GetImageFileName(name, folder, u"icon", u"bmp", 0);
  if (name.IsEmpty()) return false;
  if (!icon.Save(name, CXIMAGE_FORMAT_BMP)) {
    LogMessage(u"MakeIconImage - save failed to \"%s\" - \"%s\"", name.GetText(),
               Widen(icon.GetLastError()).GetText());
    CheckFreeSpace(CacheFolderOf(folder));
  }
  return true;
}

bool MakeThumbnailImage(CMapImage* map, LPCWSTR folder) {
  if (!map || !map->m_Image || !map->m_Image->IsValid()) return false;
  // Scaled straight from the picture: a copy of a large map first would hold it twice.
  CxImage thumbnail;
  const int size = BaseOptions().m_ThumbnailSize;
  if (!map->m_Image->Resample(size, size, 0, &thumbnail)) return false;
  SharedString name;
  map->GetThumbnailFileName(name, folder);
  if (name.IsEmpty()) return false;
  if (!thumbnail.Save(name, CXIMAGE_FORMAT_BMP)) {
    ShowLowStorageWarning(&GetUpdaterNotificationEvents());
    LogMessage(u"MakeThumbnailImage - save failed");
    return false;
  }
  return true;
}

void MakeIconAndThumbnail(CMapImage* map, LPCWSTR folder) {
  (void)map->LoadCropSettings();
  (void)MakeIconImage(map, folder);
  (void)MakeThumbnailImage(map, folder);
  map->m_Image->Destroy();
  map->m_IconImage->Destroy();
}
