// The decoders' common part: recognising a format, reading a file of the device, resampling,
// and the own BMP (DIB) and TGA readers.
#include "platform/draw/decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/draw/gdi.h"
#include "platform/files/files.h"

namespace nvimgdec {

namespace {

// Turns untrusted image bytes into straight 0xAARRGGBB pixels, top row first, and resizes them.
// Sniff names the format, Decode hands the data to that format's reader, and DecodeDib takes a
// bitmap without its file header; failures go through Fail, which stores a reason and returns
// false. Readers check lengths before touching the bytes, and the two public decoders empty the
// output when a reader fails halfway. Resample filters columns first and rows second, using weight
// lists from MakeTaps.
bool Fail(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

// Builds the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters: 0x34 0x12 gives 0x1234.
uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The sides are checked before they are multiplied, so the 64-bit product is only formed from
// values within the limit.
bool SizeOk(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && (uint64_t)(w * h) <= kMaxPixels;
}

// Position of the mask's lowest set bit: 5 for 0x07E0. The test for zero ends the loop when the
// mask is empty.
int MaskShift(uint32_t m) {
  int s = 0;
  while (m && !(m & 1)) m >>= 1, ++s;
  return s;
}
// Length of the run of ones starting at the lowest set bit: 6 for 0x07E0.
int MaskBits(uint32_t m) {
  m >>= MaskShift(m);
  int n = 0;
  while (m & 1) m >>= 1, ++n;
  return n;
}
// Brings a masked field to 8 bits. Wider fields lose their low bits; narrower ones are scaled with
// rounding, so that full stays full: in 5 bits, 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
// An empty mask returns 0 early, which also avoids a division by zero.
uint32_t Channel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int n = MaskBits(mask);
  uint32_t c = (v & mask) >> MaskShift(mask);
  if (n >= 8) return c >> (n - 8);
  return (c * 255 + ((1u << n) - 1) / 2) / ((1u << n) - 1);
}

// The DIB reader. bitsAt: where the bits start, counted from the DIB's header, or 0 for right
// after the colour table (a packed DIB).
bool ReadDib(const uint8_t* d, size_t n, size_t bitsAt, Image* out, std::string* why, bool keep4) {
  // 12 bytes is the smallest header, so the size field and all fields of the short form can be
  // read after this check.
  if (n < 12) return Fail(why, "bitmap header is truncated");
  uint32_t hs = U32(d);
  int64_t w, h;
  int planes, bpp;
  uint32_t comp = 0, clrUsed = 0;
  bool core = hs == 12;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t afterHeader = hs;
  if (core) {
    w = U16(d + 4);
    h = (int16_t)U16(d + 6);
    planes = U16(d + 8);
    bpp = U16(d + 10);
  } else {
    // The fields read below end at byte 36, so a header of at least 40 bytes that lies within the
    // data covers them.
    if (hs < 40 || hs > 4096 || hs > n) return Fail(why, "bad bitmap header size");
    w = (int32_t)U32(d + 4);
    h = (int32_t)U32(d + 8);
    planes = U16(d + 12);
    bpp = U16(d + 14);
    comp = U32(d + 16);
    clrUsed = U32(d + 32);
    if (comp == BI_BITFIELDS || comp == 6) {
      int count = comp == 6 ? 4 : 3;
      // Longer headers hold the colour masks inside, at offset 40. A 40-byte header is followed by
      // them, so what comes next moves on: three masks put it at 40 + 12 = 52.
      if (hs >= 52) {
        for (int i = 0; i < 3; ++i) masks[i] = U32(d + 40 + 4 * i);
      } else {
        if (n < hs + 4u * count) return Fail(why, "bitmap masks are truncated");
        for (int i = 0; i < count; ++i) masks[i] = U32(d + hs + 4 * i);
        afterHeader += 4u * count;
      }
    }
    // Read whatever the compression is. A nonzero value makes the 16 and 32 bit paths take alpha
    // from the pixels instead of treating them as opaque.
    if (hs >= 56) masks[3] = U32(d + 52);
  }
  bool topDown = h < 0;
  // A negative height marks rows stored from the top down. As h has 64 bits, even the lowest
  // 32-bit value can be negated.
  if (topDown) h = -h;
  if (!SizeOk(w, h)) return Fail(why, "bitmap size out of range");
  if (planes != 1) return Fail(why, "bitmap has more than one plane");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    return Fail(why, "unsupported bitmap depth");
  }
  bool rle = comp == BI_RLE8 || comp == BI_RLE4;
  if (comp == BI_RLE8 && bpp != 8) return Fail(why, "RLE8 bitmap of another depth");
  if (comp == BI_RLE4 && bpp != 4) return Fail(why, "RLE4 bitmap of another depth");
  if ((comp == BI_BITFIELDS || comp == 6) && bpp != 16 && bpp != 32) {
    return Fail(why, "bit-field bitmap of another depth");
  }
  if (comp > 3 && comp != 6) return Fail(why, "unsupported bitmap compression");
  if (rle && topDown) return Fail(why, "top-down RLE bitmap");
  // Plain 16-bit pixels carry no masks of their own and are read as 5-5-5.
  if (comp == BI_RGB && bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (comp == BI_RGB && bpp >= 24) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;

  std::vector<uint32_t> pal;
  if (bpp <= 8) {
    // Zero colours used means a full table, such as 16 entries for 4 bits. The limit of 256 comes
    // before the multiplication below, which keeps that small.
    size_t count = clrUsed ? clrUsed : (1u << bpp);
    if (count > 256) return Fail(why, "bitmap colour table too large");
    size_t entry = core ? 3 : 4;
    if (afterHeader + count * entry > n) return Fail(why, "bitmap colour table is truncated");
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* q = d + afterHeader + i * entry;
      pal.push_back(0xFF000000u | ((uint32_t)q[2] << 16) | ((uint32_t)q[1] << 8) | q[0]);
    }
    afterHeader += count * entry;
  }
  size_t bits = bitsAt ? bitsAt : afterHeader;
  if (bits > n) return Fail(why, "bitmap bits lie outside the file");
  const uint8_t* b = d + bits;
  size_t avail = n - bits;

