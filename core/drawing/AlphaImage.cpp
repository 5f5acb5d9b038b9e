/*
 * Decodes pictures into four separate byte planes and mixes them over a device context by their
 * alpha. Loading clears the old planes, then goes either through ReadTga, which pulls bytes from a
 * stream over a file or memory, or through DecodeImage, which locks a bitmap made by the shared
 * imaging factory; both allocate the planes and store the top row first. Drawing and the two fills
 * copy the target area into a CDibSection, change its pixels there and copy it back. Apart from
 * LoadResource, which makes the factory itself, the factory paths need InitImagingFactory to have
 * succeeded earlier.
 */
#include "core/drawing/AlphaImage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/drawing/MyHdc.h"
#include "platform/files/files.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"
#include "platform/window/screen.h"

namespace {

// The program's imaging factory and the lock that making and releasing it take: both may race
// when a resource is first loaded on two threads. Readers load the pointer without the lock.
struct CFactoryState {
  std::mutex making;
  std::atomic<IImagingFactory*> factory{nullptr};
};

// A function-local static is built on first use, and the language makes that construction happen
// once even when two threads arrive together, so the mutex exists before anyone locks it.
CFactoryState& FactoryState() {
  static CFactoryState state;
  return state;
}

// The exact cosines of 0, 6, 12, ... 174 degrees.
const double kCosineTable[30] = {
    1.0,
    0.99452189536827333692,
    0.97814760073380563793,
    0.95105651629515357212,
    0.91354545764260089550,
    0.86602540378443864676,
    0.80901699437494742410,
    0.74314482547739423501,
    0.66913060635885821383,
    0.58778525229247312917,
    0.5,
    0.40673664307580020775,
    0.30901699437494742410,
    0.20791169081775933710,
    0.10452846326765347140,
    0.0,
    -0.10452846326765347140,
    -0.20791169081775933710,
    -0.30901699437494742410,
    -0.40673664307580020775,
    -0.5,
    -0.58778525229247312917,
    -0.66913060635885821383,
    -0.74314482547739423501,
    -0.80901699437494742410,
    -0.86602540378443864676,
    -0.91354545764260089550,
    -0.95105651629515357212,
    -0.97814760073380563793,
    -0.99452189536827333692,
};

// Brings any count into 0 to 59. The % operator keeps the sign of its left side, so -1 gives -1
// and needs the added 60 to become 59, while -60 gives 0 and stays.
int NormaliseSteps(int steps) {
  int s = steps % 60;
  return s < 0 ? s + 60 : s;
}

// Divides by 255 with rounding, using shifts only. Source 200 over destination 100 at alpha 128
// gives t = 12700 + 25600 + 128 = 38428, then (38428 + 150) >> 8 = 150. Alpha 0 returns the
// destination exactly and alpha 255 the source, and t stays below 65536, so the result fits a
// byte.
BYTE Mix(BYTE source, BYTE dest, BYTE alpha) {
  unsigned t = (unsigned)dest * (255u - alpha) + (unsigned)source * alpha + 128u;
  return (BYTE)((t + (t >> 8)) >> 8);
}

BYTE ClampOpacity(int opacity) { return (BYTE)(opacity < 0 ? 0 : opacity > 255 ? 255 : opacity); }

// An image resource of the module: found, sized and loaded, or not there.
class CResourceData {
 public:
  // A null module counts as not found here, whereas FindResourceW itself would search the
  // program's own executable. Nothing is freed afterwards, because the locked bytes belong to the
  // module and last as long as it stays loaded.
  CResourceData(HMODULE module, UINT id, LPCWSTR type) {
    HRSRC info = module ? FindResourceW(module, MAKEINTRESOURCEW(id), type) : nullptr;
    if (!info) return;
    m_size = SizeofResource(module, info);
    HGLOBAL data = LoadResource(module, info);
    m_data = data ? LockResource(data) : nullptr;
  }
  // Both tests are needed: the size is stored before the load, so it can be above zero while the
  // data pointer is still null.
  bool Found() const { return m_data && m_size > 0; }
  const void* Data() const { return m_data; }
  DWORD Size() const { return m_size; }

 private:
  const void* m_data = nullptr;
  DWORD m_size = 0;
};

}  // namespace

// The bytes of a TGA, from a file or from memory; every read says whether it got all it asked.
class CTgaStream {
 public:
  virtual ~CTgaStream() = default;
  virtual bool Read(void* buffer, size_t size) = 0;
};

