// The image library on pictures that Pillow writes in each test process (fixtures/
// make_images.py): every format and depth decoded and compared with Pillow's pixels, GIF frames,
// saving and reading back (Pillow reads what we write too), resampling, cropping and turning
// against Pillow's results, the picture operations, and damaged, truncated, oversized and
// non-picture inputs refused cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/files/files.h"
#include "platform/nvimg/cx_image.h"
#include "platform/nvimg/save_faults.h"
#include "platform/resource/bundle_format.h"
#include "platform/resource/resource.h"
#include "platform/testing/testing.h"

namespace fs = std::filesystem;

namespace {

// Tests the image library against pixels and results that Pillow produced. The helpers share one
// folder: ImageFolder runs the Python script that fills it, Device names a file there for the
// library, and Bytes and ReadReference read the same folder through the host's file system.
// Difference then boils a decoded picture and its reference down to one number, and ResultLines
// supplies the sizes, rectangles and angles for the geometry tests. These helpers make the
// pictures on first use, so a test must go through one of them before it opens a path of its own.
std::string Python() {
  // Debian's Pillow belongs to the system interpreter.
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// The device folder "\img" with Pillow's pictures, made again for each test's empty device.
std::string ImageFolder() {
  std::string host = nvfs::MapPath(u"\\img");
  // photo.png marks a folder already filled. Later calls in the same test return here, so the
  // script does not run again over files the test has saved.
  if (fs::exists(host + "/photo.png")) return host;
  fs::create_directories(host);
  std::string cmd = Python() + " " + NV_TEST_DATA_DIR + "/fixtures/make_images.py '" + host + "'";
  std::string output;
  // The script's error text is joined to its output so that a failure shows it. The check does not
  // stop the test, and the path is returned even then.
  int rc = nvtest::RunCommand(cmd + " 2>&1", &output);
  EXPECT_EQ(rc, 0) << output;
  return host;
}

// Calling ImageFolder first makes sure the file is there before its path is used. Each char is
// widened by itself, which is right for ASCII names only.
std::u16string Device(const std::string& name) {
  ImageFolder();
  return u"\\img\\" + std::u16string(name.begin(), name.end());
}

// A file that cannot be opened gives an empty vector and no failure here.
std::vector<uint8_t> Bytes(const std::string& name) {
  std::ifstream in(ImageFolder() + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Four bytes per pixel in the order red, green, blue, alpha, row after row from row 0 without
// padding.
struct Reference {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// The file starts with width and height as text, then one separator byte, then the raw pixels.
Reference ReadReference(const std::string& name) {
  Reference r;
  std::ifstream in(ImageFolder() + "/" + name + ".rgba", std::ios::binary);
  in >> r.width >> r.height;
  // Takes exactly one byte. Skipping white space instead could swallow the first pixels, since a
  // channel value of 32 or 10 looks like a space or a line end.
  in.get();
  r.rgba.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A picture of 37 by 23 must bring 37 * 23 * 4 = 3404 bytes, otherwise the indexing in
  // Difference would run past the end.
  EXPECT_EQ(r.rgba.size(), (size_t)r.width * r.height * 4) << name;
  return r;
}

// The largest difference of a channel between the image and Pillow's pixels; a transparent
// pixel's colour carries nothing and is not compared. -1 for different sizes.
int Difference(const CxImage& image, const Reference& ref) {
  if ((int)image.GetWidth() != ref.width || (int)image.GetHeight() != ref.height) return -1;
  int worst = 0;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      const uint8_t* want = &ref.rgba[((size_t)y * ref.width + x) * 4];
      RGBQUAD got = image.GetPixelColor(x, y);
      int values[4] = {got.rgbRed, got.rgbGreen, got.rgbBlue, got.rgbReserved};
      // Despite its name this is the first channel compared, not a count. With a wanted alpha of 0
      // it is 3 and the loop looks at alpha alone; otherwise it is 0 and all four are compared. An
      // opaque reference therefore needs 255 in rgbReserved, even from a 24-bit picture.
      int channels = want[3] == 0 ? 3 : 0;
      for (int k = channels == 3 ? 3 : 0; k < 4; ++k) {
        worst = std::max(worst, std::abs(values[k] - (int)want[k]));
      }
    }
  }
  // Callers must also check that the result is not negative, because the -1 for a wrong size would
  // pass any upper limit.
  return worst;
}

std::vector<std::string> ResultLines(const std::string& kind) {
  std::ifstream in(ImageFolder() + "/results.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The search is pinned to position 0 and includes the space, so a kind matches as a whole
    // first word, and that word is cut off. A kind without lines gives an empty list and its loop
    // checks nothing, so the names must agree with results.txt.
    if (line.rfind(kind + " ", 0) == 0) lines.push_back(line.substr(kind.size() + 1));
  }
  return lines;
}

// One picture with what its decoding must give. The file name serves twice, for the picture and,
// with .rgba added, for its reference.
struct DecodeCase {
  const char* file;
  DWORD type;  // what the caller names, or unknown for the library to find
  WORD bpp;
  bool grey;
  // Largest difference allowed in a channel: 0 where the format is lossless, 2 for JPEG, where two
  // decoders may round differently.
  int tolerance;
};

}  // namespace

TEST(CxImage, EveryFormatDecodesToPillowsPixels) {
  const DecodeCase cases[] = {
      {"photo.png", CXIMAGE_FORMAT_UNKNOWN, 24, false, 0},
      {"alpha.png", CXIMAGE_FORMAT_PNG, 32, false, 0},
      {"palette.png", CXIMAGE_FORMAT_UNKNOWN, 8, false, 0},
      {"grey.png", CXIMAGE_FORMAT_PNG, 8, true, 0},
      {"photo.bmp", CXIMAGE_FORMAT_BMP, 24, false, 0},
      {"palette.bmp", CXIMAGE_FORMAT_UNKNOWN, 8, false, 0},
      {"photo_bottom.tga", CXIMAGE_FORMAT_TGA, 24, false, 0},
      {"photo_top.tga", CXIMAGE_FORMAT_UNKNOWN, 24, false, 0},  // by its name
      {"photo_rle_bottom.tga", CXIMAGE_FORMAT_TGA, 24, false, 0},
      {"photo_rle_top.tga", CXIMAGE_FORMAT_TGA, 24, false, 0},
      {"alpha_rle_top.tga", CXIMAGE_FORMAT_TGA, 32, false, 0},
      {"single.gif", CXIMAGE_FORMAT_GIF, 8, false, 0},
      {"photo.jpg", CXIMAGE_FORMAT_JPG, 24, false, 2},
      {"grey.jpg", CXIMAGE_FORMAT_UNKNOWN, 8, true, 2},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.file);
    CxImage image;
    ASSERT_TRUE(image.Load(Device(c.file).c_str(), c.type)) << image.GetLastError();
    // The image's own GetLastError gives text, and a successful load must leave it empty.
    EXPECT_STREQ(image.GetLastError(), "");
    EXPECT_EQ(image.GetBpp(), c.bpp);
    EXPECT_EQ(image.IsGrayScale(), c.grey);
    // Pictures of 8 bits or fewer carry a palette, deeper ones must report none.
    EXPECT_EQ(image.GetPaletteSize() != 0, c.bpp <= 8);
    EXPECT_EQ(image.GetNumFrames(), 1);
    int diff = Difference(image, ReadReference(c.file));
    EXPECT_GE(diff, 0) << "size differs";
    EXPECT_LE(diff, c.tolerance);
  }
}

TEST(CxImage, DecodingFromMemoryKnowsTheFormatOrTriesTheOneNamed) {
  std::vector<uint8_t> png = Bytes("photo.png");
  CxImage image;
  ASSERT_TRUE(image.Decode(png.data(), (DWORD)png.size(), CXIMAGE_FORMAT_UNKNOWN));
  EXPECT_EQ(image.GetType(), (DWORD)CXIMAGE_FORMAT_PNG);
  // Named wrongly, the bytes are refused: the updater then tries the next format.
  for (DWORD wrong : {(DWORD)CXIMAGE_FORMAT_GIF, (DWORD)CXIMAGE_FORMAT_JPG, (DWORD)CXIMAGE_FORMAT_BMP,
                      (DWORD)CXIMAGE_FORMAT_TGA, (DWORD)99}) {
    SCOPED_TRACE(wrong);
    // The same object is reused on purpose. It holds a valid picture before the first wrong name,
    // and a refusal must drop that picture and leave a reason. 99 stands for a number that names
    // no format here.
    EXPECT_FALSE(image.Decode(png.data(), (DWORD)png.size(), wrong));
    EXPECT_FALSE(image.IsValid());
    EXPECT_STRNE(image.GetLastError(), "");
  }
  // An object that has refused input must still decode the right bytes afterwards.
  ASSERT_TRUE(image.Decode(png.data(), (DWORD)png.size(), CXIMAGE_FORMAT_PNG));
  EXPECT_EQ(Difference(image, ReadReference("photo.png")), 0);
}

TEST(CxImage, FormatTypeFromNamesAndAddresses) {
  // Case does not matter, and the query after a question mark is no part of the name: with t=1.5
  // the last dot would otherwise give the ending 5, and x.gif in a query must not count. A dot in
  // the host name is no ending either. Empty and null names are allowed and give unknown.
  const std::pair<const char16_t*, DWORD> cases[] = {
      {u"\\cache\\ABC-2.jpg", CXIMAGE_FORMAT_JPG},
      {u"radar.JPEG", CXIMAGE_FORMAT_JPG},
      {u"http://example.test/radar/IDR033.gif", CXIMAGE_FORMAT_GIF},
      {u"http://example.test/a.png?t=1.5", CXIMAGE_FORMAT_PNG},
      {u"icons\\12.BMP", CXIMAGE_FORMAT_BMP},
      {u"icons\\12.tga", CXIMAGE_FORMAT_TGA},
      {u"http://example.test/radar.php?img=x.gif", CXIMAGE_FORMAT_UNKNOWN},
      {u"http://example.test.gif/latest", CXIMAGE_FORMAT_UNKNOWN},
      {u"noextension", CXIMAGE_FORMAT_UNKNOWN},
      {u"", CXIMAGE_FORMAT_UNKNOWN},
      {nullptr, CXIMAGE_FORMAT_UNKNOWN},
  };
  for (const auto& [name, type] : cases) {
    // The message guards against null because a std::string cannot be built from a null pointer.
    EXPECT_EQ(CxImage::DecodeImageFormatType(name), type)
        << (name ? std::string(name, name + std::char_traits<char16_t>::length(name)) : "null");
  }
}

TEST(CxImage, AnimatedGifGivesEachFrameAsItShows) {
  std::vector<uint8_t> gif = Bytes("anim.gif");
  CxImage image;
  ASSERT_TRUE(image.Decode(gif.data(), (DWORD)gif.size(), CXIMAGE_FORMAT_GIF));
  EXPECT_EQ(image.GetNumFrames(), 3);
  for (long frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    CxImage scratch;
    // The frame is chosen before Decode, which then yields that one picture, while GetNumFrames
    // still reports the whole animation.
    scratch.SetFrame(frame);
    ASSERT_TRUE(scratch.Decode(gif.data(), (DWORD)gif.size(), CXIMAGE_FORMAT_GIF));
    EXPECT_EQ(scratch.GetNumFrames(), 3);
    EXPECT_EQ(Difference(scratch, ReadReference("anim.gif." + std::to_string(frame))), 0);
    // As the updater saves frames: raised to 24 bits first, colours kept.
    ASSERT_TRUE(scratch.IncreaseBpp(24));
    EXPECT_EQ(scratch.GetBpp(), 24);
    EXPECT_EQ(scratch.GetPaletteSize(), 0u);
    EXPECT_EQ(Difference(scratch, ReadReference("anim.gif." + std::to_string(frame))), 0);
  }
  // Frames count from 0, so 3 is the first one past the end. A missing frame is refused and not
  // replaced by the nearest one.
  for (long missing : {3L, -1L, 1000L}) {
    CxImage scratch;
    scratch.SetFrame(missing);
    EXPECT_FALSE(scratch.Decode(gif.data(), (DWORD)gif.size(), CXIMAGE_FORMAT_GIF)) << missing;
    EXPECT_FALSE(scratch.IsValid());
  }
}

TEST(CxImage, AnAnimationThatAsksTooMuchWorkIsRefused) {
  std::vector<uint8_t> gif = Bytes("busy.gif");
  // Under 1000 bytes the file is tiny, so its size gives no hint of the work its later frames ask
  // for.
  ASSERT_LT(gif.size(), 1000u);
  CxImage image;
  ASSERT_TRUE(image.Decode(gif.data(), (DWORD)gif.size(), CXIMAGE_FORMAT_GIF))
      << image.GetLastError();
  EXPECT_EQ(image.GetNumFrames(), 12);
  // Frame 11 is the last of the 12 and does exist. The exact message below shows that the work
  // limit refused it, not a frame number out of range.
  image.SetFrame(11);
  EXPECT_FALSE(image.Decode(gif.data(), (DWORD)gif.size(), CXIMAGE_FORMAT_GIF));
  EXPECT_STREQ(image.GetLastError(), "GIF needs too much work to decode");
}

// Runs 14 files under 6 types, 84 pairs, so a bad file must be refused under its right type, under
// wrong ones and when the library has to find out. Both Decode and Load are tried, since they take
// the bytes from different places.
TEST(CxImage, BadInputIsRefusedWithAReason) {
  const char* files[] = {"cut_photo.png", "cut_photo.jpg", "cut_anim.gif", "cut_photo.bmp",
                         "cut_photo_rle_top.tga", "cut_photo_top.tga", "damaged.png",
                         "damaged.jpg", "huge.gif", "huge.png", "huge.bmp", "huge.tga",
                         "error.html", "empty.png"};
  const DWORD types[] = {CXIMAGE_FORMAT_UNKNOWN, CXIMAGE_FORMAT_BMP, CXIMAGE_FORMAT_GIF,
                         CXIMAGE_FORMAT_JPG, CXIMAGE_FORMAT_PNG, CXIMAGE_FORMAT_TGA};
  std::vector<uint8_t> good = Bytes("photo.png");
  for (const char* file : files) {
    std::vector<uint8_t> bytes = Bytes(file);
    for (DWORD type : types) {
      SCOPED_TRACE(std::string(file) + " as type " + std::to_string(type));
      CxImage image;
      // A picture held before is dropped, not left to be taken for the new one.
      ASSERT_TRUE(image.Decode(good.data(), (DWORD)good.size(), CXIMAGE_FORMAT_PNG));
      EXPECT_FALSE(image.Decode(bytes.data(), (DWORD)bytes.size(), type));
      EXPECT_FALSE(image.IsValid());
      // A refused picture reports no width, so code that looks only at the size does not see the
      // old one.
      EXPECT_EQ(image.GetWidth(), 0u);
      EXPECT_STRNE(image.GetLastError(), "");
      EXPECT_FALSE(image.Load(Device(file).c_str(), type));
      EXPECT_STRNE(image.GetLastError(), "");
    }
  }
  CxImage image;
  EXPECT_FALSE(image.Load(Device("missing.png").c_str()));
  EXPECT_FALSE(image.Load(u"\\img"));  // a folder
  EXPECT_FALSE(image.Decode(nullptr, 10, CXIMAGE_FORMAT_PNG));
  EXPECT_FALSE(image.Save(Device("never.png").c_str(), CXIMAGE_FORMAT_PNG));  // nothing to save
  // A refused save must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(ImageFolder() + "/never.png"));
}

TEST(CxImage, SavedFilesReadBackHereAndInPillow) {
  // A picture is loaded from source, written as saved and read back. The pixels are held against
  // the reference of source, as the saved file has none.
  struct SaveCase {
    const char* source;
    const char* saved;
    DWORD type;
    WORD bppBack;
    int tolerance;
  };
  const SaveCase cases[] = {
      {"photo.png", "out_photo.png", CXIMAGE_FORMAT_PNG, 24, 0},
      {"alpha.png", "out_alpha.png", CXIMAGE_FORMAT_PNG, 32, 0},
      {"grey.png", "out_grey.png", CXIMAGE_FORMAT_PNG, 8, 0},
      {"photo.png", "out_photo.bmp", CXIMAGE_FORMAT_BMP, 24, 0},
      {"palette.png", "out_palette.bmp", CXIMAGE_FORMAT_BMP, 8, 0},
      {"alpha.png", "out_alpha.bmp", CXIMAGE_FORMAT_BMP, 32, 0},
      {"photo.jpg", "out_photo.jpg", CXIMAGE_FORMAT_JPG, 24, 8},
      {"grey.png", "out_grey.jpg", CXIMAGE_FORMAT_JPG, 8, 6},
  };
  std::string check;
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.saved);
    CxImage image;
    ASSERT_TRUE(image.Load(Device(c.source).c_str()));
    // A high quality keeps the JPEG rows within their tolerances of 8 and 6. The other rows allow
    // no difference at all, so the setting must not touch them.
    image.SetJpegQuality(95);
    ASSERT_TRUE(image.Save(Device(c.saved).c_str(), c.type)) << image.GetLastError();
    // A fresh object, so that the pixels compared can only have come from the file.
    CxImage back;
    ASSERT_TRUE(back.Load(Device(c.saved).c_str(), c.type)) << back.GetLastError();
    EXPECT_EQ(back.GetBpp(), c.bppBack);
    int diff = Difference(back, ReadReference(c.source));
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, c.tolerance);
    // Collects pairs such as " out_photo.png photo.png". The script takes every second argument as
    // the file written and the one after it as its source, so this order matters.
    check += std::string(" ") + c.saved + " " + c.source;
  }
  // Pillow opens every file written and sees the source's pixels (JPEG within its loss).
  std::string script =
      "import sys\n"
      "from PIL import Image, ImageChops\n"
      "d = sys.argv[1]; a = sys.argv[2:]\n"
      "for out, src in zip(a[0::2], a[1::2]):\n"
      "    o = Image.open(d + '/' + out).convert('RGBA')\n"
      "    s = Image.open(d + '/' + src).convert('RGBA')\n"
      "    assert o.size == s.size, out\n"
      "    lim = 8 if out.endswith('.jpg') else 0\n"
      "    diff = ImageChops.difference(o.convert('RGB'), s.convert('RGB')).getextrema()\n"
      "    assert max(hi for lo, hi in diff) <= lim, (out, diff)\n"
      "print('pillow ok')\n";
  // The script compares red, green and blue only. Alpha is covered by Difference in the loop
  // above.
  std::string scriptFile = ImageFolder() + "/check.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(scriptFile) << script;
  std::string output;
  // An assert that fails in the script ends Python with a nonzero code, and the joined output
  // tells which file it was.
  EXPECT_EQ(nvtest::RunCommand(Python() + " " + scriptFile + " '" + ImageFolder() + "'" + check +
                                   " 2>&1",
                               &output),
            0)
      << output;
}

