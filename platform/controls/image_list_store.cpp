// Every image is kept at the list's size in 32 bits whatever depth the list was made with, so
// that drawing never depends on how the image came in (a bitmap strip, a key colour, an icon).
#include "platform/controls/image_list_store.h"

#include <cassert>

namespace nvctl {

ImageListStore::ImageListStore(int cx, int cy, UINT flags, int grow) : cx_(cx), cy_(cy), flags_(flags) {
  assert(cx > 0 && cy > 0);
  if (grow > 0) images_.reserve((size_t)grow);
}

int ImageListStore::AddStrip(const ArgbImage& strip, const std::vector<bool>& transparent) {
  const int count = strip.width / cx_;
  if (count <= 0 || strip.height <= 0) return -1;
  const int first = Count();
  for (int n = 0; n < count; ++n) {
    ArgbImage image;
    image.width = cx_;
    image.height = cy_;
    image.px.assign((size_t)cx_ * (size_t)cy_, 0);
    for (int y = 0; y < cy_ && y < strip.height; ++y) {
      for (int x = 0; x < cx_; ++x) {
        const size_t from = (size_t)y * (size_t)strip.width + (size_t)(n * cx_ + x);
        const bool clear = Masked() && from < transparent.size() && transparent[from];
        image.px[(size_t)y * (size_t)cx_ + (size_t)x] = clear ? 0 : strip.px[from];
      }
    }
    images_.push_back(std::move(image));
  }
  return first;
}

int ImageListStore::Replace(int i, const ArgbImage& image) {
  if (i < -1 || i >= Count() || image.Empty()) return -1;
  ArgbImage fitted;
  fitted.width = cx_;
  fitted.height = cy_;
  fitted.px.assign((size_t)cx_ * (size_t)cy_, 0);
  // Nearest pixel: the shell's icons come in their own size and are shown at the list's.
  for (int y = 0; y < cy_; ++y) {
    for (int x = 0; x < cx_; ++x) {
      const int sx = x * image.width / cx_, sy = y * image.height / cy_;
      fitted.px[(size_t)y * (size_t)cx_ + (size_t)x] = image.px[(size_t)sy * (size_t)image.width + (size_t)sx];
    }
  }
  if (i == -1) {
    images_.push_back(std::move(fitted));
    return Count() - 1;
  }
  images_[(size_t)i] = std::move(fitted);
  return i;
}

bool ImageListStore::Remove(int i) {
  if (i == -1) {
    images_.clear();
    return true;
  }
  if (i < 0 || i >= Count()) return false;
  images_.erase(images_.begin() + i);
  return true;
}

const ArgbImage* ImageListStore::Image(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return &images_[(size_t)i];
}

}  // namespace nvctl
