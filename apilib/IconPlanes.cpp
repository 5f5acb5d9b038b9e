/*
 * Turns an icon picture into four byte planes that the caller owns. MakeIconPlanes loads the
 * picture from the set's library, or failing that from a file, and passes it to CopyIconToPlanes,
 * which checks the pointers and the area, allocates the planes and centres the picture in them. A
 * failure on the way frees what was already allocated.
 */
#include "apilib/IconPlanes.h"

#include <cstring>
#include <new>

#include "core/drawing/AlphaImage.h"
#include "core/icons/IconSet.h"

namespace {

// Planes larger than the largest picture the suite reads are no icon (a negative requested size
// reads as a huge one).
const unsigned long long kMostPixels = (unsigned long long)CAlphaImage::kMaxTgaPixels;

// Safe on a half-filled set, because CopyIconToPlanes nulls all four targets before it allocates
// the first.
void FreePlanes(const IconPlanes& planes) {
  for (BYTE** plane : {planes.red, planes.green, planes.blue, planes.alpha}) {
    if (!plane) continue;
    delete[] * plane;
    *plane = nullptr;
  }
}

bool HasPointers(const IconPlanes& planes) {
  return planes.red && planes.green && planes.blue && planes.alpha;
}

}  // namespace

bool CopyIconToPlanes(const CAlphaImage& image, const IconPlanes& planes, SIZE* size) {
  if (!HasPointers(planes) || !size) return false;
  *planes.red = *planes.green = *planes.blue = *planes.alpha = nullptr;
  if (!image.m_Red || !image.m_Green || !image.m_Blue || !image.m_Alpha) return false;
  const unsigned imageWidth = (unsigned)image.m_Width;
  const unsigned imageHeight = (unsigned)image.m_Height;
  // A request of 64 for an image 48 wide gives planes 64 wide with left = 8; a request of 32 gives
  // 48 and left = 0.
  const unsigned width = (unsigned)size->cx > imageWidth ? (unsigned)size->cx : imageWidth;
  const unsigned height = (unsigned)size->cy > imageHeight ? (unsigned)size->cy : imageHeight;
  const unsigned long long area = (unsigned long long)width * height;
  if (area == 0 || area > kMostPixels) return false;
  const BYTE* sources[] = {image.m_Red, image.m_Green, image.m_Blue, image.m_Alpha};
  BYTE** targets[] = {planes.red, planes.green, planes.blue, planes.alpha};
  const unsigned left = (width - imageWidth) / 2;
  const unsigned top = (height - imageHeight) / 2;
  for (int i = 0; i < 4; ++i) {
    // The parentheses zero the plane, so the border around a smaller image stays transparent.
    BYTE* plane = new (std::nothrow) BYTE[area]();
    if (!plane) {
      FreePlanes(planes);
      return false;
    }
    *targets[i] = plane;
    for (unsigned row = 0; row < imageHeight; ++row) {
      memcpy(plane + (size_t)(top + row) * width + left, sources[i] + (size_t)row * imageWidth,
             imageWidth);
    }
  }
  // Written only on success, so MakeIconPlanes can try the file with the size first requested.
  size->cx = (LONG)width;
  size->cy = (LONG)height;
  return true;
}

bool MakeIconPlanes(CIconSet* set, UINT resource, LPCWSTR file, const IconPlanes& planes,
                    SIZE* size) {
  if (!set) return false;
  CAlphaImage image;
  if (FindLoadAndTestResourceFile(set) && set->GetLibrary() &&
      SUCCEEDED(image.LoadResource(set->GetLibrary(), resource)) &&
      CopyIconToPlanes(image, planes, size))
    return true;
  image.Clear();
  return file && *file && SUCCEEDED(image.LoadFile(file)) && CopyIconToPlanes(image, planes, size);
}