TEST(CxImage, JpegQualityChangesTheFile) {
  CxImage image;
  ASSERT_TRUE(image.Load(Device("photo.jpg").c_str()));
  // A loaded picture starts with quality 90, whatever its file was written with.
  EXPECT_EQ(image.GetJpegQuality(), 90);
  image.SetJpegQuality(100);
  ASSERT_TRUE(image.Save(Device("q100.jpg").c_str(), CXIMAGE_FORMAT_JPG));
  image.SetJpegQuality(10);
  ASSERT_TRUE(image.Save(Device("q10.jpg").c_str(), CXIMAGE_FORMAT_JPG));
  EXPECT_GT(fs::file_size(ImageFolder() + "/q100.jpg"), fs::file_size(ImageFolder() + "/q10.jpg"));
  // Values outside 1 to 100 are pulled to the nearer end: 0 becomes 1 and 200 becomes 100.
  image.SetJpegQuality(0);
  EXPECT_EQ(image.GetJpegQuality(), 1);
  image.SetJpegQuality(200);
  EXPECT_EQ(image.GetJpegQuality(), 100);
  // Formats the library reads but does not write.
  EXPECT_FALSE(image.Save(Device("x.gif").c_str(), CXIMAGE_FORMAT_GIF));
  EXPECT_FALSE(image.Save(Device("x.tga").c_str(), CXIMAGE_FORMAT_TGA));
  EXPECT_STRNE(image.GetLastError(), "");
}

