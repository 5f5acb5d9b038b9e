// The imaging API and the bit of COM that creates it.
#include "platform/draw/imaging.h"
#include "platform/locale/citydb.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/draw/decode.h"
#include "platform/draw/gdi_internal.h"

namespace nvgdi {
namespace {

// Decodes pictures from files or memory and offers them as reference-counted COM objects that draw
// on device contexts or expose their pixels for reading. A thread first raises its own
// initialisation count, then CoCreateInstance hands it a factory, which turns bytes into an Image
// and an Image into a BitmapImage. Both hold their pixels through a shared pointer to const, so a
// bitmap outlives the image it came from. Drawing takes the drawing area's process-wide lock,
// while the count is kept per thread.
thread_local int t_comInits = 0;

// Reference counting shared by the objects below.
template <class Interface>
class Counted : public Interface {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The result is kept in n because the object may be gone after Destroy, so refs_ must not be
    // read again.
    ULONG n = --refs_;
    if (n == 0) Destroy();
    return n;
  }

 protected:
  // Objects end through Release and Destroy only, never through a pointer to this base.
  ~Counted() = default;
  // Each final class implements this as delete this, so its own destructor runs although the one
  // here is protected and not virtual.
  virtual void Destroy() = 0;
  HRESULT Query(REFIID riid, const IID& own, void** ppv) {
    if (!ppv) return E_POINTER;
    // An object answers only to its own interface and IUnknown; both give the same pointer, and
    // the caller owes a Release for it.
    if (riid == own || riid == IID_IUnknown) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }

 private:
  // Starts at 1: whoever creates the object already holds a reference and must release it.
  std::atomic<ULONG> refs_{1};
};

// A decoded picture, shared by an image and the bitmaps of its own size made from it: a bitmap
// of a large picture would otherwise be a second copy of it.
using SharedPixels = std::shared_ptr<const nvimgdec::Image>;

class Image final : public Counted<IImage> {
 public:
  Image(nvimgdec::Image img, nvimgdec::Format format)
      : shared_(std::make_shared<const nvimgdec::Image>(std::move(img))), img_(*shared_), format_(format) {}
  const SharedPixels& Pixels() const { return shared_; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Query(riid, IID_IImage, ppv); }

  HRESULT GetPhysicalDimension(SIZE* size) override {
    // Hundredths of a millimetre, 2540 to the inch, rounded down: 100 pixels give 254000 / 96 =
    // 2645. The 64-bit product keeps wide pictures from overflowing.
    if (!size) return E_POINTER;
    // At 96 pixels to the inch.
    size->cx = (LONG)((int64_t)img_.width * 2540 / 96);
    size->cy = (LONG)((int64_t)img_.height * 2540 / 96);
    return S_OK;
  }

  HRESULT GetImageInfo(ImageInfo* info) override {
    if (!info) return E_POINTER;
    std::memset(info, 0, sizeof *info);
    switch (format_) {
      case nvimgdec::Format::Png:
        info->RawDataFormat = ImageFormatPNG;
        break;
      case nvimgdec::Format::Jpeg:
        info->RawDataFormat = ImageFormatJPEG;
        break;
      case nvimgdec::Format::Gif:
        info->RawDataFormat = ImageFormatGIF;
        break;
      default:
        info->RawDataFormat = ImageFormatBMP;
        break;
    }
    // Alpha is judged by the pixels, not the file format: a PNG whose pixels are all 255 is
    // reported as 24-bit RGB. The scan stops at the first pixel that is not opaque.
    bool alpha = false;
    for (uint32_t p : img_.pixels) {
      if ((p >> 24) != 255) {
        alpha = true;
        break;
      }
    }
    info->PixelFormat = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    info->Width = (UINT)img_.width;
    info->Height = (UINT)img_.height;
    info->TileWidth = (UINT)img_.width;
    info->TileHeight = 1;
    info->Xdpi = info->Ydpi = 96.0;
    info->Flags = alpha ? ImageFlagsHasAlpha : 0;
    return S_OK;
  }

