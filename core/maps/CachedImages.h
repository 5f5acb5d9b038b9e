// Clearing the image cache ("/clear", "/clearmap"): the map, radar and satellite image files
// of the cache folder and what each map remembers of its last download (ImageCRC,
// AnimateCurrent, LastDownloadSize), so that the next download fetches and processes every
// image anew.
#pragma once

#include "platform/base/types.h"

// A map index at or above this means all maps of the location.
#define NV_CACHED_IMAGES_ALL_MAPS 99

// Deletes the images of a location (null or empty code: of every location) for one map index
// or all of them. Only files named after that location and map go: another location whose
// code begins the same, and maps 10n..10n+9 beside map n, keep theirs. Without a code the
// remembered values of every map are forgotten, and the files only for all maps.
void DeleteCachedImages(LPCWSTR locationCode, int mapIndex);

// Deletes the BMP and JPG files of the cache folder that match the search pattern and that the
// filter accepts (null: all of them). Folders are left alone.
void DeleteImageFiles(LPCWSTR pattern, bool (*accept)(LPCWSTR name, LPCWSTR code, int map),
                      LPCWSTR code, int map);

// Whether a cache file name belongs to the location's map (map < 0: to any of its maps or to
// its overall thumbnail): "<code>-<n>[-<frame>].ext", "<code>-icon<n>.ext",
// "<code>-thumb<n>[-<frame>].ext" and "<code>-thumb.ext".
[[nodiscard]] bool IsCachedImageOf(LPCWSTR name, LPCWSTR code, int map);