TEST(CxImage, AFailedSaveKeepsTheOldFileAndLeavesNothingBehind) {
  CxImage image;
  ASSERT_TRUE(image.Load(Device("photo.png").c_str()));
  ASSERT_TRUE(image.Save(Device("kept.bmp").c_str(), CXIMAGE_FORMAT_BMP));
  auto before = Bytes("kept.bmp");
  // A different picture is saved over the first, so a write that got through even in part would
  // show in the bytes.
  CxImage other;
  ASSERT_TRUE(other.Load(Device("palette.png").c_str()));
  // The fault is set for the library, not for one image, and holds until it is set back to 0. Left
  // on, it would make the later saves fail too.
  nvimg::SetSaveWriteFault(ERROR_DISK_FULL);
  EXPECT_FALSE(other.Save(Device("kept.bmp").c_str(), CXIMAGE_FORMAT_BMP));
  // The global GetLastError gives the system's code, the image's own gives the text. The code is
  // read right after the save, before another call can change it.
  EXPECT_EQ(::GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_STREQ(other.GetLastError(), "the disk is full");
  nvimg::SetSaveWriteFault(0);
  EXPECT_EQ(Bytes("kept.bmp"), before);
  // Looks in the folder of the target for a file with the mark .new- in its name, which would be a
  // leftover of the failed save.
  for (const auto& entry : fs::directory_iterator(ImageFolder())) {
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
        << entry.path();
  }
  // A folder that does not exist.
  EXPECT_FALSE(other.Save(u"\\no such folder\\x.bmp", CXIMAGE_FORMAT_BMP));
  EXPECT_EQ(::GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_STRNE(other.GetLastError(), "");
  // Saved again without the fault, the new picture replaces the old one.
  ASSERT_TRUE(other.Save(Device("kept.bmp").c_str(), CXIMAGE_FORMAT_BMP));
  CxImage back;
  ASSERT_TRUE(back.Load(Device("kept.bmp").c_str()));
  EXPECT_EQ(back.GetWidth(), other.GetWidth());
}

TEST(CxImage, ResamplingMatchesPillow) {
  CxImage source;
  ASSERT_TRUE(source.Load(Device("smooth.png").c_str()));
  for (const std::string& line : ResultLines("resample")) {
    SCOPED_TRACE(line);
    int w = 0, h = 0, whole = 0;
    char name[64] = {};
    // Each line holds width, height, a flag and the reference's name. The limit of 63 characters
    // leaves room for the closing zero in name.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %63s", &w, &h, &whole, name), 4);
    CxImage scaled;
    ASSERT_TRUE(source.Resample(w, h, 0, &scaled));
    EXPECT_EQ(scaled.GetBpp(), 24);
    int diff = Difference(scaled, ReadReference(name));
    EXPECT_GE(diff, 0) << "size differs";
    // The size must agree on each line, but the pixels are held to a difference of 1 only where
    // the flag is set.
    if (whole) {
      EXPECT_LE(diff, 1);
    }
  }
  EXPECT_EQ(source.GetWidth(), 64u);  // the source stays as it was
  // In place, and the radar frame of the updater at 400 pixels wide.
  for (const std::string& line : ResultLines("radar")) {
    int w, h, want, pw, ph;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %d", &w, &h, &want, &pw, &ph), 5);
    CxImage radar;
    ASSERT_TRUE(radar.Create((DWORD)w, (DWORD)h, 24));
    // Without a target the picture itself is resized. The height keeps the proportions by
    // whole-number division: 512 by 300 brought to 400 wide gives 400 * 300 / 512 = 234, the
    // fraction dropped.
    ASSERT_TRUE(radar.Resample(want, want * h / w));
    EXPECT_EQ((int)radar.GetWidth(), pw);
    EXPECT_EQ((int)radar.GetHeight(), ph);
  }
  // Zero, negative and overlarge sizes are refused, and a refused resize in place leaves the
  // picture at its old width.
  for (auto [w, h] : {std::pair{0L, 5L}, {5L, -1L}, {9000L, 10L}}) {
    EXPECT_FALSE(source.Resample(w, h)) << w << "x" << h;
    EXPECT_EQ(source.GetWidth(), 64u);
  }
}

TEST(CxImage, CroppingMatchesPillowInsideAndIsCutToThePicture) {
  CxImage source;
  ASSERT_TRUE(source.Load(Device("photo.png").c_str()));
  for (const std::string& line : ResultLines("crop")) {
    SCOPED_TRACE(line);
    // Right and bottom lie just outside the rectangle, so 5, 3, 20, 10 gives a picture of 15 by 7.
    long l, t, r, b;
    int w, h;
    char name[64] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%ld %ld %ld %ld %d %d %63s", &l, &t, &r, &b, &w, &h,
                          name),
              7);
    CxImage icon;
    ASSERT_TRUE(source.Crop(l, t, r, b, &icon));
    EXPECT_EQ((int)icon.GetWidth(), w);
    EXPECT_EQ((int)icon.GetHeight(), h);
    EXPECT_EQ(Difference(icon, ReadReference(name)), 0);
  }
  // A rectangle reaching past the picture is cut to it; one wholly outside gives nothing.
  CxImage icon;
  // The picture is 37 by 23. Columns -5 to 10 are cut to 0 to 10, which is 10 wide, and rows 20 to
  // 40 to 20 to 23, which is 3 high, so the new corner is the old pixel (0, 20).
  ASSERT_TRUE(source.Crop(-5, 20, 10, 40, &icon));
  EXPECT_EQ(icon.GetWidth(), 10u);
  EXPECT_EQ(icon.GetHeight(), 3u);
  EXPECT_EQ(icon.GetPixelColor(0, 0).rgbRed, source.GetPixelColor(0, 20).rgbRed);
  // Column 37 is the first one outside. The second rectangle has no width, and the third has its
  // edges the wrong way round and is refused, not swapped.
  for (auto [l, t, r, b] : {std::tuple{37L, 0L, 40L, 5L}, {5L, 5L, 5L, 9L}, {10L, 10L, 2L, 2L}}) {
    EXPECT_FALSE(source.Crop(l, t, r, b, &icon));
  }
  // In place.
  ASSERT_TRUE(source.Crop(5, 3, 20, 10));
  EXPECT_EQ(Difference(source, ReadReference("crop_5_3_20_10")), 0);
}