  HRESULT Draw(HDC hdc, const RECT* dst, const RECT* src) override {
    if (!dst) return E_INVALIDARG;
    if (src) return E_NOTIMPL;
    // Held until return, so the DC and its bitmap cannot change under the drawing; the scope below
    // is destroyed first and so still writes back under the lock.
    Guard g(Mutex());
    auto dc = GetDc(hdc);
    if (!dc) return E_INVALIDARG;
    int w = dst->right - dst->left, h = dst->bottom - dst->top;
    // Recorded before the size check, so an empty rectangle appears in the record though it draws
    // nothing.
    if (dc->recording) Rec(*dc, "IImage::Draw(" + RectText(*dst) + ")");
    if (w <= 0 || h <= 0) return S_OK;
    nvimgdec::Image scaled;
    const nvimgdec::Image* use = &img_;
    // Resampling comes before the pixel scope, so running out of memory leaves the DC's bitmap
    // untouched.
    if (w != img_.width || h != img_.height) {
      if (!nvimgdec::Resample(img_, w, h, &scaled)) return E_OUTOFMEMORY;
      use = &scaled;
    }
    PixelScope scope(*dc);
    DrawArgb(*dc, dst->left, dst->top, w, h, use->pixels.data());
    return S_OK;
  }

 protected:
  void Destroy() override { delete this; }

 private:
  // Must stay declared before img_: members are initialised in declaration order, and img_ is
  // bound to what this points at.
  SharedPixels shared_;
  const nvimgdec::Image& img_;
  nvimgdec::Format format_;
};

class BitmapImage final : public Counted<IBitmapImage> {
 public:
  explicit BitmapImage(SharedPixels pixels) : shared_(std::move(pixels)), img_(*shared_) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return Query(riid, IID_IBitmapImage, ppv);
  }

  HRESULT GetSize(SIZE* size) override {
    if (!size) return E_POINTER;
    size->cx = img_.width;
    size->cy = img_.height;
    return S_OK;
  }

  HRESULT GetPixelFormatID(PixelFormat* format) override {
    if (!format) return E_POINTER;
    *format = PixelFormat32bppARGB;
    return S_OK;
  }

  HRESULT LockBits(const RECT* rect, UINT flags, PixelFormat format, BitmapData* data) override {
    if (!data) return E_POINTER;
    // The read flag must be set and no other flag with it, since the pixels may be shared with an
    // image.
    if (format != PixelFormat32bppARGB || (flags & ~(UINT)ImageLockModeRead) ||
        !(flags & ImageLockModeRead)) {
      return E_NOTIMPL;
    }
    RECT r = rect ? *rect : RECT{0, 0, img_.width, img_.height};
    if (r.left < 0 || r.top < 0 || r.right > img_.width || r.bottom > img_.height ||
        r.right <= r.left || r.bottom <= r.top) {
      return E_INVALIDARG;
    }
    // One lock at a time. The arguments are checked first, so a refused call does not leave the
    // bitmap locked.
    if (locked_) return E_FAIL;
    locked_ = true;
    data->Width = (UINT)(r.right - r.left);
    data->Height = (UINT)(r.bottom - r.top);
    // The stride is that of the whole picture even for a part of it. In a picture 100 wide, a lock
    // at left 10, top 2 starts at pixel 210 and steps 400 bytes a row.
    data->Stride = img_.width * 4;
    data->PixelFormat = PixelFormat32bppARGB;
    // Locks are for reading only, so the pixels an image shares stay as they are.
    data->Scan0 = const_cast<uint32_t*>(&img_.pixels[(size_t)r.top * img_.width + r.left]);
    data->Reserved = 0;
    return S_OK;
  }

  HRESULT UnlockBits(const BitmapData* data) override {
    if (!data) return E_POINTER;
    if (!locked_) return E_FAIL;
    locked_ = false;
    return S_OK;
  }

 protected:
  void Destroy() override { delete this; }

 private:
  SharedPixels shared_;
  const nvimgdec::Image& img_;
  bool locked_ = false;
};

