// The image object's state: its accessors, making, emptying, clearing and copying a picture, and
// the helpers that turn a decoded picture into the library's own.
#include "platform/nvimg/cx_image.h"

#include <algorithm>
#include <unordered_set>

#include "platform/nvimg/picture.h"

namespace nvimg {

// Both sides are checked before they are multiplied, so the 64-bit product cannot overflow. A zero
// or negative side is refused. The sides alone are not enough: with the limits the header names,
// 8192 x 8192 passes the side tests but fails on the pixel count.
bool SizeOk(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= nvimgdec::kMaxSide &&
         height <= nvimgdec::kMaxSide && (uint64_t)(width * height) <= nvimgdec::kMaxPixels;
}

// Gathers the distinct colours with alpha forced to opaque, so two pixels that differ only in
// alpha share one entry. On false the palette still holds the first limit colours found; a caller
// must clear it or collect again.
bool CollectPalette(const std::vector<uint32_t>& pixels, size_t limit,
                    std::vector<uint32_t>* palette) {
  std::unordered_set<uint32_t> seen;
  seen.reserve(limit * 2 + 1);
  palette->clear();
  uint32_t last = 0;
  bool any = false;
  for (uint32_t p : pixels) {
    uint32_t c = p | 0xFF000000u;
    // Pictures come in runs of one colour; the set is asked only when the colour changes.
    if (any && c == last) continue;
    any = true;
    last = c;
    if (seen.insert(c).second) {
      // The limit itself is allowed: with limit 16 the seventeenth distinct colour ends the scan.
      if (seen.size() > limit) return false;
      palette->push_back(c);
    }
  }
  // Sorting by number puts black, if present, at the front and makes the order independent of
  // where colours appear. Copy relies on the front entry being the lowest.
  std::sort(palette->begin(), palette->end());
  return true;
}

// Takes the pixels out of decoded by moving them, then settles depth and palette from what the
// pixels show.
void FromDecoded(nvimgdec::Image&& decoded, Picture* out) {
  out->width = decoded.width;
  out->height = decoded.height;
  out->pixels = std::move(decoded.pixels);
  out->palette.clear();
  int bpp = decoded.bitsPerPixel;
  if (bpp <= 8) {
    // The palette is that of the colours the picture shows, so it stays true to the pixels
    // whatever the file's table held; a picture that shows more colours than its depth allows
    // (frames of a GIF with tables of their own) becomes a true-colour one.
    if (CollectPalette(out->pixels, (size_t)1 << bpp, &out->palette)) {
      out->bpp = (WORD)bpp;
      return;
    }
    // Second chance at 256 colours: a 4-bit picture showing 20 colours fails above with limit 16,
    // passes here and becomes 8-bit. One that was already 8-bit has had this test and goes
    // straight to true colour.
    if (bpp < 8 && CollectPalette(out->pixels, 256, &out->palette)) {
      out->bpp = 8;
      return;
    }
    // The failed collection left entries behind, and a true-colour picture must report no palette.
    out->palette.clear();
    bpp = 24;
  }
  // A picture decoded at 32 bits stays so even when fully opaque; others are raised to 32 only if
  // some pixel is not opaque.
  out->bpp = (WORD)(bpp == 32 || out->HasAlpha() ? 32 : 24);
}

nvimgdec::Format FormatOfType(DWORD type) {
  switch (type) {
    case CXIMAGE_FORMAT_BMP: return nvimgdec::Format::Bmp;
    case CXIMAGE_FORMAT_GIF: return nvimgdec::Format::Gif;
    case CXIMAGE_FORMAT_JPG: return nvimgdec::Format::Jpeg;
    case CXIMAGE_FORMAT_PNG: return nvimgdec::Format::Png;
    case CXIMAGE_FORMAT_TGA: return nvimgdec::Format::Tga;
    default: return nvimgdec::Format::Unknown;
  }
}

DWORD TypeOfFormat(nvimgdec::Format format) {
  switch (format) {
    case nvimgdec::Format::Bmp: return CXIMAGE_FORMAT_BMP;
    case nvimgdec::Format::Gif: return CXIMAGE_FORMAT_GIF;
    case nvimgdec::Format::Jpeg: return CXIMAGE_FORMAT_JPG;
    case nvimgdec::Format::Png: return CXIMAGE_FORMAT_PNG;
    case nvimgdec::Format::Tga: return CXIMAGE_FORMAT_TGA;
    default: return CXIMAGE_FORMAT_UNKNOWN;
  }
}

}  // namespace nvimg

bool CxImage::Picture::HasAlpha() const {
  return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
}

CxImage::CxImage(DWORD imageType) : type_(imageType) {}
CxImage::~CxImage() = default;

// Returns false so that a caller can record the text and leave in one statement. The picture held
// is not touched.
bool CxImage::Fail(const char* why) {
  error_ = why;
  return false;
}

bool CxImage::Succeed() {
  error_.clear();
  return true;
}

void CxImage::SetJpegQuality(BYTE quality) { jpegQuality_ = std::clamp<BYTE>(quality, 1, 100); }
BYTE CxImage::GetJpegQuality() const { return jpegQuality_; }
void CxImage::SetFrame(long frame) { frame_ = frame; }
long CxImage::GetFrame() const { return frame_; }
long CxImage::GetNumFrames() const { return frames_; }