namespace {

class CTgaFileStream : public CTgaStream {
 public:
  // Borrows the open file; LoadTgaFile closes it after ReadTga returns.
  explicit CTgaFileStream(std::FILE* file) : m_file(file) {}
  bool Read(void* buffer, size_t size) override {
    return size == 0 || std::fread(buffer, 1, size, m_file) == size;
  }

 private:
  std::FILE* m_file;
};

class CTgaMemoryStream : public CTgaStream {
 public:
  CTgaMemoryStream(const void* data, size_t size)
      : m_data(static_cast<const BYTE*>(data)), m_size(size) {}
  bool Read(void* buffer, size_t size) override {
    // The offset never passes the size, so this subtraction cannot wrap. Adding size to the offset
    // and comparing the sum could overflow for a huge request. A refused read leaves the offset
    // where it was.
    if (size > m_size - m_offset) return false;
    std::memcpy(buffer, m_data + m_offset, size);
    m_offset += size;
    return true;
  }

 private:
  const BYTE* m_data;
  size_t m_size;
  size_t m_offset = 0;
};

}  // namespace

// ---- imaging factory -------------------------------------------------------------------------

IImagingFactory* GetImagingFactory() { return FactoryState().factory.load(); }

// Existence is checked again under the lock, so of two threads that both saw no factory only the
// first makes one. A failed creation stores null, which lets a later call try again.
void InitImagingFactory() {
  CFactoryState& state = FactoryState();
  std::lock_guard<std::mutex> guard(state.making);
  if (state.factory.load()) return;
  CoInitializeEx(nullptr, 0);
  IImagingFactory* factory = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IImagingFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) factory = nullptr;
  state.factory.store(factory);
}

// GetImagingFactory hands out the pointer without adding a reference, so this must wait until no
// thread is still decoding or drawing with the factory. The pointer is taken out before it is
// released, so later callers get null, and the release comes before CoUninitialize, which may
// unload the library that implements the object.
void ReleaseImagingFactory() {
  CFactoryState& state = FactoryState();
  std::lock_guard<std::mutex> guard(state.making);
  IImagingFactory* factory = state.factory.exchange(nullptr);
  if (factory) factory->Release();
  CoUninitialize();
}

// ---- DIB section -----------------------------------------------------------------------------

CDibSection::CDibSection()
    : m_Bits(nullptr), m_Bitmap(nullptr), m_Stride(0), m_Height(0), m_Width(0) {}

CDibSection::~CDibSection() {
  if (m_Bitmap) DeleteObject(m_Bitmap);
}

// The old bitmap and all fields go first, so a failure at any later point leaves an empty section
// and not one with stale pointers or sizes.
bool CDibSection::Create(int width, int height) {
  if (m_Bitmap) DeleteObject(m_Bitmap);
  m_Bitmap = nullptr;
  m_Bits = nullptr;
  m_Stride = m_Width = m_Height = 0;
  if (width <= 0 || height <= 0) return false;

  // A width of 5 gives a stride of 8, hence rows of 24 bytes. GDI pads each row to a multiple of 4
  // bytes, and with this width there is nothing left to pad, so the address that Pixel computes
  // matches the real layout.
  int stride = (width + 3) & ~3;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = stride;
  // A negative height makes the section top-down, so row 0 in memory is the top row on the screen;
  // Pixel depends on it.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = (DWORD)stride * (DWORD)height * 3;

  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (screen) ReleaseDC(nullptr, screen);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    return false;
  }
  m_Bitmap = bitmap;
  // The bits are part of the bitmap and vanish with DeleteObject, so they are never freed
  // separately.
  m_Bits = static_cast<BYTE*>(bits);
  m_Stride = stride;
  m_Width = width;
  m_Height = height;
  return true;
}

// Fails for an empty rectangle through Create. When the copy itself fails the section still exists
// but its contents must not be used, so callers test the result before they mix.
bool CDibSection::CopyFromDc(HDC dc, const RECT& rect) {
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  if (!Create(width, height)) return false;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return false;
  HGDIOBJ previous = SelectObject(memory, m_Bitmap);
  BOOL copied = BitBlt(memory, 0, 0, width, height, dc, rect.left, rect.top, SRCCOPY);
  // The bitmap has to leave the memory DC here, because a bitmap selected into a DC cannot be
  // deleted or selected into another one, and CopyToDc selects it again.
  SelectObject(memory, previous);
  DeleteDC(memory);
  return copied != FALSE;
}

