// What becomes of a downloaded map picture: decoded (trying the address's format, then GIF,
// JPEG, PNG and BMP), saved as the map's JPEG cache file or, for a GIF of several frames, as
// one file per frame; and the cropped icon and the square thumbnail the console, the Today item
// and the map views show.
#pragma once

#include "platform/base/types.h"

class CMapImage;
class CxImage;

// Decodes the bytes into the map's image and saves it (every frame of an animated GIF). False
// when the bytes are no picture the library reads, or when the picture or any frame of it was
// not saved (a full storage).
bool DecodeCompressProcessAndSaveDownloadedImage(CMapImage* map, const BYTE* bytes, int length,
                                                 LPCWSTR folder);
// Saves the image (copied into the map's main image when it is another) to the map's next cache
// file, scaled to ResizeWidth when the map asks for it. The map is done afterwards.
bool SaveDownloadedImage(CMapImage* map, CxImage* image, LPCWSTR folder);
// The icon cut around the crop centre at the cropped zoom, saved as BMP; only for a map that
// shows one and has a picture.
bool MakeIconImage(CMapImage* map, LPCWSTR folder);
// The main image scaled to ThumbnailSize x ThumbnailSize, saved as BMP for the current frame.
bool MakeThumbnailImage(CMapImage* map, LPCWSTR folder);
// The JPEG quality for a picture of that many bytes: large pictures are kept smaller.
[[nodiscard]] int JpegQualityForSize(DWORD bytes);
// The crop settings, icon and thumbnail of a map whose main image was just decoded or loaded;
// both images are emptied afterwards.
void MakeIconAndThumbnail(CMapImage* map, LPCWSTR folder);