bool CxImage::IsValid() const { return pic_ != nullptr; }
DWORD CxImage::GetWidth() const { return pic_ ? (DWORD)pic_->width : 0; }
DWORD CxImage::GetHeight() const { return pic_ ? (DWORD)pic_->height : 0; }
WORD CxImage::GetBpp() const { return pic_ ? pic_->bpp : 0; }
DWORD CxImage::GetPaletteSize() const { return pic_ ? (DWORD)pic_->palette.size() * 4 : 0; }
DWORD CxImage::GetType() const { return type_; }
const char* CxImage::GetLastError() const { return error_.c_str(); }

DWORD CxImage::GetSize() const {
  if (!pic_) return 0;
  // Rows are rounded up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32
  // = 8 words, 32 bytes.
  uint64_t stride = (((uint64_t)pic_->width * pic_->bpp + 31) / 32) * 4;
  uint64_t size = 40 + (uint64_t)GetPaletteSize() + stride * (uint64_t)pic_->height;
  return (DWORD)std::min<uint64_t>(size, 0xFFFFFFFFu);
}

// Judged from the palette alone, so a 24-bit picture gives false even if every pixel is grey.
bool CxImage::IsGrayScale() const {
  if (!pic_ || pic_->bpp > 8 || pic_->palette.empty()) return false;
  return std::all_of(pic_->palette.begin(), pic_->palette.end(), [](uint32_t c) {
    uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r == g && g == b;
  });
}

RGBQUAD CxImage::GetPixelColor(long x, long y) const {
  RGBQUAD q{};
  if (!pic_ || x < 0 || y < 0 || x >= pic_->width || y >= pic_->height) return q;
  uint32_t p = pic_->pixels[(size_t)y * pic_->width + x];
  q.rgbBlue = (BYTE)(p & 0xFF);
  q.rgbGreen = (BYTE)((p >> 8) & 0xFF);
  q.rgbRed = (BYTE)((p >> 16) & 0xFF);
  q.rgbReserved = (BYTE)(p >> 24);
  return q;
}

// The new picture is built aside and put in place last, so a refused depth or size leaves the
// present one as it was.
bool CxImage::Create(DWORD width, DWORD height, DWORD bpp, DWORD imageType) {
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) {
    return Fail("unsupported number of bits per pixel");
  }
  if (!nvimg::SizeOk(width, height)) return Fail("image size out of range");
  auto pic = std::make_unique<Picture>();
  pic->width = (int)width;
  pic->height = (int)height;
  pic->bpp = (WORD)bpp;
  pic->pixels.assign((size_t)width * height, 0xFF000000u);
  if (bpp <= 8) {
    // A grey ramp from black to white, as a new palette picture gets.
    size_t n = (size_t)1 << bpp;
    for (size_t i = 0; i < n; ++i) {
      // Dividing by n - 1 makes the last entry full white: 1 bit gives 0 and 255, 4 bits give
      // steps of 17, 8 bits give i itself.
      uint32_t v = (uint32_t)(i * 255 / (n - 1));
      pic->palette.push_back(0xFF000000u | (v << 16) | (v << 8) | v);
    }
  }
  pic_ = std::move(pic);
  type_ = imageType;
  frames_ = 1;
  return Succeed();
}

// False only means there was nothing to free; no error text is set. The type, chosen frame and
// JPEG quality stay.
bool CxImage::Destroy() {
  bool had = pic_ != nullptr;
  pic_.reset();
  frames_ = 0;
  return had;
}

void CxImage::Clear(BYTE value) {
  if (!pic_) return;
  uint32_t fill;
  if (pic_->bpp <= 8) {
    // In a palette picture the byte is an index into the palette.
    fill = value < pic_->palette.size() ? pic_->palette[value] : pic_->palette.back();
  } else {
    // The multiplication repeats the byte in all four channels: 0x80 gives 0x80808080. At 24 bits
    // alpha is then forced to opaque; at 32 bits it stays, so value 0 makes the picture fully
    // transparent.
    fill = 0x01010101u * value;
    if (pic_->bpp == 24) fill |= 0xFF000000u;
  }
  std::fill(pic_->pixels.begin(), pic_->pixels.end(), fill);
}

// An empty source also empties this object, so a failed copy does not leave the old picture
// behind. Copying onto itself changes nothing but the error text.
bool CxImage::Copy(const CxImage& source, bool copyPixels, bool, bool) {
  if (&source == this) return Succeed();
  if (!source.pic_) {
    Destroy();
    return Fail("the source image is empty");
  }
  auto pic = std::make_unique<Picture>(*source.pic_);
  if (!copyPixels) {
    // A palette picture may contain no black, so the fill is its lowest palette entry, which keeps
    // every pixel a colour of the palette.
    uint32_t black = pic->bpp <= 8 ? pic->palette.front() : 0xFF000000u;
    std::fill(pic->pixels.begin(), pic->pixels.end(), black);
  }
  pic_ = std::move(pic);
  type_ = source.type_;
  frame_ = source.frame_;
  frames_ = source.frames_;
  jpegQuality_ = source.jpegQuality_;
  return Succeed();
}
