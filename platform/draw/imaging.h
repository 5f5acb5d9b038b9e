// The imaging API: a factory object, made through COM, that decodes image files and memory
// buffers (PNG, JPEG, GIF and BMP, recognised by their contents) into images, turns an image
// into a 32-bit ARGB bitmap of a chosen size whose pixels can be locked for reading, and draws an
// image into a device context with its transparency.
//
// Also the small part of COM the suite uses to reach it: CoInitializeEx, CoCreateInstance and
// CoUninitialize (the interfaces and result codes are in platform/base/com.h).
//
// Images are decoded when they are made, so a damaged file is refused by CreateImageFromFile or
// CreateImageFromBuffer. Sizes are bounded (8192 pixels a side).
#pragma once

#include "platform/base/com.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define CLSCTX_INPROC_SERVER 0x1

// Per thread: the first call gives S_OK, later ones S_FALSE; each is matched by CoUninitialize.
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();
// The imaging factory and the city database (platform/locale/citydb.h) are the classes here;
// CO_E_NOTINITIALIZED on a thread without
// CoInitializeEx, REGDB_E_CLASSNOTREG for any other class.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv);

// ---- the imaging API
// -----------------------------------------------------------------------------
typedef DWORD PixelFormat;
#define PixelFormat24bppRGB ((PixelFormat)0x00021808)
#define PixelFormat32bppRGB ((PixelFormat)0x00022009)
#define PixelFormat32bppARGB ((PixelFormat)0x0026200A)
#define PixelFormat32bppPARGB ((PixelFormat)0x000E200B)

enum BufferDisposalFlag {
  BufferDisposalFlagNone = 0,
  BufferDisposalFlagGlobalFree,
  BufferDisposalFlagCoTaskMemFree,
  BufferDisposalFlagUnmapView,
};

enum InterpolationHint {
  InterpolationHintDefault = 0,
  InterpolationHintNearestNeighbor,
  InterpolationHintBilinear,
  InterpolationHintAveraging,
  InterpolationHintBicubic,
};

enum ImageLockMode {
  ImageLockModeRead = 0x0001,
  ImageLockModeWrite = 0x0002,
  ImageLockModeUserInputBuf = 0x0004,
};

#define ImageFlagsHasAlpha 0x0002

struct ImageInfo {
  GUID RawDataFormat;  // ImageFormatPNG, ...
  DWORD PixelFormat;
  UINT Width;
  UINT Height;
  UINT TileWidth;
  UINT TileHeight;
  double Xdpi;
  double Ydpi;
  UINT Flags;
};

struct BitmapData {
  UINT Width;
  UINT Height;
  INT Stride;
  DWORD PixelFormat;
  void* Scan0;  // rows of 4-byte pixels: blue, green, red, alpha
  UINT_PTR Reserved;
};

struct IImage : IUnknown {
  virtual HRESULT GetPhysicalDimension(SIZE* size) = 0;  // hundredths of a millimetre
  virtual HRESULT GetImageInfo(ImageInfo* imageInfo) = 0;
  // Scales the whole image into dstRect and mixes it over the DC by its transparency. The source
  // rectangle must be null (the whole image).
  virtual HRESULT Draw(HDC hdc, const RECT* dstRect, const RECT* srcRect) = 0;

 protected:
  ~IImage() = default;
};

struct IBitmapImage : IUnknown {
  virtual HRESULT GetSize(SIZE* size) = 0;
  virtual HRESULT GetPixelFormatID(PixelFormat* pixelFormat) = 0;
  // ImageLockModeRead of PixelFormat32bppARGB; the rectangle (null: the whole bitmap) must lie
  // inside the bitmap. One lock at a time.
  virtual HRESULT LockBits(const RECT* rect, UINT flags, PixelFormat pixelFormat,
                           BitmapData* lockedBitmapData) = 0;
  virtual HRESULT UnlockBits(const BitmapData* lockedBitmapData) = 0;

 protected:
  ~IBitmapImage() = default;
};

struct IImagingFactory : IUnknown {
  // A file at a device path.
  virtual HRESULT CreateImageFromFile(const WCHAR* filename, IImage** image) = 0;
  // Bytes in memory; only BufferDisposalFlagNone (the caller keeps its buffer, which may go away
  // once the call returns).
  virtual HRESULT CreateImageFromBuffer(const void* buffer, UINT size,
                                        BufferDisposalFlag disposalFlag, IImage** image) = 0;
  // A bitmap of width x height (0 keeps the image's own) in PixelFormat32bppARGB: the average of
  // the covered pixels when shrinking, bilinear when enlarging.
  virtual HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height,
                                        PixelFormat pixelFormat, InterpolationHint hints,
                                        IBitmapImage** bitmap) = 0;

 protected:
  ~IImagingFactory() = default;
};

inline constexpr CLSID CLSID_ImagingFactory = {
    0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IImagingFactory = {
    0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IImage = {
    0x327ABDA9, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IBitmapImage = {
    0x327ABDAF, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr GUID ImageFormatBMP = {
    0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatJPEG = {
    0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatPNG = {
    0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
inline constexpr GUID ImageFormatGIF = {
    0xB96B3CB0, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