TEST(CxImage, TurnsByQuartersExactlyAndOtherAnglesWhole) {
  for (const std::string& line : ResultLines("turn")) {
    SCOPED_TRACE(line);
    int angle = 0;
    char name[64] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %63s", &angle, name), 2);
    CxImage image;
    ASSERT_TRUE(image.Load(Device("photo.png").c_str()));
    ASSERT_TRUE(image.Rotate((float)angle));
    // These turns move pixels without mixing them, so no difference is allowed.
    EXPECT_EQ(Difference(image, ReadReference(name)), 0);
  }
  CxImage image;
  ASSERT_TRUE(image.Load(Device("photo.png").c_str()));
  CxImage turned;
  ASSERT_TRUE(image.Rotate(45.0f, &turned));
  EXPECT_EQ(turned.GetWidth(), 43u);  // ceil((37 + 23) / sqrt 2)
  EXPECT_EQ(turned.GetHeight(), 43u);
  EXPECT_EQ(turned.GetPixelColor(0, 0).rgbReserved, 0);  // a corner outside the picture
  // A turn about the middle leaves the middle in place: (21, 21) is the centre of 43 by 43 and
  // (18, 11) that of 37 by 23.
  RGBQUAD centre = turned.GetPixelColor(21, 21);
  RGBQUAD original = image.GetPixelColor(18, 11);
  EXPECT_EQ(centre.rgbReserved, 255);
  EXPECT_LE(std::abs(centre.rgbRed - original.rgbRed), 14);  // a neighbour at most
  // With a target given, the source keeps its size.
  EXPECT_EQ(image.GetWidth(), 37u);
}