  out->width = (int)w;
  out->height = (int)h;
  // Pixels start as 0, transparent black, and in RLE pictures the places that the data skips keep
  // that value.
  out->pixels.assign((size_t)(w * h), 0);
  // 32 is reported only where alpha comes from the file; a 16-bit picture without an alpha mask is
  // reported as 24.
  out->bitsPerPixel = bpp <= 8 ? bpp
                      : (masks[3] != 0 || (bpp == 32 && comp == BI_RGB && keep4)) ? 32
                                                                                  : 24;
  auto put = [&](int x, int y, uint32_t p) {  // y counted in file order (bottom-up unless topDown)
    int row = topDown ? y : (int)h - 1 - y;
    out->pixels[(size_t)row * w + x] = p;
  };
  // An index past the colour table gives opaque black instead of a read beyond the table.
  auto index = [&](int i) { return (size_t)i < pal.size() ? pal[(size_t)i] : 0xFF000000u; };

  if (rle) {
    int x = 0, y = 0;
    size_t i = 0;
    bool done = false;
    while (!done) {
      if (i + 2 > avail) return Fail(why, "RLE bitmap is truncated");
      int count = b[i], value = b[i + 1];
      i += 2;
      if (count > 0) {
        for (int k = 0; k < count; ++k, ++x) {
          // In RLE4 the byte holds two colours that alternate, high half first: count 3 with 0x5A
          // gives 5, A, 5.
          int v = bpp == 8 ? value : ((k & 1) ? value & 0x0F : value >> 4);
          // Runs may go past the right edge: x keeps counting, but nothing outside the picture is
          // stored.
          if (x < w && y < h) put(x, y, index(v));
        }
        continue;
      }
      switch (value) {
        case 0:
          x = 0;
          ++y;
          break;
        case 1:
          done = true;
          break;
        // A jump to the right and onward in y; the pixels passed over are not written.
        case 2:
          if (i + 2 > avail) return Fail(why, "RLE bitmap is truncated");
          x += b[i];
          y += b[i + 1];
          i += 2;
          break;
        default: {
          // A literal run. Five RLE4 pixels take 3 bytes, and the step over them below is rounded
          // up to 4 because such runs are padded to 16 bits.
          size_t bytes = bpp == 8 ? (size_t)value : ((size_t)value + 1) / 2;
          if (i + bytes > avail) return Fail(why, "RLE bitmap is truncated");
          for (int k = 0; k < value; ++k, ++x) {
            int v = bpp == 8 ? b[i + k] : ((k & 1) ? b[i + k / 2] & 0x0F : b[i + k / 2] >> 4);
            if (x < w && y < h) put(x, y, index(v));
          }
          i += (bytes + 1) & ~(size_t)1;
          break;
        }
      }
      // Once the last row is passed the picture is complete, even without an end marker. Data that
      // stops before either one is an error.
      if (y >= h) done = true;
    }
    return true;
  }

  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, rounded up to 3 words, so 12
  // bytes. The 64-bit arithmetic keeps the total below from wrapping.
  uint64_t stride = (((uint64_t)w * bpp + 31) / 32) * 4;
  if (stride * (uint64_t)h > avail) return Fail(why, "bitmap bits are truncated");
  bool alphaMask = masks[3] != 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = b + (size_t)(stride * (uint64_t)y);
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      if (bpp <= 8) {
        int per = 8 / bpp;
        // The leftmost pixel sits in the highest bits: with 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        int shift = 8 - bpp * (x % per + 1);
        p = index((row[x / per] >> shift) & ((1 << bpp) - 1));
      } else if (bpp == 24) {
        p = 0xFF000000u | ((uint32_t)row[3 * x + 2] << 16) | ((uint32_t)row[3 * x + 1] << 8) |
            row[3 * x];
      } else {
        uint32_t v = bpp == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
        uint32_t a = alphaMask ? Channel(v, masks[3]) : 255;
        // With keep4 the fourth byte of a plain 32-bit pixel is passed on as alpha, even if it is
        // 0; otherwise such pixels come out opaque.
        if (bpp == 32 && comp == BI_RGB && keep4) a = v >> 24;
        p = (a << 24) | (Channel(v, masks[0]) << 16) | (Channel(v, masks[1]) << 8) |
            Channel(v, masks[2]);
      }
      put(x, y, p);
    }
  }
  return true;
}

