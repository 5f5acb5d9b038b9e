// The suite's image library, nvimg: one image object, CxImage, that the console, the settings
// program and the updater use to load downloaded maps, radar and satellite pictures and icon
// files (BMP, GIF with its frames, JPEG, PNG and TGA), to cut icons and thumbnails out of them, to
// save them into the image cache (JPEG with a quality, BMP, PNG) and to draw them.
//
// An image keeps its pixels as 32-bit colour with alpha, rows from the top, and remembers the
// depth it came with (bits per pixel) and, for a palette image, its palette; IsGrayScale and
// GetSize answer from them, and a save writes that depth where the format can hold it.
//
// Everything is bounded: a picture larger than 8192 pixels a side, or than 32 Mi pixels, or a
// file of more than 64 MiB, is refused; a damaged or truncated file gives false and an error text
// (GetLastError), never a partial picture. Nothing throws. Coordinates are pixels from the top-left
// corner. One object is used by one thread at a time; different objects by any threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// Format types. The first four are stored and passed by the suite with these numbers.
#define CXIMAGE_FORMAT_UNKNOWN 0
#define CXIMAGE_FORMAT_BMP 1
#define CXIMAGE_FORMAT_GIF 2
#define CXIMAGE_FORMAT_JPG 3
#define CXIMAGE_FORMAT_PNG 4
#define CXIMAGE_FORMAT_TGA 7

class CxImage {
 public:
  // An empty image (imageType is kept as the type a later Save would choose by default).
  explicit CxImage(DWORD imageType = CXIMAGE_FORMAT_UNKNOWN);
  ~CxImage();
  CxImage(const CxImage&) = delete;
  CxImage& operator=(const CxImage&) = delete;

  // ---- loading --------------------------------------------------------------------------------
  // A file at a device path. CXIMAGE_FORMAT_UNKNOWN finds the format from the contents' signature,
  // else (TGA has none) from the name's extension. False, with the error text, when the file is
  // missing or cannot be read as that format; the image is then empty.
  bool Load(const WCHAR* fileName, DWORD imageType = CXIMAGE_FORMAT_UNKNOWN);
  // An image item of a resource library: the type "PNG", then "TARGA", then a bitmap item.
  bool LoadResource(HINSTANCE module, const WCHAR* name, DWORD imageType = CXIMAGE_FORMAT_UNKNOWN);
  // Bytes in memory, read as imageType (CXIMAGE_FORMAT_UNKNOWN: by the signature). For a GIF the
  // frame chosen with SetFrame is decoded and GetNumFrames tells how many the file has.
  bool Decode(const BYTE* buffer, DWORD size, DWORD imageType);
  // The format a file name or address names by its extension (".jpg", ".jpeg", ".gif", ".png",
  // ".bmp", ".tga", any case; a query or fragment after the name is ignored);
  // CXIMAGE_FORMAT_UNKNOWN for anything else.
  static DWORD DecodeImageFormatType(const WCHAR* fileNameOrAddress);

  // ---- saving ---------------------------------------------------------------------------------
  // Writes the image to a device path as CXIMAGE_FORMAT_JPG (with the JPEG quality), _BMP or
  // _PNG, replacing the file only once the whole picture is written. False, with the error text
  // and the last-error code of the failing write, when it cannot.
  bool Save(const WCHAR* fileName, DWORD imageType);
  // 1 to 100; other values are brought into that range. 90 until set.
  void SetJpegQuality(BYTE quality);
  [[nodiscard]] BYTE GetJpegQuality() const;

  // ---- frames of a GIF ------------------------------------------------------------------------
  // The frame (from 0) that the next Decode or Load of a GIF reads; each frame is given as it
  // shows after the frames before it.
  void SetFrame(long frame);
  [[nodiscard]] long GetFrame() const;
  // Frames of the last GIF decoded (1 for other formats, 0 when nothing was decoded).
  [[nodiscard]] long GetNumFrames() const;

