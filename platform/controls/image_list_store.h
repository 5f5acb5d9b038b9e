// One image list: its image size, its images (straight ARGB, alpha 0 where masked) and its
// background colour. The handle calls of image_list.h find it and lock it.
#pragma once

#include <vector>

#include "platform/controls/argb_pixels.h"
#include "platform/draw/gdi.h"

namespace nvctl {

class ImageListStore {
 public:
  ImageListStore(int cx, int cy, UINT flags, int grow);

  [[nodiscard]] int Width() const { return cx_; }
  [[nodiscard]] int Height() const { return cy_; }
  [[nodiscard]] int Count() const { return (int)images_.size(); }
  [[nodiscard]] bool Masked() const { return (flags_ & 0x0001) != 0; }  // ILC_MASK

  // Cuts a strip as wide as one or more images into images from the left (a narrower strip
  // gives none); pixels where transparent[i] holds lose their colour. The first new index, or -1.
  [[nodiscard]] int AddStrip(const ArgbImage& strip, const std::vector<bool>& transparent);
  // Puts an image of any size into slot i (fitted to the list's size), -1 appending.
  [[nodiscard]] int Replace(int i, const ArgbImage& image);
  [[nodiscard]] bool Remove(int i);
  [[nodiscard]] const ArgbImage* Image(int i) const;

  COLORREF background = 0xFFFFFFFF;  // CLR_NONE

 private:
  int cx_;
  int cy_;
  UINT flags_;
  std::vector<ArgbImage> images_;
};

}  // namespace nvctl