BOOL CDibSection::CopyToDc(HDC dc, int x, int y) {
  if (!m_Bitmap) return FALSE;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return FALSE;
  HGDIOBJ previous = SelectObject(memory, m_Bitmap);
  // Uses the true width and not the stride, so the padding pixels at the end of each row never
  // reach the target.
  BOOL copied = BitBlt(dc, x, y, m_Width, m_Height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
  return copied;
}

// ---- the image -------------------------------------------------------------------------------

CAlphaImage::CAlphaImage()
    : m_Red(nullptr),
      m_Green(nullptr),
      m_Blue(nullptr),
      m_Alpha(nullptr),
      m_Height(0),
      m_Width(0),
      m_Source(kSourceNone) {}

CAlphaImage::~CAlphaImage() { Clear(); }

// Can be called repeatedly or on an empty image, as deleting null does nothing. The loaders call
// it before AllocatePlanes, which overwrites the pointers without freeing what they held.
void CAlphaImage::Clear() {
  delete[] m_Red;
  delete[] m_Green;
  delete[] m_Blue;
  delete[] m_Alpha;
  m_Red = m_Green = m_Blue = m_Alpha = nullptr;
  m_Height = 0;
  m_Width = 0;
  m_Source = kSourceNone;
}

// Expects an image that was just cleared and a size that was already checked. The planes start
// with undefined contents, so the caller must fill every pixel or clear the image again. The count
// is formed in size_t to keep the product out of int.
void CAlphaImage::AllocatePlanes(int width, int height) {
  size_t count = (size_t)width * (size_t)height;
  m_Red = new BYTE[count];
  m_Green = new BYTE[count];
  m_Blue = new BYTE[count];
  m_Alpha = new BYTE[count];
  m_Width = width;
  m_Height = height;
}

HRESULT CAlphaImage::LoadFile(LPCWSTR path) {
  Clear();
  size_t length = path ? wcslen(path) : 0;
  if (length < 5) return E_FAIL;
  // The length test above guarantees at least one character before the extension, so stepping back
  // 4 characters stays inside the string.
  if (_wcsicmp(path + length - 4, u".tga") == 0) return LoadTgaFile(path);
  if (!GetImagingFactory()) return E_FAIL;
  HRESULT hr = LoadWithImagingApi(path, 0, 0);
  // DecodeImage leaves the source at none, so the mark for an imaging file is set here, after
  // success only.
  if (SUCCEEDED(hr)) m_Source = kSourceImagingFile;
  return hr;
}

HRESULT CAlphaImage::LoadResource(HMODULE module, UINT id) {
  if (!GetImagingFactory()) InitImagingFactory();
  Clear();
  if (GetImagingFactory()) {
    CResourceData png(module, id, u"PNG");
    // Once a PNG item is found its result is final: if decoding fails, the TARGA item is not
    // tried. Without a factory the PNG lookup is skipped and only TARGA can succeed.
    if (png.Found()) return LoadFromBuffer(png.Data(), png.Size(), 0, 0);
  }
  CResourceData tga(module, id, u"TARGA");
  if (!tga.Found()) return E_FAIL;
  return LoadTgaMemory(tga.Data(), tga.Size());
}

// ---- TGA reader ------------------------------------------------------------------------------

HRESULT CAlphaImage::LoadTgaFile(LPCWSTR path) {
  Clear();
  std::FILE* file = path ? _wfopen(path, u"rb") : nullptr;
  if (!file) return E_FAIL;
  CTgaFileStream stream(file);
  HRESULT hr = ReadTga(stream);
  std::fclose(file);
  return hr;
}

HRESULT CAlphaImage::LoadTgaMemory(const void* data, DWORD size) {
  Clear();
  if (!data) return E_FAIL;
  CTgaMemoryStream stream(data, size);
  return ReadTga(stream);
}

// Needs a cleared image, which both callers provide. All header checks come before the planes are
// allocated, so a refused header leaves the image empty. A stream that ends early fills only part
// of the planes, and these are then freed at the end.
HRESULT CAlphaImage::ReadTga(CTgaStream& stream) {
  BYTE header[18];
  if (!stream.Read(header, sizeof header)) return E_FAIL;
  int idLength = header[0];
  int colourMapType = header[1];
  int imageType = header[2];
  // Sizes are stored low byte first: bytes 0x40 and 0x01 give 64 + 256 = 320.
  int width = header[12] | (header[13] << 8);
  int height = header[14] | (header[15] << 8);
  int depth = header[16];
  int descriptor = header[17];
  if (colourMapType != 0 || (imageType != 2 && imageType != 10)) return E_FAIL;
  if (depth != 24 && depth != 32) return E_FAIL;
  // The pixel limit matters beside the side limit: 4096 by 4096 is exactly 16777216 and passes,
  // while 8192 by 8192 is within both sides but holds four times as many pixels and is refused.
  if (width <= 0 || height <= 0 || width > kMaxTgaSide || height > kMaxTgaSide ||
      (long long)width * height > kMaxTgaPixels) {
    return E_FAIL;
  }
  // The identification length is one byte, so 255 bytes hold the longest one. It has to be read
  // past, since the pixels follow it.
  BYTE skipped[255];
  if (!stream.Read(skipped, (size_t)idLength)) return E_FAIL;
  AllocatePlanes(width, height);

  const int bytesPerPixel = depth / 8;
  const bool topLeftOrigin = (descriptor & 0x20) != 0;
  const bool runLength = imageType == 10;
  BYTE* row = new BYTE[(size_t)width * bytesPerPixel];

  // A run-length packet may run past the end of a row; what is left of it carries on into the
  // next row, as a packet is a run of pixels in file order.
  int packetLeft = 0;
  bool packetIsRun = false;
  BYTE runPixel[4] = {0, 0, 0, 255};
  bool ok = true;
  for (int j = 0; j < height && ok; ++j) {
    // Files with a bottom origin store the lowest row first, so file row 0 of a picture 4 rows
    // high lands in plane row 3. The planes come out top-down either way.
    size_t base = (size_t)(topLeftOrigin ? j : height - 1 - j) * width;
    if (!runLength) {
      if (!stream.Read(row, (size_t)width * bytesPerPixel)) {
        ok = false;
        break;
      }
      for (int x = 0; x < width; ++x) {
        const BYTE* p = row + (size_t)x * bytesPerPixel;
        m_Blue[base + x] = p[0];
        m_Green[base + x] = p[1];
        m_Red[base + x] = p[2];
        // A 24-bit pixel has no fourth byte; reading p[3] would take the next pixel's blue, or run
        // past the buffer at the end of the row.
        m_Alpha[base + x] = bytesPerPixel == 4 ? p[3] : 255;
      }
      continue;
    }
    int x = 0;
    while (x < width) {
      // A new packet header is read only when the previous packet is used up, not at each row
      // start. The packet count, its kind and the run pixel live outside the row loop for this
      // reason.
      if (packetLeft == 0) {
        BYTE packet;
        if (!stream.Read(&packet, 1)) {
          ok = false;
          break;
        }
        // The low seven bits hold the count less one, so a packet covers 1 to 128 pixels: 0x83 is
        // one pixel repeated 4 times, 0x03 is 4 separate pixels.
        packetLeft = (packet & 0x7F) + 1;
        packetIsRun = (packet & 0x80) != 0;
        if (packetIsRun) {
          if (!stream.Read(runPixel, (size_t)bytesPerPixel)) {
            ok = false;
            break;
          }
          if (bytesPerPixel == 3) runPixel[3] = 255;
        }
      }
      // Takes no more than the row has room for. With a width of 10, x at 8 and 5 pixels left in
      // the packet, n is 2 and the other 3 go to the next row. This also keeps a raw read within
      // the row buffer.
      int n = packetLeft < width - x ? packetLeft : width - x;
      if (!packetIsRun && !stream.Read(row, (size_t)n * bytesPerPixel)) {
        ok = false;
        break;
      }
      for (int i = 0; i < n; ++i, ++x) {
        const BYTE* p = packetIsRun ? runPixel : row + (size_t)i * bytesPerPixel;
        m_Blue[base + x] = p[0];
        m_Green[base + x] = p[1];
        m_Red[base + x] = p[2];
        m_Alpha[base + x] = packetIsRun || bytesPerPixel == 4 ? p[3] : 255;
      }
      packetLeft -= n;
    }
  }
  delete[] row;
  if (!ok) {
    Clear();
    return E_FAIL;
  }
  m_Source = kSourceTga;
  return S_OK;
}

// ---- imaging factory decoding ----------------------------------------------------------------

HRESULT CAlphaImage::LoadWithImagingApi(LPCWSTR path, int width, int height) {
  Clear();
  IImagingFactory* factory = GetImagingFactory();
  if (!factory || !path) return E_FAIL;
  IImage* image = nullptr;
  if (FAILED(factory->CreateImageFromFile(path, &image)) || !image) return E_FAIL;
  HRESULT hr = DecodeImage(image, width, height);
  image->Release();
  return hr;
}

// The picture is decoded and released before returning, so the caller may drop the bytes as soon
// as this call ends. BufferDisposalFlagNone tells the imaging library not to free them.
HRESULT CAlphaImage::LoadFromBuffer(const void* data, UINT size, int width, int height) {
  Clear();
  IImagingFactory* factory = GetImagingFactory();
  if (!data || size == 0 || !factory) return E_INVALIDARG;
  IImage* image = nullptr;
  if (FAILED(factory->CreateImageFromBuffer(data, size, BufferDisposalFlagNone, &image)) ||
      !image) {
    return E_FAIL;
  }
  HRESULT hr = DecodeImage(image, width, height);
  image->Release();
  return hr;
}

// Asks the factory for a 32-bit bitmap of the wanted size and splits its pixels into planes. The
// image stays the caller's to release; the bitmap made here is released on the way out, and the
// planes are kept only if the pixels were really copied.
HRESULT CAlphaImage::DecodeImage(IImage* image, int width, int height) {
  Clear();
  IImagingFactory* factory = GetImagingFactory();
  if (!image || !factory) return E_FAIL;
  ImageInfo info = {};
  if (FAILED(image->GetImageInfo(&info))) return E_FAIL;
  if (width > 0 && height < 1 && info.Width != 0) {
    // For a 400 by 200 picture and a requested width of 100, the height becomes 100 * 200 / 400 =
    // 50, rounded down. The zero tests in the conditions prevent a division by zero.
    height = (int)((unsigned)width * info.Height / info.Width);
  } else if (width < 1 && height > 0 && info.Height != 0) {
    width = (int)((unsigned)height * info.Width / info.Height);
  }
  if (width < 1) width = 0;
  if (height < 1) height = 0;

  IBitmapImage* bitmap = nullptr;
  if (FAILED(factory->CreateBitmapFromImage(image, (UINT)width, (UINT)height, PixelFormat32bppARGB,
                                            InterpolationHintDefault, &bitmap)) ||
      !bitmap) {
    return E_FAIL;
  }
  // A size of zero let the library choose the picture's own size, but the lock rectangle and the
  // planes need real numbers, so they are filled in only after the bitmap was made.
  if (width == 0) width = (int)info.Width;
  if (height == 0) height = (int)info.Height;
  HRESULT hr = E_FAIL;
  RECT rect = {0, 0, width, height};
  BitmapData data = {};
  if (width > 0 && height > 0 &&
      SUCCEEDED(bitmap->LockBits(&rect, ImageLockModeRead, PixelFormat32bppARGB, &data))) {
    // The copy loops trust width and height, so they run only if the locked area has exactly these
    // dimensions.
    if (data.Scan0 && data.Width == (UINT)width && data.Height == (UINT)height) {
      // The platform holds the picture at this size already, so the planes are no larger.
      AllocatePlanes(width, height);
      for (int y = 0; y < height; ++y) {
        // Each row start is computed from the stride, which may exceed width * 4 or be negative
        // for bottom-up storage; the signed type keeps the negative case right.
        const BYTE* src = static_cast<const BYTE*>(data.Scan0) + (ptrdiff_t)y * data.Stride;
        size_t base = (size_t)y * width;
        for (int x = 0; x < width; ++x, src += 4) {
          m_Blue[base + x] = src[0];
          m_Green[base + x] = src[1];
          m_Red[base + x] = src[2];
          m_Alpha[base + x] = src[3];
        }
      }
      hr = S_OK;
    }
    // Runs even when the dimensions did not match, because every successful lock must be undone
    // before the bitmap is released.
    bitmap->UnlockBits(&data);
  }
  bitmap->Release();
  if (FAILED(hr)) Clear();
  return hr;
}

// ---- rotation --------------------------------------------------------------------------------

double CosineOfSteps(int steps) {
  // The second half turn is the first with its sign reversed: step 40, which is 240 degrees, reads
  // entry 10 and gives -0.5.
  int s = NormaliseSteps(steps);
  return s < 30 ? kCosineTable[s] : -kCosineTable[s - 30];
}

// Uses sin(a) = cos(a + 270 degrees), and 270 degrees are 45 steps. Step 15 becomes 60, then 0,
// and gives 1. Normalising before the addition keeps very large counts from overflowing.
double SineOfSteps(int steps) { return CosineOfSteps((NormaliseSteps(steps) + 45) % 60); }

BYTE CAlphaImage::SampleBilinear(const BYTE* plane, int width, int x0, int y0, int x1, int y1,
                                 double fx, double fy) {
  // The four weights are the areas opposite each neighbour. Each weight and each product is
  // truncated on its own, so four neighbours of 255 at fx = fy = 0.5 give 63 each and 252
  // together.
  int w00 = (int)((1.0 - fx) * (1.0 - fy) * 256.0);
  int w10 = (int)(fx * (1.0 - fy) * 256.0);
  int w01 = (int)((1.0 - fx) * fy * 256.0);
  int w11 = (int)(fx * fy * 256.0);
  int sum = plane[(size_t)y0 * width + x0] * w00 / 256 +
            plane[(size_t)y0 * width + x1] * w10 / 256 +
            plane[(size_t)y1 * width + x0] * w01 / 256 + plane[(size_t)y1 * width + x1] * w11 / 256;
  return (BYTE)(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}

// Works backwards: for each target pixel it computes where the colour comes from, so the result
// has no holes. The size stays the same, and corners turned out of the frame are lost. The results
// go to new planes because the old ones are still being sampled until the loop ends.
bool CAlphaImage::Rotate(int steps) {
  steps = NormaliseSteps(steps);
  if (!m_Alpha || m_Width <= 0 || m_Height <= 0) return false;
  size_t count = (size_t)m_Width * m_Height;
  BYTE* red = new BYTE[count];
  BYTE* green = new BYTE[count];
  BYTE* blue = new BYTE[count];
  BYTE* alpha = new BYTE[count];
  std::memset(red, 0, count);
  std::memset(green, 0, count);
  std::memset(blue, 0, count);
  // Alpha zero is what makes the pixels skipped below transparent, as drawing passes over them.
  std::memset(alpha, 0, count);

  const int cx = m_Width / 2;
  const int cy = m_Height / 2;
  const double c = CosineOfSteps(steps);
  const double s = SineOfSteps(steps);
  for (int y = 0; y < m_Height; ++y) {
    for (int x = 0; x < m_Width; ++x) {
      // This is the inverse turn. At 15 steps c is 0 and s is 1, so the target 10 pixels right of
      // the centre reads the source 10 pixels above it: the top moves to the right, which is
      // clockwise.
      double sx = (x - cx) * c + (y - cy) * s + cx;
      double sy = (y - cy) * c - (x - cx) * s + cy;
      // Far-away points must not overflow the conversion: they fall outside anyway.
      if (!(sx > -2.0 && sx < m_Width + 1.0 && sy > -2.0 && sy < m_Height + 1.0)) continue;
      // The conversion cuts towards zero, so a position of -0.5 gives x0 = x1 = 0 and fx = -0.5.
      // The weights, 1.5 and -0.5 across, still add up to 1 and yield the edge pixel itself.
      int x0 = (int)sx;
      int x1 = (int)(sx + 1.0);
      int y0 = (int)sy;
      int y1 = (int)(sy + 1.0);
      if (x0 < 0 || x0 >= m_Width || x1 < 0 || x1 >= m_Width || y0 < 0 || y0 >= m_Height ||
          y1 < 0 || y1 >= m_Height) {
        continue;
      }
      double fx = sx - x0;
      double fy = sy - y0;
      size_t at = (size_t)y * m_Width + x;
      red[at] = SampleBilinear(m_Red, m_Width, x0, y0, x1, y1, fx, fy);
      green[at] = SampleBilinear(m_Green, m_Width, x0, y0, x1, y1, fx, fy);
      blue[at] = SampleBilinear(m_Blue, m_Width, x0, y0, x1, y1, fx, fy);
      alpha[at] = SampleBilinear(m_Alpha, m_Width, x0, y0, x1, y1, fx, fy);
    }
  }
  std::memcpy(m_Red, red, count);
  std::memcpy(m_Green, green, count);
  std::memcpy(m_Blue, blue, count);
  std::memcpy(m_Alpha, alpha, count);
  delete[] red;
  delete[] green;
  delete[] blue;
  delete[] alpha;
  return true;
}

// ---- drawing ---------------------------------------------------------------------------------

bool CAlphaImage::Draw(HDC dc, int x, int y, int width, int height) {
  if (!m_Alpha) return false;
  if (width == -1) width = m_Width;
  if (height == -1) height = m_Height;
  return DrawTiled(dc, x, y, width, height);
}

bool CAlphaImage::DrawTiled(HDC dc, int x, int y, int width, int height) {
  if (!m_Alpha || m_Width <= 0 || m_Height <= 0 || width <= 0 || height <= 0) return false;
  CDibSection dib;
  RECT area = {x, y, x + width, y + height};
  // Only what the DC can show is mixed: a picture far larger than the screen would otherwise
  // cost a copy of its whole area at every draw.
  RECT clip{};
  const int kind = GetClipBox(dc, &clip);
  // With nothing visible there is nothing to draw, which counts as success. If the clip box cannot
  // be found, the whole area is mixed.
  if (kind == NULLREGION) return true;
  if (kind != RGN_ERROR) {
    area.left = std::max(area.left, clip.left);
    area.top = std::max(area.top, clip.top);
    area.right = std::min(area.right, clip.right);
    area.bottom = std::min(area.bottom, clip.bottom);
    if (area.left >= area.right || area.top >= area.bottom) return true;
  }
  if (!dib.CopyFromDc(dc, area)) return false;
  const int shownWidth = area.right - area.left;
  const int shownHeight = area.bottom - area.top;
  // Keeps the tile pattern tied to x and y and not to the visible corner. With x at -30, a clip
  // starting at 0 and a picture 20 wide, the first visible column is 30 % 20 = 10.
  const int skipX = area.left - x;
  const int skipY = area.top - y;
  for (int r = 0; r < shownHeight; ++r) {
    size_t rowBase = (size_t)((r + skipY) % m_Height) * m_Width;
    for (int c = 0; c < shownWidth; ++c) {
      size_t at = rowBase + (size_t)((c + skipX) % m_Width);
      BYTE a = m_Alpha[at];
      if (a == 0) continue;
      BYTE* p = dib.Pixel(c, r);
      // Gives the same bytes as mixing at 255 would, without the arithmetic.
      if (a == 255) {
        p[0] = m_Blue[at];
        p[1] = m_Green[at];
        p[2] = m_Red[at];
      } else {
        BlendChannels(m_Red[at], m_Green[at], m_Blue[at], p[2], p[1], p[0], a, &p[2], &p[1], &p[0]);
      }
    }
  }
  dib.CopyToDc(dc, area.left, area.top);
  return true;
}

// The inputs are passed by value, so the outputs may point at the very destination bytes that were
// read, as the callers here do.
void BlendChannels(BYTE sourceRed, BYTE sourceGreen, BYTE sourceBlue, BYTE destRed, BYTE destGreen,
                   BYTE destBlue, BYTE alpha, BYTE* outRed, BYTE* outGreen, BYTE* outBlue) {
  *outRed = Mix(sourceRed, destRed, alpha);
  *outGreen = Mix(sourceGreen, destGreen, alpha);
  *outBlue = Mix(sourceBlue, destBlue, alpha);
}

// Mixes the whole rectangle without cutting it to the clip box as DrawTiled does. Opacity outside
// 0 to 255 is clamped, so 300 acts as 255.
bool AlphaFillRect(HDC dc, int x, int y, int width, int height, COLORREF colour, int opacity) {
  if (width <= 0 || height <= 0) return false;
  CDibSection dib;
  RECT area = {x, y, x + width, y + height};
  if (!dib.CopyFromDc(dc, area)) return false;
  BYTE a = ClampOpacity(opacity);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      BYTE* p = dib.Pixel(c, r);
      BlendChannels(GetRValue(colour), GetGValue(colour), GetBValue(colour), p[2], p[1], p[0], a,
                    &p[2], &p[1], &p[0]);
    }
  }
  dib.CopyToDc(dc, x, y);
  return true;
}

