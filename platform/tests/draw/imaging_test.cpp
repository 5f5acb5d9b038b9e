// The imaging API and the decoders behind it, on small fixture pictures (made by
// fixtures/make_fixtures.py); damaged, truncated and oversized pictures are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/draw/decode.h"
#include "platform/draw/gdi.h"
#include "platform/draw/imaging.h"
#include "platform/files/files.h"
#include "platform/resource/bundle_format.h"
#include "platform/testing/testing.h"

namespace fs = std::filesystem;
using nvimgdec::Format;

namespace {

// Reads the whole file as raw bytes. Helpers that return a value cannot use ASSERT macros, so a
// missing or empty file only records a failure and the caller goes on with an empty vector.
std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(NV_TEST_DATA_DIR) + "/fixtures/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  EXPECT_FALSE(s.empty()) << name;
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Puts a fixture where a device path leads on the host, making the directories first because
// copy_file does not. An existing copy is replaced, so a rerun does not fail on it.
void Install(const std::string& name, const std::u16string& device) {
  std::string to = nvfs::MapPath(device.c_str());
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(std::string(NV_TEST_DATA_DIR) + "/fixtures/" + name, to,
                fs::copy_options::overwrite_existing);
}

// Decodes one frame, counted from 0, of a fixture that must be good. A refusal is recorded with
// the decoder's reason but does not stop the test, so a caller that indexes pixels should check
// the size first.
nvimgdec::Image Decoded(const std::string& name, Format f, int frame = 0, int* frames = nullptr) {
  std::vector<uint8_t> d = Fixture(name);
  nvimgdec::Image img;
  std::string why;
  EXPECT_TRUE(nvimgdec::Decode(d.data(), d.size(), f, &img, &why, frame, frames))
      << name << ": " << why;
  return img;
}

// The RGBA fixture's pixels as 0xAARRGGBB.
const std::vector<uint32_t> kRgba = {0xFFFF0000, 0x8000FF00, 0x000000FF,
                                     0xFF0A141E, 0xFFC86432, 0x40FFFFFF};

TEST(Imaging, DecodersReadEveryFixture) {
  nvimgdec::Image png = Decoded("rgba.png", Format::Png);
  EXPECT_EQ(png.width, 3);
  EXPECT_EQ(png.height, 2);
  EXPECT_EQ(png.pixels, kRgba);

  nvimgdec::Image inter = Decoded("interlaced.png", Format::Png);
  ASSERT_EQ(inter.width, 5);
  // The expected colour is computed from the position, so a pixel put in the wrong place by the
  // interlace passes shows up. Pixel (3, 2) must be 0xFF966407: red 150, green 100, blue 7. The
  // largest product, 4 * 50 = 200, still fits a byte.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(inter.pixels[y * 5 + x],
                0xFF000000u | (uint32_t)(x * 50) << 16 | (uint32_t)(y * 50) << 8 | 7);

  nvimgdec::Image pal = Decoded("palette.png", Format::Png);
  EXPECT_EQ(pal.pixels, (std::vector<uint32_t>{0x00000000, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000}));

  // JPEG is lossy: the halves keep their colour within a few levels.
  nvimgdec::Image jpg = Decoded("photo.jpg", Format::Jpeg);
  ASSERT_EQ(jpg.width, 16);
  ASSERT_EQ(jpg.height, 8);
  // Compares the four channels one by one, alpha included. The casts to int come before the
  // subtraction because an unsigned difference below zero would wrap to a huge number.
  auto near = [](uint32_t p, uint32_t want) {
    for (int s = 0; s < 32; s += 8) {
      if (std::abs((int)((p >> s) & 0xFF) - (int)((want >> s) & 0xFF)) > 12) return false;
    }
    return true;
  };
  // Both samples are in row 4, at columns 2 and 13, well away from the seam between the halves at
  // column 8, where compression could mix the two colours.
  EXPECT_TRUE(near(jpg.pixels[4 * 16 + 2], 0xFFFF0000));
  EXPECT_TRUE(near(jpg.pixels[4 * 16 + 13], 0xFF0000FF));
  nvimgdec::Image grey = Decoded("grey.jpg", Format::Jpeg);
  EXPECT_TRUE(near(grey.pixels[10], 0xFF808080));

