// The download of one map, radar or satellite image source: the address with its date macros
// expanded, asked for only when newer than the cached picture, refused when it is a web page or
// unchanged, decoded and saved with its icon and thumbnail, and handed to every other map of the
// enabled locations that names the very same picture, so that it is fetched once per run.
#pragma once

#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

class CMapImage;

// The whole download of the map; true when the image was saved or is unchanged and no abort is
// pending. A static map whose cached file exists is not fetched again unless forced. The page
// ends by its own time-out and by its run's deadline.
bool UpdateMapImage(CMapImage* map, const SYSTEMTIME& localTime, bool force,
                    const Deadline& runDeadline);

// The fetch and processing; *unchanged is set when the server had nothing newer or the picture
// is the one processed last time (the result is then true).
bool DownloadImage(CMapImage* map, const SYSTEMTIME& localTime, BYTE* unchanged, bool force,
                   const Deadline& runDeadline);

// Whether the bytes are a page of markup (HTML, XML) rather than a picture: the picture
// signatures (GIF, JPEG, PNG, BMP) are tested first, then whether the data opens with a tag.
[[nodiscard]] bool IsMarkupNotImage(const BYTE* bytes, size_t length);

// The zoom of an older satellite tile address of the tile service, or -1 when the address is
// none of those forms.
[[nodiscard]] int ZoomOfOldTileURL(LPCWSTR address);