TEST(CxImage, FloodFillStopsAtOtherColours) {
  CxImage image;
  ASSERT_TRUE(image.Load(Device("regions.png").c_str()));
  // Inside the ring; the grey spot differs by 6 and is left at tolerance 5.
  ASSERT_TRUE(image.FloodFill(20, 15, RGB(165, 20, 20), 5));
  // Counts by red alone, which is enough because each region has its own red value: 0 outside, 255
  // for the ring, 6 for the spot. The fill colours must keep clear of these, hence 165 and 8.
  auto count = [&](BYTE red) {
    int n = 0;
    for (long y = 0; y < 30; ++y)
      for (long x = 0; x < 40; ++x) n += image.GetPixelColor(x, y).rgbRed == red;
    return n;
  };
  // The ring encloses 18 by 12 pixels, 216, and the spot left out makes 215.
  EXPECT_EQ(count(165), 18 * 12 - 1);
  EXPECT_EQ(count(6), 1);
  EXPECT_EQ(image.GetPixelColor(0, 0).rgbRed, 0);  // outside the ring
  // Painted over again with a tolerance that takes the spot in (20 - 6 = 14 in green and blue
  // but 159 in red: the tolerance holds in each channel).
  ASSERT_TRUE(image.FloodFill(20, 15, RGB(8, 126, 160), 160));
  EXPECT_EQ(count(8), 18 * 12);
  // The ring is 20 by 14 outside and 18 by 12 inside, so 280 - 216 = 64 pixels. Its red is only 90
  // away from the 165 being replaced, within the tolerance of 160, so green or blue must be what
  // stops the fill.
  EXPECT_EQ(count(255), 2 * 20 + 2 * 12);  // the ring itself is never crossed
  EXPECT_EQ(count(0), 40 * 30 - 20 * 14);
  // Columns run from 0 to 39, so 40 is a start outside the picture and is refused.
  EXPECT_FALSE(image.FloodFill(40, 0, RGB(1, 2, 3)));
  // A new 24-bit picture filled whole, as the map view does without a background.
  CxImage sky;
  ASSERT_TRUE(sky.Create(12, 9, 24));
  ASSERT_TRUE(sky.FloodFill(0, 0, RGB(8, 126, 160)));
  // The corner opposite the start of a 12 by 9 picture, reached only if the fill went all the way
  // across.
  RGBQUAD c = sky.GetPixelColor(11, 8);
  EXPECT_EQ(c.rgbRed, 8);
  EXPECT_EQ(c.rgbGreen, 126);
  EXPECT_EQ(c.rgbBlue, 160);
}