  EXPECT_EQ(Decoded("rgb24.bmp", Format::Bmp).pixels,
            (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0A141E, 0xFFC86432,
                                   0xFFFFFFFF}));
  // Index 0 comes out as opaque black here, while the palette PNG above gives a fully transparent
  // pixel in the same place.
  EXPECT_EQ(Decoded("pal8.bmp", Format::Bmp).pixels,
            (std::vector<uint32_t>{0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000}));
  // Run-length: the bottom row a run of red, the top row 2 1 2 and one pixel never written.
  EXPECT_EQ(Decoded("rle8.bmp", Format::Bmp).pixels,
            (std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0x00000000, 0xFFFF0000,
                                   0xFFFF0000, 0xFFFF0000, 0xFFFF0000}));

  EXPECT_EQ(Decoded("rle_bottom.tga", Format::Tga).pixels, kRgba);
  // This picture must give the same colours with full alpha, so 0x8000FF00 is expected as
  // 0xFF00FF00 and 0x000000FF as 0xFF0000FF.
  std::vector<uint32_t> opaque = kRgba;
  for (uint32_t& p : opaque) p |= 0xFF000000;
  EXPECT_EQ(Decoded("top_left.tga", Format::Tga).pixels, opaque);
}

TEST(Imaging, GifFramesAreComposed) {
  int frames = 0;
  nvimgdec::Image f0 = Decoded("anim.gif", Format::Gif, 0, &frames);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(f0.pixels, std::vector<uint32_t>(16, 0xFFFF0000));
  const uint32_t R = 0xFFFF0000, B = 0xFF0000FF, G = 0xFF00FF00, T = 0;
  // Frame 1 must come back as the whole 4 x 4 picture, with its blue 2 x 2 square at (1, 1) laid
  // over the red of frame 0, not as the square alone.
  EXPECT_EQ(Decoded("anim.gif", Format::Gif, 1).pixels,
            (std::vector<uint32_t>{R, R, R, R, R, B, B, R, R, B, B, R, R, R, R, R}));
  // The square was cleared (to transparent) before the third frame, whose transparent pixels
  // leave what is below.
  EXPECT_EQ(Decoded("anim.gif", Format::Gif, 2).pixels,
            (std::vector<uint32_t>{R, R, R, R, R, T, T, R, R, T, T, R, R, R, R, G}));
  std::vector<uint8_t> d = Fixture("anim.gif");
  nvimgdec::Image img;
  std::string why;
  // Frames count from 0, so with three of them index 3 is the first one past the end. It must be
  // refused, not clamped to the last frame.
  EXPECT_FALSE(nvimgdec::Decode(d.data(), d.size(), Format::Gif, &img, &why, 3));
  EXPECT_EQ(img.width, 0);
}