  // ---- state ----------------------------------------------------------------------------------
  // The image holds a picture.
  [[nodiscard]] bool IsValid() const;
  [[nodiscard]] DWORD GetWidth() const;
  [[nodiscard]] DWORD GetHeight() const;
  // 1, 4, 8 (palette images), 24 or 32 (with alpha); 0 when empty.
  [[nodiscard]] WORD GetBpp() const;
  // Bytes of the palette (4 for each colour), 0 for an image without one.
  [[nodiscard]] DWORD GetPaletteSize() const;
  // Bytes the picture takes as a device-independent bitmap: header, palette and rows padded to
  // four bytes. 0 when empty.
  [[nodiscard]] DWORD GetSize() const;
  // The format the picture was decoded from (or the constructor's type).
  [[nodiscard]] DWORD GetType() const;
  // A palette image whose colours are all grey (red, green and blue equal).
  [[nodiscard]] bool IsGrayScale() const;
  // The text of the last failure of this object ("" after a success).
  [[nodiscard]] const char* GetLastError() const;
  // The colour at x, y (from the top); all zero outside the picture.
  [[nodiscard]] RGBQUAD GetPixelColor(long x, long y) const;

  // ---- making and changing --------------------------------------------------------------------
  // A new picture of width x height at the depth bpp (1, 4, 8, 24 or 32), all pixels black (a
  // palette image gets a grey ramp); false for sizes out of range.
  bool Create(DWORD width, DWORD height, DWORD bpp, DWORD imageType = CXIMAGE_FORMAT_UNKNOWN);
  // Frees the picture; the object can be loaded again. True when there was one.
  bool Destroy();
  // Sets every byte of every pixel to value: blue, green, red and (at 32 bits) alpha; in a palette
  // image the byte is an index, and every pixel takes that palette colour (the last one for an
  // index past the palette).
  void Clear(BYTE value = 0);
  // Makes this object an independent copy of source (pixels, depth, palette, type, frames).
  // Without copyPixels the copy has the size and depth but black pixels (a palette image's first,
  // darkest colour); copySelection and
  // copyAlpha are accepted for the callers' sake (the image has no selection; alpha is always kept).
  bool Copy(const CxImage& source, bool copyPixels = true, bool copySelection = true,
            bool copyAlpha = true);
  // The part of the picture inside left <= x < right, top <= y < bottom, cut to the picture, into
  // destination (null: this image). False when nothing of it lies inside the picture.
  bool Crop(long left, long top, long right, long bottom, CxImage* destination = nullptr);
  // Scales to exactly width x height (the average of the covered area when shrinking, bilinear
  // when enlarging; every mode the same) into destination (null: this image). The result has
  // 24 or 32 bits per pixel.
  bool Resample(long width, long height, int mode = 0, CxImage* destination = nullptr);
  // Turns the picture by angle degrees, clockwise on the screen for a positive angle, into
  // destination (null: this image). Multiples of 90 turn exactly; other angles grow the picture
  // to hold the turned one, with transparent black corners.
  bool Rotate(float angle, CxImage* destination = nullptr);
  // Fills the area of pixels connected to x, y (four neighbours) whose colour differs from the
  // colour at x, y by at most tolerance in each of red, green and blue, with colour (opaque).
  bool FloodFill(long x, long y, COLORREF colour, BYTE tolerance = 0);
  // Raises a palette image (or any image below bpp) to 24 or 32 bits per pixel, the colours kept.
  bool IncreaseBpp(DWORD bpp);
  // Draws the picture unscaled with its top-left corner at x, y, mixed over the DC by its alpha
  // when a pixel is not opaque, copied otherwise. False without a picture or DC.
  bool Blt(HDC dc, long x = 0, long y = 0);

  struct Picture;  // the layer's own state; opaque to the suite

 private:
  bool Fail(const char* why);
  bool Succeed();

  std::unique_ptr<Picture> pic_;
  DWORD type_;
  long frame_ = 0;
  long frames_ = 0;
  BYTE jpegQuality_ = 90;
  std::string error_;
};
