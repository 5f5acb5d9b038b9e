// CAlphaImage: a picture with per-pixel transparency, held as four byte planes (red, green, blue,
// alpha). Weather icons, wind arrows, status icons and skin images are drawn through it. It reads
// TGA files and resources with a reader of its own and every other format through the imaging
// factory, turns in steps of 6 degrees, and draws by copying the screen area behind it into a
// 24-bit DIB section, mixing in memory and copying the area back, so the result is the same on
// every DC. Translucent rectangles and ellipses use the same path.
//
// Result codes follow COM: S_OK on success, E_FAIL for a short path, a missing imaging factory,
// a file or resource that cannot be read or is not of a kind the reader knows, and any lack of
// memory; E_INVALIDARG for empty data. A failed load always leaves the image cleared.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/draw/imaging.h"

class TMyHdc;
class CTgaStream;

// The program's imaging factory, made by InitImagingFactory; null while there is none. Callers
// test it before they decode.
[[nodiscard]] IImagingFactory* GetImagingFactory();

// Initialises COM for the thread and makes the factory. On failure the factory stays null; a
// factory that exists already is kept.
void InitImagingFactory();
// Releases the factory, forgets it and uninitialises COM for the thread.
void ReleaseImagingFactory();

// A top-down 24-bit DIB section (bytes blue, green, red per pixel) whose rows are the width
// rounded up to a multiple of 4 pixels, so every row is a whole number of 4-byte words.
class CDibSection {
 public:
  CDibSection();
  // Deletes the bitmap.
  ~CDibSection();
  CDibSection(const CDibSection&) = delete;
  CDibSection& operator=(const CDibSection&) = delete;

  // Makes a new section of the size against the screen, deleting the previous one.
  bool Create(int width, int height);
  // Makes a section of the rectangle's size holding a copy of that part of the DC.
  bool CopyFromDc(HDC dc, const RECT& rect);
  // Copies the section (its own width and height) to x, y of the DC; the copy's result.
  BOOL CopyToDc(HDC dc, int x, int y);

  // The blue, green and red bytes of the pixel.
  BYTE* Pixel(int x, int y) { return m_Bits + ((size_t)y * m_Stride + x) * 3; }

  BYTE* m_Bits;
  HBITMAP m_Bitmap;
  // Row length in pixels: the width rounded up to a multiple of 4.
  int m_Stride;
  int m_Height;
  int m_Width;
};

class CAlphaImage {
 public:
  // Where the planes came from.
  enum {
    kSourceNone = 0,         // nothing loaded, or decoded from a PNG resource
    kSourceTga = 2,          // read by the TGA reader
    kSourceImagingFile = 3,  // a file decoded by the imaging factory
  };

  // The largest TGA the reader accepts: a side of at most 8192 pixels and at most 16777216
  // pixels in all, so a hostile header cannot ask for gigabytes of planes.
  static const int kMaxTgaSide = 8192;
  static const int kMaxTgaPixels = 16777216;

  CAlphaImage();
  ~CAlphaImage();
  CAlphaImage(const CAlphaImage&) = delete;
  CAlphaImage& operator=(const CAlphaImage&) = delete;

  // Frees the planes; size and source become 0.
  void Clear();

  // A path ending in ".tga" (any case) goes to the TGA reader, any other to the imaging
  // factory at the picture's own size. E_FAIL for a path shorter than 5 characters.
  HRESULT LoadFile(LPCWSTR path);
  // The library's picture of the number: a "PNG" item decoded by the imaging factory (made
  // here when the program has none yet), else a "TARGA" item read by the TGA reader.
  HRESULT LoadResource(HMODULE module, UINT id);

  // The TGA reader, for a file and for bytes in memory. Uncompressed (type 2) and run-length
  // encoded (type 10) true-colour images of 24 or 32 bits per pixel, either origin; colour-mapped
  // images, other types and depths, sizes beyond the limits above and data that ends early are
  // refused with E_FAIL.
  HRESULT LoadTgaFile(LPCWSTR path);
  HRESULT LoadTgaMemory(const void* data, DWORD size);

  // Decoding by the imaging factory. A width or height below 1 is taken from the picture (the
  // other one keeping the picture's proportions when only one is given).
  HRESULT LoadWithImagingApi(LPCWSTR path, int width, int height);
  // E_INVALIDARG for null or empty bytes or without a factory. The bytes stay the caller's.
  HRESULT LoadFromBuffer(const void* data, UINT size, int width, int height);
  HRESULT DecodeImage(IImage* image, int width, int height);

  // Turns the picture by steps sixtieths of a full turn (6 degrees each) about its centre
  // (width / 2, height / 2), clockwise on the screen for positive steps; any count is taken
  // modulo 60. Pixels whose source lies outside the picture become transparent. False, with
  // nothing changed, for an empty picture or when memory for the new planes cannot be had.
  bool Rotate(int steps);

  // Mixes the picture over the DC at x, y by its alpha. A width and height of -1 mean the
  // picture's own size; another size is filled with the picture repeated from its top-left
  // corner. False for an empty picture or when the area cannot be copied.
  bool Draw(HDC dc, int x, int y, int width = -1, int height = -1);
  bool DrawTiled(HDC dc, int x, int y, int width, int height);

  // One plane sampled between four neighbours with weights in 256ths.
  static BYTE SampleBilinear(const BYTE* plane, int width, int x0, int y0, int x1, int y1,
                             double fx, double fy);

  BYTE* m_Red;
  BYTE* m_Green;
  BYTE* m_Blue;
  BYTE* m_Alpha;
  int m_Height;
  int m_Width;
  int m_Source;

 private:
  // The four planes for a picture whose size is bounded already.
  void AllocatePlanes(int width, int height);
  HRESULT ReadTga(CTgaStream& stream);
};

// The cosine and sine of a whole number of steps of 6 degrees (any count), from a table of
// exact values, so quarter turns are exact.
double CosineOfSteps(int steps);
double SineOfSteps(int steps);

// Mixes a source colour into a destination colour at alpha a (0-255): per channel
// t = destination x (255 - a) + source x a + 128, result (t + (t >> 8)) >> 8.
void BlendChannels(BYTE sourceRed, BYTE sourceGreen, BYTE sourceBlue, BYTE destRed, BYTE destGreen,
                   BYTE destBlue, BYTE alpha, BYTE* outRed, BYTE* outGreen, BYTE* outBlue);

// Mixes a colour at the opacity (0-255) over the rectangle x, y, width, height of the DC.
// False for an empty size or when the area cannot be copied.
bool AlphaFillRect(HDC dc, int x, int y, int width, int height, COLORREF colour, int opacity);
// The same for the ellipse that fills the rectangle; also false for a DC that cannot copy
// blocks of pixels.
bool AlphaFillEllipse(HDC dc, int x, int y, int width, int height, COLORREF colour, int opacity);

// Draws an image file straight into the DC at its own size with x, y as its top-left corner,
// through the imaging factory. The image object is cleared first.
HRESULT DrawImageFile(CAlphaImage* image, LPCWSTR path, HDC dc, int x, int y);
// The image file decoded into a new memory DC of its own size made for the reference DC; null
// on any failure. The caller deletes the result.
TMyHdc* LoadImageFileToHdc(CAlphaImage* image, HDC referenceDc, LPCWSTR path);