// Pictures cut short, damaged or claiming sizes beyond the bounds are refused; none may crash.
TEST(Imaging, DamagedAndOversizedPicturesAreRefused) {
  struct Fix {
    const char* name;
    Format format;
    // A picture that lacks only these bytes must still decode, so the cutting loop stops short of
    // them and the check after it decodes exactly size minus tail bytes.
    size_t tail;  // bytes after the picture: PNG end chunk, RLE end marker, TGA footer
  } fixtures[] = {{"rgba.png", Format::Png, 12},       {"interlaced.png", Format::Png, 12},
                  {"photo.jpg", Format::Jpeg, 0},      {"anim.gif", Format::Gif, 0},
                  {"rgb24.bmp", Format::Bmp, 0},       {"rle8.bmp", Format::Bmp, 2},
                  {"rle_bottom.tga", Format::Tga, 26}, {"top_left.tga", Format::Tga, 26}};
  for (const Fix& f : fixtures) {
    std::vector<uint8_t> d = Fixture(f.name);
    nvimgdec::Image img;
    std::string why;
    // The count is asked for together with frame 0, so a GIF cut after its first frame has to fail
    // as well.
    int frames = 0;
    // Every length short of the picture's data (for a GIF, of all its frames).
    for (size_t len = 0; len < d.size() - f.tail; ++len) {
      bool ok = nvimgdec::Decode(d.data(), len, f.format, &img, &why, 0, &frames);
      EXPECT_FALSE(ok) << f.name << " cut to " << len;
      EXPECT_TRUE(img.pixels.empty());
    }
    EXPECT_TRUE(nvimgdec::Decode(d.data(), d.size() - f.tail, f.format, &img, &why)) << f.name;
    // Bytes flipped at random: decoded or refused, never out of bounds.
    uint32_t seed = 12345;
    // The generator starts from the same seed for each fixture and wraps at 32 bits, so a failing
    // round comes back identically on the next run.
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bad = d;
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1103515245 + 12345;
        // Position and change come from the higher bits, since the low bits of such a generator
        // repeat quickly. The change lies in 1 to 255, never 0, so each step alters a byte. The
        // first seed, 3554416254, shifted by 20 is 3389, and 1 + 3389 % 255 = 75.
        bad[(seed >> 8) % bad.size()] ^= (uint8_t)(1 + (seed >> 20) % 255);
      }
      if (nvimgdec::Decode(bad.data(), bad.size(), f.format, &img, &why)) {
        // A damaged picture may still decode, perhaps with other dimensions, but its buffer must
        // match them. The cast widens the width first, so the product is not computed in int.
        EXPECT_EQ(img.pixels.size(), (size_t)img.width * img.height);
      }
    }
  }
  // Headers that claim too large a picture.
  auto put16 = [](std::vector<uint8_t>& v, size_t at, uint16_t x) {
    // Low byte first, as BMP, TGA and GIF headers store numbers: 9000 is 0x2328 and is written as
    // 28 23. The caller must keep at + 1 inside the vector.
    v[at] = static_cast<uint8_t>(x & 0xFF);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
  };
  auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 0xFF;
  };
  nvimgdec::Image img;
  std::string why;
  std::vector<uint8_t> bmp = Fixture("rgb24.bmp");
  // The width sits at offset 18, after the 14-byte file header and the 4-byte size field of the
  // info header. Checking the reason as well shows that the size was refused, not the lack of
  // pixel data for it.
  put32(bmp, 18, 9000);
  EXPECT_FALSE(nvimgdec::Decode(bmp.data(), bmp.size(), Format::Bmp, &img, &why));
  EXPECT_EQ(why, "bitmap size out of range");
  // A fresh copy is needed, because with the width of 9000 still in place the refusal would say
  // nothing about the height.
  bmp = Fixture("rgb24.bmp");
  // A negative height means rows stored top first, so a decoder has to negate it. This value has
  // no positive counterpart in 32 bits.
  put32(bmp, 22, 0x80000000u);  // the most negative height
  EXPECT_FALSE(nvimgdec::Decode(bmp.data(), bmp.size(), Format::Bmp, &img, &why));
  std::vector<uint8_t> tga = Fixture("top_left.tga");
  put16(tga, 12, 9000);
  EXPECT_FALSE(nvimgdec::Decode(tga.data(), tga.size(), Format::Tga, &img, &why));
  std::vector<uint8_t> gif = Fixture("anim.gif");
  put16(gif, 6, 9000);
  EXPECT_FALSE(nvimgdec::Decode(gif.data(), gif.size(), Format::Gif, &img, &why));
  // A PNG header with a valid checksum and a width of 9000.
  std::vector<uint8_t> png = Fixture("rgba.png");
  put32(png, 16, 0);
  png[16 + 2] = 0x23;
  png[16 + 3] = 0x28;  // 9000, big-endian
  // The checksum covers the 4-byte chunk type and 13 bytes of data, 17 in all from offset 12, and
  // is stored right behind them at 29, high byte first. With a stale one the picture could be
  // refused for its checksum and the size check never reached.
  uint32_t crc = nvres::Crc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = (crc >> (24 - 8 * i)) & 0xFF;
  EXPECT_FALSE(nvimgdec::Decode(png.data(), png.size(), Format::Png, &img, &why));
  EXPECT_EQ(why, "PNG size out of range");
  // Nothing, and data of no known kind.
  EXPECT_FALSE(nvimgdec::Decode(nullptr, 0, Format::Png, &img, &why));
  const uint8_t junk[] = "just some text, not a picture";
  EXPECT_EQ(nvimgdec::Sniff(junk, sizeof junk), Format::Unknown);
  EXPECT_EQ(nvimgdec::Sniff(tga.data(), tga.size()), Format::Unknown);  // TGA is never guessed
}

// Holds COM open for one test and closes it even when an ASSERT returns early. Expecting S_OK, not
// S_FALSE, also catches an earlier test that left COM initialised on this thread. Interfaces are
// released by hand before the scope ends.
struct Com {
  Com() { EXPECT_EQ(CoInitializeEx(nullptr, 0), S_OK); }
  ~Com() { CoUninitialize(); }
};

// The caller owns the one reference and must release it. On failure the result is null.
IImagingFactory* Factory() {
  IImagingFactory* f = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IImagingFactory, reinterpret_cast<void**>(&f)),
            S_OK);
  return f;
}