// Lets GDI draw the shape on a separate surface, then uses that surface as a mask while mixing
// into the copy of the target area.
bool AlphaFillEllipse(HDC dc, int x, int y, int width, int height, COLORREF colour, int opacity) {
  if (width <= 0 || height <= 0) return false;
  if (!(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT)) return false;
  CDibSection dib;
  RECT area = {x, y, x + width, y + height};
  if (!dib.CopyFromDc(dc, area)) return false;

  // The ellipse is drawn on a plain background of another colour; what differs from the
  // background afterwards is the ellipse, edge pixels included.
  COLORREF solid = colour & 0xFFFFFF;
  TMyHdc shape(dc, width, height, true,
               solid == RGB(255, 255, 255) ? RGB(0, 0, 0) : RGB(255, 255, 255));
  HDC memory = shape.GetDC();
  if (!memory || !shape.GetBitmap()) return false;
  HPEN pen = CreatePen(PS_SOLID, 1, solid);
  HBRUSH brush = CreateSolidBrush(solid);
  HGDIOBJ oldPen = pen ? SelectObject(memory, pen) : nullptr;
  HGDIOBJ oldBrush = brush ? SelectObject(memory, brush) : nullptr;
  Ellipse(memory, 0, 0, width, height);
  // The old pen and brush go back first, since GDI objects must not be deleted while they are
  // selected into a DC.
  if (oldPen) SelectObject(memory, oldPen);
  if (oldBrush) SelectObject(memory, oldBrush);
  if (pen) DeleteObject(pen);
  if (brush) DeleteObject(brush);

  BYTE a = ClampOpacity(opacity);
  // The background is read back from the surface and not taken from the requested colour, because
  // a bitmap of lower colour depth may store a slightly different one and every pixel would then
  // count as ellipse.
  COLORREF outside = GetPixel(memory, 0, 0);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      COLORREF inside = GetPixel(memory, c, r);
      if (inside == outside) continue;
      BYTE* p = dib.Pixel(c, r);
      BlendChannels(GetRValue(inside), GetGValue(inside), GetBValue(inside), p[2], p[1], p[0], a,
                    &p[2], &p[1], &p[0]);
    }
  }
  shape.Destroy();
  dib.CopyToDc(dc, x, y);
  return true;
}