bool DecodeBmp(const uint8_t* d, size_t n, Image* out, std::string* why) {
  if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M') return Fail(why, "not a BMP file");
  uint32_t off = U32(d + 10);
  // The offset in the file counts from the 14-byte file header, which ReadDib does not see, so 54
  // becomes 40. An offset outside the possible range becomes 0, and the bits are then expected
  // right after the colour table.
  size_t bitsAt = off >= 14 + 12 && off <= n ? off - 14 : 0;
  return ReadDib(d + 14, n - 14, bitsAt, out, why, false);
}

// Decodes into px in the order of the file first and puts rows and columns the right way round in
// a second pass, so packets may run across row ends.
bool DecodeTga(const uint8_t* d, size_t n, Image* out, std::string* why) {
  if (n < 18) return Fail(why, "TGA header is truncated");
  int idLen = d[0], cmapType = d[1], type = d[2];
  int cmapFirst = U16(d + 3), cmapLen = U16(d + 5), cmapDepth = d[7];
  int64_t w = U16(d + 12), h = U16(d + 14);
  int depth = d[16], desc = d[17];
  bool mapped = type == 1 || type == 9;
  bool grey = type == 3 || type == 11;
  // Testing for 9 or more is enough, because types outside the supported list are refused just
  // below.
  bool rle = type >= 9;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) {
    return Fail(why, "unsupported TGA image type");
  }
  if (cmapType > 1 || (mapped && cmapType != 1)) return Fail(why, "bad TGA colour map type");
  if (!SizeOk(w, h)) return Fail(why, "TGA size out of range");
  int bytes;
  if (mapped) {
    if (depth != 8) return Fail(why, "unsupported TGA index depth");
  } else if (grey) {
    if (depth != 8 && depth != 16) return Fail(why, "unsupported TGA grey depth");
  } else if (depth != 15 && depth != 16 && depth != 24 && depth != 32) {
    return Fail(why, "unsupported TGA depth");
  }
  bytes = (depth + 7) / 8;
  size_t pos = 18 + (size_t)idLen;
  std::vector<uint32_t> pal;
  // A colour map can also be present in a picture that does not use it; it still has to be read
  // past, or the pixels would start in the wrong place.
  if (cmapType == 1) {
    int eb = (cmapDepth + 7) / 8;
    if (eb < 2 || eb > 4) return Fail(why, "unsupported TGA colour map depth");
    size_t mapBytes = (size_t)cmapLen * eb;
    if (pos + mapBytes > n) return Fail(why, "TGA colour map is truncated");
    for (int i = 0; i < cmapLen; ++i) {
      const uint8_t* q = d + pos + (size_t)i * eb;
      uint32_t p;
      if (eb == 2) {
        uint32_t v = U16(q);
        p = 0xFF000000u | (Channel(v, 0x7C00) << 16) | (Channel(v, 0x03E0) << 8) | Channel(v, 0x1F);
      } else {
        p = ((eb == 4 ? (uint32_t)q[3] : 255u) << 24) | ((uint32_t)q[2] << 16) |
            ((uint32_t)q[1] << 8) | q[0];
      }
      pal.push_back(p);
    }
    pos += mapBytes;
  }
  auto pixel = [&](const uint8_t* q) -> uint32_t {
    if (mapped) {
      // The map may begin at a later index: pal[0] is colour cmapFirst. Indices outside the map
      // give transparent black.
      int i = q[0] - cmapFirst;
      return i >= 0 && (size_t)i < pal.size() ? pal[(size_t)i] : 0;
    }
    if (grey) {
      uint32_t g = q[0];
      // In 16-bit grey the second byte is alpha, not more grey.
      uint32_t a = depth == 16 ? q[1] : 255;
      return (a << 24) | (g << 16) | (g << 8) | g;
    }
    if (bytes == 2) {
      uint32_t v = U16(q);
      return 0xFF000000u | (Channel(v, 0x7C00) << 16) | (Channel(v, 0x03E0) << 8) |
             Channel(v, 0x1F);
    }
    uint32_t a = bytes == 4 ? q[3] : 255;
    return (a << 24) | ((uint32_t)q[2] << 16) | ((uint32_t)q[1] << 8) | q[0];
  };
  size_t total = (size_t)(w * h);
  std::vector<uint32_t> px(total);
  size_t i = 0;
  while (i < total) {
    if (!rle) {
      if (pos + (size_t)bytes > n) return Fail(why, "TGA pixels are truncated");
      px[i++] = pixel(d + pos);
      pos += (size_t)bytes;
      continue;
    }
    if (pos >= n) return Fail(why, "TGA pixels are truncated");
    int head = d[pos++];
    // The low seven bits hold the count less one: 0x83 repeats the next pixel 4 times, 0x03 is
    // followed by 4 separate pixels.
    size_t count = (size_t)(head & 0x7F) + 1;
    if (count > total - i) count = total - i;  // a packet never writes past the picture
    if (head & 0x80) {
      if (pos + (size_t)bytes > n) return Fail(why, "TGA pixels are truncated");
      uint32_t p = pixel(d + pos);
      pos += (size_t)bytes;
      for (size_t k = 0; k < count; ++k) px[i++] = p;
    } else {
      if (pos + count * (size_t)bytes > n) return Fail(why, "TGA pixels are truncated");
      for (size_t k = 0; k < count; ++k, pos += (size_t)bytes) px[i++] = pixel(d + pos);
    }
  }
  bool topLeft = (desc & 0x20) != 0, rightToLeft = (desc & 0x10) != 0;
  out->width = (int)w;
  out->height = (int)h;
  out->bitsPerPixel = mapped || (grey && depth == 8) ? 8 : (depth == 32 || grey) ? 32 : 24;
  out->pixels.resize(total);
  for (int64_t y = 0; y < h; ++y) {
    // Rows run from the bottom up unless the descriptor's 0x20 bit is set; 0x10 mirrors the
    // columns in the same way.
    int64_t row = topLeft ? y : h - 1 - y;
    for (int64_t x = 0; x < w; ++x) {
      int64_t col = rightToLeft ? w - 1 - x : x;
      out->pixels[(size_t)(row * w + col)] = px[(size_t)(y * w + x)];
    }
  }
  return true;
}

}  // namespace

