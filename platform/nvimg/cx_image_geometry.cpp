// Changing a picture's size and shape: cropping, resampling and rotating, each into another
// image or in place. The maps' icons and thumbnails are cut and scaled with these.
#include <cmath>

#include "platform/nvimg/cx_image.h"
#include "platform/nvimg/picture.h"

// Cuts the rectangle to the picture first: left -5 and right 10 on a picture 100 wide give columns
// 0 to 9. Failures are recorded in this object, and the destination keeps its picture.
bool CxImage::Crop(long left, long top, long right, long bottom, CxImage* destination) {
  if (!pic_) return Fail("the image is empty");
  long l = std::max(left, 0L), t = std::max(top, 0L);
  long r = std::min(right, (long)pic_->width), b = std::min(bottom, (long)pic_->height);
  if (l >= r || t >= b) return Fail("the rectangle lies outside the image");
  auto pic = std::make_unique<Picture>();
  pic->width = (int)(r - l);
  pic->height = (int)(b - t);
  pic->bpp = pic_->bpp;
  // The whole palette is kept along with the depth, even if the part cut out shows fewer colours.
  pic->palette = pic_->palette;
  pic->pixels.resize((size_t)pic->width * pic->height);
  for (long y = t; y < b; ++y) {
    const uint32_t* src = &pic_->pixels[(size_t)y * pic_->width + l];
    std::copy(src, src + pic->width, &pic->pixels[(size_t)(y - t) * pic->width]);
  }
  // The source pixels are read completely before this point, so the destination may be this image
  // itself.
  CxImage* to = destination ? destination : this;
  to->pic_ = std::move(pic);
  to->type_ = type_;
  to->frames_ = 1;
  to->error_.clear();
  return Succeed();
}

// The size is checked before the casts to int, so both values fit.
bool CxImage::Resample(long width, long height, int, CxImage* destination) {
  if (!pic_) return Fail("the image is empty");
  if (!nvimg::SizeOk(width, height)) return Fail("image size out of range");
  nvimgdec::Image out;
  if (!nvimgdec::Resample(pic_->pixels.data(), pic_->width, pic_->height, (int)width, (int)height,
                          &out)) {
    return Fail("cannot resample");
  }
  auto pic = std::make_unique<Picture>();
  pic->width = out.width;
  pic->height = out.height;
  pic->pixels = std::move(out.pixels);
  // Blended pixels need not match the old palette, so none is carried over, and the depth follows
  // the resulting pixels, not the source's depth.
  pic->bpp = pic->HasAlpha() ? 32 : 24;
  CxImage* to = destination ? destination : this;
  to->pic_ = std::move(pic);
  to->type_ = type_;
  to->frames_ = 1;
  to->error_.clear();
  return Succeed();
}

bool CxImage::Rotate(float angle, CxImage* destination) {
  if (!pic_) return Fail("the image is empty");
  if (!std::isfinite(angle)) return Fail("bad angle");
  const Picture& src = *pic_;
  double turns = std::fmod((double)angle, 360.0);
  // Brings negative angles round: -90 becomes 270, three quarters clockwise. A tiny negative angle
  // can round to exactly 360, giving quarter 4, which the default case below copies unturned.
  if (turns < 0) turns += 360.0;
  auto pic = std::make_unique<Picture>();
  int w = src.width, h = src.height;
  auto at = [&](int x, int y) { return src.pixels[(size_t)y * w + x]; };
  if (std::fmod(turns, 90.0) == 0.0) {
    int quarter = (int)(turns / 90.0);
    bool swap = quarter % 2 == 1;
    pic->width = swap ? h : w;
    pic->height = swap ? w : h;
    pic->bpp = src.bpp;
    pic->palette = src.palette;
    pic->pixels.resize(src.pixels.size());
    for (int y = 0; y < pic->height; ++y) {
      for (int x = 0; x < pic->width; ++x) {
        uint32_t p;
        switch (quarter) {
          case 1:
            // Each case finds the source pixel for a target pixel. For a 3 x 2 source turned once,
            // target (0, 0) reads source (0, 1), so the bottom-left corner moves to the top left.
            p = at(y, h - 1 - x);
            break;  // a quarter clockwise
          case 2:
            p = at(w - 1 - x, h - 1 - y);
            break;  // half a turn
          case 3:
            p = at(w - 1 - y, x);
            break;  // a quarter counter-clockwise
          default:
            p = at(x, y);
            break;
        }
        pic->pixels[(size_t)y * pic->width + x] = p;
      }
    }
  } else {
    double rad = turns * M_PI / 180.0, c = std::cos(rad), s = std::sin(rad);
    // The box that encloses the turned picture: 100 x 50 at 30 degrees needs 111.6 x 93.3, so 112
    // x 94. The small subtraction keeps rounding noise above a whole number from adding an empty
    // row or column.
    int64_t nw = (int64_t)std::ceil(std::fabs(w * c) + std::fabs(h * s) - 1e-9);
    int64_t nh = (int64_t)std::ceil(std::fabs(w * s) + std::fabs(h * c) - 1e-9);
    if (!nvimg::SizeOk(nw, nh)) return Fail("image size out of range");
    pic->width = (int)nw;
    pic->height = (int)nh;
    pic->bpp = 32;
    // Zero is transparent black, which remains wherever no source pixel lands; hence 32 bits and
    // no palette.
    pic->pixels.assign((size_t)(nw * nh), 0);
    double cx = w / 2.0, cy = h / 2.0, ncx = static_cast<double>(nw) / 2.0,
           ncy = static_cast<double>(nh) / 2.0;
    for (int y = 0; y < pic->height; ++y) {
      for (int x = 0; x < pic->width; ++x) {
        // The source point that turns onto this pixel's centre (y grows downwards, so the
        // turn by the angle is clockwise on the screen).
        double dx = x + 0.5 - ncx, dy = y + 0.5 - ncy;
        // Working back from target to source gives each target pixel at most one source pixel and
        // leaves no holes inside the picture. Colours are taken unblended.
        double sx = dx * c + dy * s + cx, sy = -dx * s + dy * c + cy;
        // A plain cast would turn -0.3 into 0 and repeat the edge pixels outside the picture;
        // floor gives -1, which the test rejects.
        int ix = (int)std::floor(sx), iy = (int)std::floor(sy);
        if (ix >= 0 && iy >= 0 && ix < w && iy < h) {
          pic->pixels[(size_t)y * pic->width + x] = at(ix, iy);
        }
      }
    }
  }
  CxImage* to = destination ? destination : this;
  // Must follow the loops, because src refers to the picture that this replaces when turning in
  // place.
  to->pic_ = std::move(pic);
  to->type_ = type_;
  to->frames_ = 1;
  to->error_.clear();
  return Succeed();
}
