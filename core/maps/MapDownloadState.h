// What the updater remembers of a map's downloads between runs, under the map's key: the
// checksum of the last processed download (an unchanged image is not processed again), its
// size (the time-out of the next one), and the newest saved animation frame; and the file time
// of the cached image (the download asks the server only for something newer).
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CMapImage;

// The file the next save goes to: for an animated map the frame after AnimateCurrent (wrapping
// to 0 at AnimateTotalImages), stored as the new AnimateCurrent; else the plain name.
void GetNextImageFileName(CMapImage* map, SharedString& out, LPCWSTR folder);
// The cached image's last-write time into the map's image time; a missing file empties it
// (false).
bool ReadImageFileTime(CMapImage* map, LPCWSTR folder, int frame);
// True when the data's CRC-32 equals the stored non-zero ImageCRC (unchanged); otherwise the new
// checksum is stored and false.
[[nodiscard]] bool CheckAndStoreImageCRC(CMapImage* map, LPCWSTR data, DWORD length);
void ForgetImageCRC(CMapImage* map);
// LastDownloadSize from and to the map's downloaded length; 0 when missing.
void StoreLastDownloadSize(CMapImage* map);
[[nodiscard]] DWORD GetLastDownloadSize(const CMapImage* map);
// Stores AnimateCurrent (0 for the reset).
void StoreAnimateCurrent(CMapImage* map, int frame);
void ResetAnimateCurrent(CMapImage* map);