// The file never enters the planes of the image object, which may be null. The factory is not made
// here, so it has to exist already.
HRESULT DrawImageFile(CAlphaImage* image, LPCWSTR path, HDC dc, int x, int y) {
  if (image) image->m_Source = CAlphaImage::kSourceNone;
  if (!path || wcslen(path) < 5) return E_FAIL;
  if (image) image->Clear();
  IImagingFactory* factory = GetImagingFactory();
  if (!factory) return E_FAIL;
  IImage* picture = nullptr;
  if (FAILED(factory->CreateImageFromFile(path, &picture)) || !picture) return E_FAIL;
  ImageInfo info = {};
  HRESULT hr = picture->GetImageInfo(&info);
  if (SUCCEEDED(hr)) {
    RECT rect = {x, y, x + (LONG)info.Width, y + (LONG)info.Height};
    hr = picture->Draw(dc, &rect, nullptr);
  }
  picture->Release();
  return hr;
}

// On success the new surface is independent of the image object, which receives no pixels and may
// be null.
TMyHdc* LoadImageFileToHdc(CAlphaImage* image, HDC referenceDc, LPCWSTR path) {
  if (image) image->m_Source = CAlphaImage::kSourceNone;
  if (!path || wcslen(path) < 5) return nullptr;
  if (image) image->Clear();
  IImagingFactory* factory = GetImagingFactory();
  if (!factory) return nullptr;
  IImage* picture = nullptr;
  if (FAILED(factory->CreateImageFromFile(path, &picture)) || !picture) return nullptr;
  TMyHdc* result = nullptr;
  ImageInfo info = {};
  if (SUCCEEDED(picture->GetImageInfo(&info)) && info.Width > 0 && info.Height > 0) {
    result = new TMyHdc(referenceDc, (int)info.Width, (int)info.Height, false, 0);
    RECT rect = {0, 0, (LONG)info.Width, (LONG)info.Height};
    // A picture too large for a drawing surface gets none: the surface is the failure to test.
    if (!result->GetDC() || FAILED(picture->Draw(result->GetDC(), &rect, nullptr))) {
      delete result;
      result = nullptr;
    }
  }
  picture->Release();
  return result;
}