// Looks at leading bytes only, with the length tested first. It never answers Tga, so a caller has
// to name that format itself. The 26 bytes asked of a BMP are the least that DecodeBmp accepts.
Format Sniff(const uint8_t* d, size_t n) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (!d) return Format::Unknown;
  if (n >= 8 && std::memcmp(d, png, 8) == 0) return Format::Png;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) {
    return Format::Gif;
  }
  if (n >= 26 && d[0] == 'B' && d[1] == 'M') return Format::Bmp;
  return Format::Unknown;
}

bool Decode(const uint8_t* data, size_t size, Format format, Image* out, std::string* why,
            int frame, int* frames) {
  *out = Image();
  // One frame is the answer for still formats; only the GIF reader is given frames to change.
  // Other formats refuse any frame but 0.
  if (frames) *frames = 1;
  if (!data || size == 0) return Fail(why, "no data");
  if (size > kMaxInput) return Fail(why, "image data too large");
  if (format != Format::Gif && frame != 0) return Fail(why, "no such frame");
  bool ok = false;
  switch (format) {
    case Format::Png: ok = DecodePng(data, size, out, why); break;
    case Format::Jpeg: ok = DecodeJpeg(data, size, out, why); break;
    case Format::Gif: ok = DecodeGif(data, size, frame, frames, out, why); break;
    case Format::Bmp: ok = DecodeBmp(data, size, out, why); break;
    case Format::Tga: ok = DecodeTga(data, size, out, why); break;
    default: return Fail(why, "unknown image format");
  }
  // A reader may fail with the size set and some pixels written, so the partial picture is dropped
  // here.
  if (!ok) *out = Image();
  return ok;
}