TEST(CxImage, MakingCopyingClearingAndSizes) {
  CxImage image;
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetSize(), 0u);
  // With no picture held there is nothing to release, and Destroy says so by returning false.
  EXPECT_FALSE(image.Destroy());
  ASSERT_TRUE(image.Create(37, 23, 24));
  // A 24-bit bitmap: header and rows of 37 * 3 bytes padded to 112.
  EXPECT_EQ(image.GetSize(), 40u + 112u * 23u);
  // Create on an object that already holds a picture replaces it.
  ASSERT_TRUE(image.Create(10, 2, 8));
  EXPECT_EQ(image.GetPaletteSize(), 256u * 4u);
  // A new 8-bit picture starts with a grey palette of 256 entries of 4 bytes.
  EXPECT_TRUE(image.IsGrayScale());
  // Rows of 10 bytes are padded to 12, so the size is 40 + 1024 + 24 = 1088.
  EXPECT_EQ(image.GetSize(), 40u + 1024u + 12u * 2u);
  EXPECT_FALSE(image.Create(0, 5, 24));
  // 16 bits is not a depth that Create takes. The lines around it refuse an empty size and one too
  // large.
  EXPECT_FALSE(image.Create(5, 5, 16));
  EXPECT_FALSE(image.Create(9000, 1, 24));

  CxImage photo;
  ASSERT_TRUE(photo.Load(Device("palette.png").c_str()));
  EXPECT_FALSE(photo.IsGrayScale());
  CxImage copy;
  ASSERT_TRUE(copy.Copy(photo));
  EXPECT_EQ(Difference(copy, ReadReference("palette.png")), 0);
  EXPECT_EQ(copy.GetBpp(), 8);
  copy.Clear(0);  // the first palette colour
  EXPECT_EQ(Difference(photo, ReadReference("palette.png")), 0);  // the copy is its own
  CxImage blank;
  // With false only the size is checked here, so the pixels of such a copy are not to be relied
  // on.
  ASSERT_TRUE(blank.Copy(photo, false));
  EXPECT_EQ(blank.GetWidth(), photo.GetWidth());

  CxImage white;
  ASSERT_TRUE(white.Create(3, 3, 24));
  white.Clear(255);
  RGBQUAD p = white.GetPixelColor(2, 2);
  EXPECT_EQ(p.rgbRed + p.rgbGreen + p.rgbBlue, 3 * 255);
  EXPECT_TRUE(white.Destroy());
  EXPECT_FALSE(white.IsValid());
  // Copying from an empty image fails and also drops the picture the target held.
  EXPECT_FALSE(copy.Copy(white));
  EXPECT_FALSE(copy.IsValid());
}

