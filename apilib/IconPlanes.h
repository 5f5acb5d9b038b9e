// The weather library hands icons out as four separate byte planes (red, green, blue, alpha)
// that the caller owns, so that a program of any kind can draw them without the suite's image
// code. These functions turn an icon set's picture into such planes.
#pragma once

#include "platform/base/types.h"

class CAlphaImage;
class CIconSet;

// The four planes a call hands out.
struct IconPlanes {
  BYTE** red;
  BYTE** green;
  BYTE** blue;
  BYTE** alpha;
};

// Copies the image into four new planes. Each plane is as wide and as high as the larger of the
// requested and the image's size in that dimension, cleared to transparent black, with the image
// centred in it (never scaled); *size becomes the planes' size. False, with every plane pointer
// null, for a missing pointer or plane, an empty or oversized area, or when memory is short.
[[nodiscard]] bool CopyIconToPlanes(const CAlphaImage& image, const IconPlanes& planes, SIZE* size);

// The picture of the resource number from the set's library, else the picture file, as planes.
[[nodiscard]] bool MakeIconPlanes(CIconSet* set, UINT resource, LPCWSTR file,
                                  const IconPlanes& planes, SIZE* size);