bool DecodeDib(const uint8_t* data, size_t size, Image* out, std::string* why, bool keep4) {
  *out = Image();
  if (!data || size > kMaxInput) return Fail(why, "bad bitmap data");
  // An offset of 0 tells ReadDib that the bits follow the colour table directly. Sizes too small
  // for a header are refused there.
  bool ok = ReadDib(data, size, 0, out, why, keep4);
  if (!ok) *out = Image();
  return ok;
}

// All or nothing: true comes with the whole file, while every failure leaves the output empty.
bool ReadDeviceFile(const char16_t* devicePath, std::vector<uint8_t>* out) {
  out->clear();
  if (!devicePath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string host = nvfs::HostPath(devicePath, false);
  // Sets no error of its own, so the last error is whatever HostPath left.
  if (host.empty()) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return false;
  }
  struct stat st;
  // Only regular files within the input limit go on, and this is settled before the buffer is
  // sized from st_size.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size > kMaxInput) {
    ::close(fd);
    SetLastError(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_INVALID_DATA);
    return false;
  }
  out->resize((size_t)st.st_size);
  size_t got = 0;
  while (got < out->size()) {
    ssize_t r = ::read(fd, out->data() + got, out->size() - got);
    // An interrupted read is repeated, and a short one just continues from where it stopped.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += (size_t)r;
  }
  ::close(fd);
  // The file ended early or a read failed; the part already read is not passed on.
  if (got != out->size()) {
    out->clear();
    SetLastError(ERROR_READ_FAULT);
    return false;
  }
  return true;
}