TEST(Imaging, FactoryIsMadeThroughCom) {
  IImagingFactory* f = nullptr;
  // This has to run before the Com object below exists, as it checks the refusal without COM.
  EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IImagingFactory, reinterpret_cast<void**>(&f)),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(f, nullptr);
  Com com;
  // A repeated initialisation answers S_FALSE but still counts, so it needs its own
  // CoUninitialize. Otherwise the one in Com would not be the last.
  EXPECT_EQ(CoInitializeEx(nullptr, 0), S_FALSE);
  CoUninitialize();
  const CLSID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                             reinterpret_cast<void**>(&f)),
            REGDB_E_CLASSNOTREG);
  f = Factory();
  ASSERT_NE(f, nullptr);
  IUnknown* unk = nullptr;
  EXPECT_EQ(f->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  // QueryInterface added a second reference to the same object, so one is left after this release
  // and none after the factory's own at the end.
  EXPECT_EQ(unk->Release(), 1u);
  void* none = nullptr;
  EXPECT_EQ(f->QueryInterface(IID_IImage, &none), E_NOINTERFACE);
  EXPECT_EQ(f->Release(), 0u);
}

TEST(Imaging, ImagesFromFilesAndBuffersBecomeBitmaps) {
  Com com;
  IImagingFactory* f = Factory();
  Install("rgba.png", u"\\skins\\Test\\Icon.PNG");
  IImage* img = nullptr;
  // The file was installed as Test\Icon.PNG and is opened in lower case, so the lookup must ignore
  // case.
  ASSERT_EQ(f->CreateImageFromFile(u"\\skins\\test\\icon.png", &img), S_OK);
  ImageInfo info{};
  ASSERT_EQ(img->GetImageInfo(&info), S_OK);
  EXPECT_EQ(info.Width, 3u);
  EXPECT_EQ(info.Height, 2u);
  EXPECT_TRUE(info.RawDataFormat == ImageFormatPNG);
  EXPECT_EQ(info.PixelFormat, PixelFormat32bppARGB);
  EXPECT_TRUE(info.Flags & ImageFlagsHasAlpha);

  // At its own size the bitmap holds the decoded pixels: bytes blue, green, red, alpha.
  IBitmapImage* bm = nullptr;
  ASSERT_EQ(
      f->CreateBitmapFromImage(img, 0, 0, PixelFormat32bppARGB, InterpolationHintDefault, &bm),
      S_OK);
  SIZE size{};
  bm->GetSize(&size);
  EXPECT_EQ(size.cx, 3);
  BitmapData data{};
  RECT all{0, 0, 3, 2};
  ASSERT_EQ(bm->LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
  // A second lock is refused while the first is held. It gets the same data structure, which the
  // checks below go on reading, so a failed call must leave it as it was.
  EXPECT_EQ(bm->LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &data), E_FAIL);
  EXPECT_EQ(data.Stride, 12);
  const uint8_t* b = static_cast<const uint8_t*>(data.Scan0);
  for (size_t i = 0; i < 6; ++i) {
    uint32_t p =
        b[4 * i] | (b[4 * i + 1] << 8) | (b[4 * i + 2] << 16) | ((uint32_t)b[4 * i + 3] << 24);
    EXPECT_EQ(p, kRgba[i]) << i;
  }
  EXPECT_EQ(bm->UnlockBits(&data), S_OK);
  // Right and bottom are exclusive, so this locks columns 1 and 2 of row 1. Scan0 must point at
  // the first pixel of the part, index 1 * 3 + 1 = 4.
  RECT part{1, 1, 3, 2};
  ASSERT_EQ(bm->LockBits(&part, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
  EXPECT_EQ(*static_cast<const uint32_t*>(data.Scan0), kRgba[4]);
  bm->UnlockBits(&data);
  // A rectangle one column too wide is refused, not trimmed to the bitmap.
  RECT outside{0, 0, 4, 2};
  EXPECT_EQ(bm->LockBits(&outside, ImageLockModeRead, PixelFormat32bppARGB, &data), E_INVALIDARG);
  bm->Release();

  // Scaled: 2 x 2 blocks of a 4 x 4 picture average to one pixel each.
  std::vector<uint8_t> blocks = Fixture("anim.gif");
  IImage* gif = nullptr;
  ASSERT_EQ(
      f->CreateImageFromBuffer(blocks.data(), (UINT)blocks.size(), BufferDisposalFlagNone, &gif),
      S_OK);
  blocks.assign(blocks.size(), 0);  // the caller's buffer may go
  // The scaling happens after the buffer was wiped, so red pixels here mean the image no longer
  // depends on the caller's bytes.
  ASSERT_EQ(
      f->CreateBitmapFromImage(gif, 2, 2, PixelFormat32bppARGB, InterpolationHintDefault, &bm),
      S_OK);
  ASSERT_EQ(bm->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
  EXPECT_EQ(data.Width, 2u);
  EXPECT_EQ(static_cast<const uint32_t*>(data.Scan0)[0], 0xFFFF0000u);
  bm->UnlockBits(&data);
  bm->Release();
  // A zero takes that side from the picture and does not keep the proportions: the result is 8 x
  // 4, not 8 x 8.
  ASSERT_EQ(
      f->CreateBitmapFromImage(gif, 8, 0, PixelFormat32bppARGB, InterpolationHintDefault, &bm),
      S_OK);
  bm->GetSize(&size);
  EXPECT_EQ(size.cx, 8);
  EXPECT_EQ(size.cy, 4);
  bm->Release();
  gif->Release();

  // Failures.
  IImage* none = nullptr;
  EXPECT_EQ(f->CreateImageFromFile(u"\\skins\\test\\missing.png", &none),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(f->CreateImageFromBuffer(nullptr, 10, BufferDisposalFlagNone, &none), E_INVALIDARG);
  EXPECT_EQ(f->CreateImageFromBuffer(kRgba.data(), 0, BufferDisposalFlagNone, &none), E_INVALIDARG);
  // The picture itself is good, but this call is not told a format and TGA is not recognised from
  // its bytes.
  std::vector<uint8_t> tga = Fixture("top_left.tga");
  EXPECT_EQ(f->CreateImageFromBuffer(tga.data(), (UINT)tga.size(), BufferDisposalFlagNone, &none),
            E_FAIL);
  // Damage must show when the image is created, not first when it is drawn.
  std::vector<uint8_t> cut = Fixture("photo.jpg");
  cut.resize(cut.size() / 2);
  EXPECT_EQ(f->CreateImageFromBuffer(cut.data(), (UINT)cut.size(), BufferDisposalFlagNone, &none),
            E_FAIL);
  EXPECT_EQ(f->CreateBitmapFromImage(img, 2, 2, PixelFormat24bppRGB, InterpolationHintDefault, &bm),
            E_NOTIMPL);
  img->Release();
  f->Release();
}

TEST(Imaging, ImagesDrawWithTheirTransparency) {
  Com com;
  IImagingFactory* f = Factory();
  std::vector<uint8_t> d = Fixture("rgba.png");
  IImage* img = nullptr;
  ASSERT_EQ(f->CreateImageFromBuffer(d.data(), (UINT)d.size(), BufferDisposalFlagNone, &img), S_OK);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 8, 6);
  HGDIOBJ old = SelectObject(dc, bm);
  RECT all{0, 0, 8, 6};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The rectangle is 3 x 2 like the picture, so nothing is scaled and picture pixel (x, y) lands
  // on (x + 1, y + 1). The check at (2, 2) thus reads pixel (1, 1), 0xFFC86432.
  RECT at{1, 1, 4, 3};
  ASSERT_EQ(img->Draw(dc, &at, nullptr), S_OK);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
  // Green at alpha 128 over white: (0 * 128 + 255 * 127) / 255 rounded = 127.
  EXPECT_EQ(GetPixel(dc, 2, 1), RGB(127, 255, 127));
  EXPECT_EQ(GetPixel(dc, 3, 1), RGB(255, 255, 255));  // alpha 0
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(200, 100, 50));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  // Into a larger rectangle, scaled.
  RECT twice{0, 0, 6, 4};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ASSERT_EQ(img->Draw(dc, &twice, nullptr), S_OK);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  // Column 6 is the first one right of the 6-wide rectangle and must keep the black fill.
  EXPECT_EQ(GetPixel(dc, 6, 0), RGB(0, 0, 0));
  // A source rectangle is not supported and must be reported, not ignored. The destination
  // rectangle is required.
  EXPECT_EQ(img->Draw(dc, &twice, &twice), E_NOTIMPL);
  EXPECT_EQ(img->Draw(dc, nullptr, nullptr), E_INVALIDARG);
  // The DC gets its first bitmap back before the deletes, because a bitmap should not be deleted
  // while it is selected into a DC.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  img->Release();
  f->Release();
}

}  // namespace