TEST(CxImage, BltDrawsUnscaledAndMixesAlpha) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 60, 40);
  // The former bitmap is kept because bm must be taken out of the dc again before it can be
  // deleted.
  HGDIOBJ old = SelectObject(dc, bm);
  RECT all{0, 0, 60, 40};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);

  CxImage photo;
  ASSERT_TRUE(photo.Load(Device("photo.png").c_str()));
  ASSERT_TRUE(photo.Blt(dc, 5, 7));
  RGBQUAD want = photo.GetPixelColor(3, 4);
  // Pixel (3, 4) of the picture lands at (8, 11) when drawn at (5, 7). The point left of the
  // picture, checked next, must still be white.
  EXPECT_EQ(GetPixel(dc, 5 + 3, 7 + 4), RGB(want.rgbRed, want.rgbGreen, want.rgbBlue));
  EXPECT_EQ(GetPixel(dc, 4, 7), RGB(255, 255, 255));

  // Painted white again so that the mixing below has a known background of 255.
  FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  CxImage alpha;
  ASSERT_TRUE(alpha.Load(Device("alpha.png").c_str()));
  ASSERT_TRUE(alpha.Blt(dc, 0, 0));
  for (long x : {0L, 18L, 36L}) {
    RGBQUAD s = alpha.GetPixelColor(x, 10);
    COLORREF got = GetPixel(dc, (int)x, 10);
    // The usual mix over white, with 127 added to round. Red 100 at alpha 128 gives (12800 + 32385
    // + 127) / 255 = 177. A difference of 2 is allowed for other ways of rounding.
    int mixed = (s.rgbRed * s.rgbReserved + 255 * (255 - s.rgbReserved) + 127) / 255;
    EXPECT_NEAR(GetRValue(got), mixed, 2) << x;
  }
  CxImage empty;
  EXPECT_FALSE(empty.Blt(dc, 0, 0));
  EXPECT_FALSE(photo.Blt(nullptr, 0, 0));
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