namespace {

// The source pixels and weights that make one destination pixel along one axis: the covered
// area when shrinking, the two nearest pixels when enlarging.
struct Taps {
  std::vector<int> first;    // per destination pixel: index of its first weight
  std::vector<int> count;    // per destination pixel: number of weights
  std::vector<int> source;   // per weight: the source pixel
  std::vector<float> weight;
};

// Weights of all destination pixels lie one after another; first and count mark each pixel's
// share, and each share adds up to about 1. Shrinking 3 to 2 has a scale of 1.5: pixel 0 takes
// source 0 with 0.667 and source 1 with 0.333, pixel 1 takes source 1 with 0.333 and source 2 with
// 0.667.
void MakeTaps(int src, int dst, Taps* t) {
  t->first.assign((size_t)dst, 0);
  t->count.assign((size_t)dst, 0);
  t->source.clear();
  t->weight.clear();
  double scale = (double)src / dst;
  for (int i = 0; i < dst; ++i) {
    t->first[(size_t)i] = (int)t->source.size();
    auto add = [&](int s, double w) {
      t->source.push_back(s);
      t->weight.push_back((float)w);
    };
    if (scale > 1.0) {
      double a = i * scale, b = (i + 1) * scale;
      // The bound s < src guards against b landing slightly above the last pixel through rounding.
      for (int s = (int)std::floor(a); s < (int)std::ceil(b) && s < src; ++s) {
        double cover = std::min(b, (double)s + 1) - std::max(a, (double)s);
        if (cover > 0) add(s, cover / scale);
      }
    } else {
      // Lines up pixel centres, not edges. Enlarging 2 to 4, pixel 1 lies at 0.25 and takes 0.75
      // of source 0 and 0.25 of source 1.
      double c = (i + 0.5) * scale - 0.5;
      int s0 = (int)std::floor(c);
      double f = c - s0;
      int a = std::clamp(s0, 0, src - 1), b = std::clamp(s0 + 1, 0, src - 1);
      // At the borders both neighbours clamp to the same pixel, which then gets the full weight:
      // pixel 0 of that example lies at -0.25.
      if (a == b) {
        add(a, 1.0);
      } else {
        add(a, 1.0 - f);
        add(b, f);
      }
    }
    t->count[(size_t)i] = (int)t->source.size() - t->first[(size_t)i];
  }
}

// One source row after the horizontal pass, premultiplied (red, green, blue and alpha from 0 to
// 1, as floats), for the last two source rows asked for: a destination row takes its source rows
// in order and the next one starts at the last of them (shrinking) or on the same two
// (enlarging), so each source row is filtered once and the pass needs two rows, not the
// picture's height of them.
class FilteredRows {
 public:
  // Keeps the pixel pointer and a reference to the taps, not copies, so both must outlive this
  // object.
  FilteredRows(const uint32_t* pixels, int inWidth, int width, const Taps& tx)
      : pixels_(pixels), inWidth_(inWidth), width_(width), tx_(tx) {}

  // The pointer returned is good only until its slot is filled again, so a caller should use up
  // one row before asking for more. Slots start at -1, which matches no row.
  const float* Row(int y) {
    for (int i = 0; i < 2; ++i) {
      if (index_[i] == y) return rows_[i].data();
    }
    // The slot of the lower row goes: rows are asked for from the top down.
    const int slot = index_[0] < index_[1] ? 0 : 1;
    Filter(y, &rows_[slot]);
    index_[slot] = y;
    return rows_[slot].data();
  }