// The format is found from the bytes themselves, never from a file name. On failure *image is not
// written, so callers set it to null beforehand.
HRESULT FromDecoded(const uint8_t* data, size_t size, IImage** image) {
  nvimgdec::Format f = nvimgdec::Sniff(data, size);
  if (f == nvimgdec::Format::Unknown) return E_FAIL;
  nvimgdec::Image img;
  std::string why;
  if (!nvimgdec::Decode(data, size, f, &img, &why)) return E_FAIL;
  *image = new Image(std::move(img), f);
  return S_OK;
}

class Factory final : public Counted<IImagingFactory> {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return Query(riid, IID_IImagingFactory, ppv);
  }

  HRESULT CreateImageFromFile(const WCHAR* filename, IImage** image) override {
    if (!image) return E_POINTER;
    *image = nullptr;
    if (!filename) return E_INVALIDARG;
    std::vector<uint8_t> bytes;
    // The error code is read straight after the failed read, before another call can replace it.
    if (!nvimgdec::ReadDeviceFile(filename, &bytes)) return HRESULT_FROM_WIN32(GetLastError());
    return FromDecoded(bytes.data(), bytes.size(), image);
  }

  HRESULT CreateImageFromBuffer(const void* buffer, UINT size, BufferDisposalFlag disposal,
                                IImage** image) override {
    if (!image) return E_POINTER;
    *image = nullptr;
    if (!buffer || size == 0) return E_INVALIDARG;
    if (disposal != BufferDisposalFlagNone) return E_NOTIMPL;
    return FromDecoded(static_cast<const uint8_t*>(buffer), size, image);
  }

  HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height, PixelFormat format,
                                InterpolationHint, IBitmapImage** bitmap) override {
    if (!bitmap) return E_POINTER;
    *bitmap = nullptr;
    if (!image) return E_INVALIDARG;
    if (format != PixelFormat32bppARGB) return E_NOTIMPL;
    // Only images of this factory can be turned into bitmaps.
    auto* own = dynamic_cast<Image*>(image);
    if (!own) return E_INVALIDARG;
    const nvimgdec::Image& src = *own->Pixels();
    // A zero takes the source's size for that side alone, without keeping proportions: 200 x 100
    // asked for as 50 x 0 becomes 50 x 100.
    UINT w = width ? width : (UINT)src.width, h = height ? height : (UINT)src.height;
    // Compared while still unsigned, so a huge value is refused here rather than turning negative
    // in the casts to int below.
    if (w > (UINT)nvimgdec::kMaxSide || h > (UINT)nvimgdec::kMaxSide) return E_INVALIDARG;
    if ((int)w == src.width && (int)h == src.height) {
      *bitmap = new BitmapImage(own->Pixels());
      return S_OK;
    }
    nvimgdec::Image out;
    if (!nvimgdec::Resample(src, (int)w, (int)h, &out)) return E_OUTOFMEMORY;
    *bitmap = new BitmapImage(std::make_shared<const nvimgdec::Image>(std::move(out)));
    return S_OK;
  }

 protected:
  void Destroy() override { delete this; }
};

}  // namespace
}  // namespace nvgdi

// Only the first call on a thread returns S_OK; nested ones return S_FALSE but still count and
// need their own CoUninitialize.
HRESULT CoInitializeEx(LPVOID, DWORD) { return nvgdi::t_comInits++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (nvgdi::t_comInits > 0) --nvgdi::t_comInits;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (nvgdi::t_comInits == 0) return CO_E_NOTINITIALIZED;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  if (rclsid == CLSID_CityDatabase) return nvloc::CreateCityDatabase(riid, ppv);
  if (rclsid != CLSID_ImagingFactory) return REGDB_E_CLASSNOTREG;
  auto* f = new nvgdi::Factory;
  // On success the count goes to 2 and the Release below leaves the caller's one. For an
  // unsupported interface it stays 1, so that Release destroys the factory and *ppv is null.
  HRESULT hr = f->QueryInterface(riid, ppv);
  f->Release();
  return hr;
}