TEST(CxImage, ImagesFromResourceLibraries) {
  std::vector<uint8_t> bmp = Bytes("photo.bmp");
  std::vector<nvres::BundleItem> items;
  items.push_back({nvres::kTypeRcData, 5, Bytes("alpha.png")});
  items.push_back({nvres::kTypeRcData, 6, Bytes("photo_rle_top.tga")});
  // A bitmap resource is stored without the 14-byte file header of a .bmp file, so those bytes are
  // left off and the library has to manage without them.
  items.push_back({nvres::kTypeBitmap, 7, std::vector<uint8_t>(bmp.begin() + 14, bmp.end())});
  std::vector<uint8_t> bundle;
  std::string error;
  ASSERT_TRUE(nvres::WriteBundle(items, &bundle, &error)) << error;
  std::string host = nvfs::MapPath(u"\\windows\\NVResQVGA.dll");
  fs::create_directories(fs::path(host).parent_path());
  // Written through the host path and closed at the end of the statement, so that LoadLibraryW
  // finds a complete file under the device path.
  std::ofstream(host, std::ios::binary)
      .write(reinterpret_cast<const char*>(bundle.data()), (std::streamsize)bundle.size());
  HMODULE lib = LoadLibraryW(u"\\windows\\NVResQVGA.dll");
  ASSERT_NE(lib, nullptr);

  const std::pair<int, const char*> cases[] = {{5, "alpha.png"}, {6, "photo_rle_top.tga"},
                                               {7, "photo.bmp"}};
  for (const auto& [id, reference] : cases) {
    SCOPED_TRACE(reference);
    CxImage image;
    // No format is named, so the library must find it from the bytes, for the raw data of 5 and 6
    // as well as for the bitmap resource 7.
    ASSERT_TRUE(image.LoadResource(lib, MAKEINTRESOURCEW(id))) << image.GetLastError();
    EXPECT_EQ(Difference(image, ReadReference(reference)), 0);
  }
  CxImage image;
  EXPECT_FALSE(image.LoadResource(lib, MAKEINTRESOURCEW(8)));
  // Item 5 exists but is a PNG. Naming it BMP must be refused just as in Decode, while id 8 above
  // fails because the library has no such item.
  EXPECT_FALSE(image.LoadResource(lib, MAKEINTRESOURCEW(5), CXIMAGE_FORMAT_BMP));
  EXPECT_STRNE(image.GetLastError(), "");
  FreeLibrary(lib);
}