 private:
  void Filter(int y, std::vector<float>* into) const {
    into->resize((size_t)width_ * 4);
    const uint32_t* row = pixels_ + (size_t)y * inWidth_;
    float* m = into->data();
    for (int x = 0; x < width_; ++x, m += 4) {
      float acc0 = 0, acc1 = 0, acc2 = 0, acc3 = 0;
      int f = tx_.first[(size_t)x], n = tx_.count[(size_t)x];
      for (int k = f; k < f + n; ++k) {
        uint32_t p = row[tx_.source[(size_t)k]];
        // Colour is weighted by alpha so that the hidden colour of transparent pixels does not
        // bleed into their neighbours. The colour sums thus run up to 255 times alpha and only the
        // alpha sum stays within 0 to 1, which is why Unpremultiply divides by alpha with no
        // further factor.
        float wa = tx_.weight[(size_t)k] * (float)(p >> 24) * (1.0f / 255.0f);
        acc0 += wa * (float)((p >> 16) & 0xFF);
        acc1 += wa * (float)((p >> 8) & 0xFF);
        acc2 += wa * (float)(p & 0xFF);
        acc3 += wa;
      }
      m[0] = acc0, m[1] = acc1, m[2] = acc2, m[3] = acc3;
    }
  }

  const uint32_t* pixels_;
  int inWidth_;
  int width_;
  const Taps& tx_;
  int index_[2] = {-1, -1};
  std::vector<float> rows_[2];
};

// A premultiplied pixel back to straight 0xAARRGGBB.
uint32_t Unpremultiply(const float* a4) {
  float a = a4[3];
  uint32_t A = (uint32_t)std::lround(std::clamp(a * 255.0f, 0.0f, 255.0f));
  uint32_t c[3] = {0, 0, 0};
  // With next to no alpha the division would blow up noise, so the colour stays black.
  if (a > 1e-6f) {
    for (int k = 0; k < 3; ++k) c[k] = (uint32_t)std::lround(std::clamp(a4[k] / a, 0.0f, 255.0f));
  }
  return (A << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

}  // namespace

bool Resample(const uint32_t* pixels, int inWidth, int inHeight, int width, int height,
              Image* out) {
  if (!pixels || inWidth <= 0 || inHeight <= 0 || !SizeOk(width, height)) return false;
  if (width == inWidth && height == inHeight) {
    out->width = width;
    out->height = height;
    out->pixels.assign(pixels, pixels + (size_t)width * height);
    return true;
  }
  Taps tx, ty;
  MakeTaps(inWidth, width, &tx);
  MakeTaps(inHeight, height, &ty);
  // The output is the only picture-sized allocation: the passes go a row at a time, so
  // resampling a picture costs its result and a few rows, not a float copy of it.
  if (out->pixels.data() == pixels) {
    // Into the picture it reads: the result goes elsewhere first.
    Image own;
    // Writing to out would destroy the source while it is still being read. The inner call gets a
    // fresh image with a buffer of its own, so it does not come back to this branch.
    if (!Resample(pixels, inWidth, inHeight, width, height, &own)) return false;
    *out = std::move(own);
    return true;
  }
  out->width = width;
  out->height = height;
  out->pixels.assign((size_t)width * height, 0);
  FilteredRows rows(pixels, inWidth, width, tx);
  std::vector<float> acc((size_t)width * 4);
  for (int y = 0; y < height; ++y) {
    // The sums belong to one destination row and must start from zero each time.
    std::fill(acc.begin(), acc.end(), 0.0f);
    int f = ty.first[(size_t)y], n = ty.count[(size_t)y];
    for (int k = f; k < f + n; ++k) {
      // The row is added up completely before the next one is requested, as the pointer from Row
      // requires.
      const float* m = rows.Row(ty.source[(size_t)k]);
      float w = ty.weight[(size_t)k];
      for (size_t i = 0; i < (size_t)width * 4; ++i) acc[i] += w * m[i];
    }
    uint32_t* dst = &out->pixels[(size_t)y * width];
    for (int x = 0; x < width; ++x) dst[x] = Unpremultiply(&acc[(size_t)x * 4]);
  }
  return true;
}

bool Resample(const Image& in, int width, int height, Image* out) {
  // Width and height must match the number of pixels held, since the call below only gets a bare
  // pointer and trusts the sizes.
  if (in.pixels.size() != (size_t)in.width * (size_t)in.height) return false;
  return Resample(in.pixels.data(), in.width, in.height, width, height, out);
}

}  // namespace nvimgdec
