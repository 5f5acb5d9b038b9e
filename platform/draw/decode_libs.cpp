// PNG, JPEG and GIF decoding through libpng, libjpeg-turbo and giflib.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "platform/draw/decode.h"

namespace nvimgdec {
namespace {

// Returns false so that a decoder can report and leave in one statement; a caller that wants no
// reason passes a null why.
bool Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

// Pixels a GIF may make the reader handle in all (frames decoded, canvases kept and restored):
// a hundred frames of a 1024 x 768 radar loop take a third of it.
constexpr uint64_t kMaxGifWork = 8 * kMaxPixels;

// Each side is tested as well as the product, in 64 bits so that it cannot wrap. 8192 x 4096 is
// exactly kMaxPixels and passes; 8192 x 8192 keeps within the side limit but fails on the product.
bool SizeOk(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= (uint64_t)kMaxSide && h <= (uint64_t)kMaxSide &&
         w * h <= kMaxPixels;
}

// ---- JPEG ----------------------------------------------------------------------------------------

struct JpegError {
  // Must stay the first member: the handlers get cinfo->err, which points at pub, and cast it back
  // to the whole JpegError.
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

// libjpeg requires that error_exit never returns. The text is formatted into the JpegError before
// the jump, because DecodeJpeg reads it from there once setjmp returns a second time.
void JpegExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  longjmp(e->jump, 1);
}

void JpegEmit(j_common_ptr cinfo, int level) {
  // Warnings are not printed; running out of data is remembered, as a truncated picture is
  // refused rather than shown half grey.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegError*>(cinfo->err)->truncated = true;
  }
}

void JpegOutput(j_common_ptr) {}

// ---- GIF -------------------------------------------------------------------------------------------

struct GifInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// giflib's read callback. It takes the count returned as the bytes delivered, so a short count is
// how the end of the input shows. pos never passes size, which keeps the subtraction from
// wrapping.
int GifRead(GifFileType* gif, GifByteType* buf, int len) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  if (len <= 0) return 0;
  size_t n = std::min((size_t)len, in->size - in->pos);
  std::memcpy(buf, in->data + in->pos, n);
  in->pos += n;
  return (int)n;
}

// Closes the giflib handle on every return path of DecodeGif; gif is null when the opening failed.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Image* out, std::string* why) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  // Reads only the header, so the size can be checked before any pixel memory is allocated.
  if (!png_image_begin_read_from_memory(&img, data, size)) {
    return Fail(why, std::string("PNG: ") + img.message);
  }
  if (!SizeOk(img.width, img.height)) {
    png_image_free(&img);
    return Fail(why, "PNG size out of range");
  }
  // These flags describe the file and must be read before img.format is overwritten below with the
  // layout wanted for the output.
  bool alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  bool mapped = (img.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  bool colour = (img.format & PNG_FORMAT_FLAG_COLOR) != 0;
  // A palette picture counts as 8 even with transparency, as does grey without alpha; grey with
  // alpha gives 32, plain colour 24.
  out->bitsPerPixel = mapped || (!colour && !alpha) ? 8 : alpha ? 32 : 24;
  img.format = PNG_FORMAT_BGRA;
  out->width = (int)img.width;
  out->height = (int)img.height;
  out->pixels.assign((size_t)img.width * img.height, 0);
  // A row stride of 0 means tightly packed rows, and no background is given because the alpha
  // channel is kept. The call also releases libpng's state.
  if (!png_image_finish_read(&img, nullptr, out->pixels.data(), 0, nullptr)) {
    std::string m = img.message;
    png_image_free(&img);
    return Fail(why, "PNG: " + m);
  }
  return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, Image* out, std::string* why) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  std::memset(&cinfo, 0, sizeof cinfo);
  std::memset(&err, 0, sizeof err);
  // jpeg_std_error fills in every handler, so the replacements have to be set after it.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegExit;
  err.pub.emit_message = JpegEmit;
  err.pub.output_message = JpegOutput;
  // Nothing with a destructor is made between here and the end of the decoding, so a jump back
  // from the library's error handler leaves nothing behind; out's pixels are the caller's.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Fail(why, std::string("JPEG: ") + err.message);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, (unsigned long)size);
  jpeg_read_header(&cinfo, TRUE);
  if (!SizeOk(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return Fail(why, "JPEG size out of range");
  }
  // libjpeg turns YCCK into CMYK but neither of them into RGB, so both are asked for as CMYK and
  // converted in the row loop. The output colour space must be chosen between reading the header
  // and starting the decompression.
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  int w = (int)cinfo.output_width, h = (int)cinfo.output_height;
  if (!SizeOk((uint64_t)w, (uint64_t)h) || cinfo.output_components != 4) {
    jpeg_destroy_decompress(&cinfo);
    return Fail(why, "JPEG output not as expected");
  }
  out->width = w;
  out->height = h;
  out->bitsPerPixel = cinfo.jpeg_color_space == JCS_GRAYSCALE ? 8 : 24;
  out->pixels.resize((size_t)w * h);
  // The row comes from the library's image pool, so destroying cinfo frees it, even after a jump.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              (JDIMENSION)w * 4, 1);
  // Adobe's CMYK files store the channels inverted.
  bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    int y = (int)cinfo.output_scanline;
    // Leaving early is still an error: jpeg_finish_decompress raises one when rows are missing.
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
    uint32_t* dst = &out->pixels[(size_t)y * w];
    const uint8_t* s = row[0];
    for (int x = 0; x < w; ++x, s += 4) {
      if (cmyk) {
        uint32_t c = s[0], m = s[1], yy = s[2], k = s[3];
        // From here on 255 means no ink. Stored uninverted, c = 127 and k = 51 become 128 and 204,
        // and red is (128 * 204 + 127) / 255 = 102.
        if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
        uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (yy * k + 127) / 255;
        dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
      } else {
        dst[x] = 0xFF000000u | ((uint32_t)s[2] << 16) | ((uint32_t)s[1] << 8) | s[0];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  // Read only after the finish, which goes on to the end marker and may itself run out of data.
  // The library substitutes an end marker for missing input, so decoding completes and only this
  // flag tells.
  bool truncated = err.truncated;
  jpeg_destroy_decompress(&cinfo);
  if (truncated) return Fail(why, "JPEG data is truncated");
  return true;
}

// Walks the records in file order, drawing frames up to wanted onto one canvas, since each may
// build on those before it. With frames non-null, later frames are still decompressed, so damage
// there fails the call too.
bool DecodeGif(const uint8_t* data, size_t size, int wanted, int* frames, Image* out,
               std::string* why) {
  GifInput in{data, size, 0};
  int error = 0;
  GifCloser closer{DGifOpen(&in, GifRead, &error)};
  GifFileType* gif = closer.gif;
  if (!gif) return Fail(why, std::string("GIF: ") + GifErrorString(error));
  uint64_t cw = (uint64_t)gif->SWidth, ch = (uint64_t)gif->SHeight;
  if (!SizeOk(cw, ch)) return Fail(why, "GIF size out of range");
  std::vector<uint32_t> canvas((size_t)(cw * ch), 0);
  std::vector<uint32_t> saved;
  std::vector<GifPixelType> raster;
  int count = 0;
  uint64_t work = 0;
  int transparent = -1, disposal = 0;
  // What the previous frame asks to be done with its area before the next is drawn.
  int lastDisposal = 0;
  GifImageDesc lastDesc{};
  bool gotWanted = false;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return Fail(why, "GIF data is truncated");
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return Fail(why, "GIF data is truncated");
      bool first = true;
      while (ext) {
        // ext[0] is the block's length and its data start at ext[1]. A flags byte of 0x09 gives
        // disposal (9 >> 2) & 7 = 2, and its low bit set makes ext[4] the transparent index.
        if (first && code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4) {
          disposal = (ext[1] >> 2) & 7;
          transparent = (ext[1] & 1) ? ext[4] : -1;
        }
        first = false;
        // All sub-blocks must be consumed, until ext is null, before the next record type can be
        // read.
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return Fail(why, "GIF data is truncated");
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return Fail(why, "GIF frame header is damaged");
    GifImageDesc desc = gif->Image;
    if (!SizeOk((uint64_t)desc.Width, (uint64_t)desc.Height) || desc.Left < 0 || desc.Top < 0) {
      return Fail(why, "GIF frame size out of range");
    }
    if (++count > kMaxFrames) return Fail(why, "GIF has too many frames");
    // Frames are small to store but each may ask for the whole canvas to be kept and restored:
    // the pixels handled in all are bounded, so a small file cannot keep a reader busy for long.
    work += (uint64_t)desc.Width * desc.Height;
    if (work > kMaxGifWork) return Fail(why, "GIF needs too much work to decode");
    raster.assign((size_t)desc.Width * desc.Height, 0);
    // Interlaced rows arrive in four passes; for a height of 10 they are 0, 8, then 4, then 2, 6,
    // then 1, 3, 5, 7, 9. The raster ends up in top-down order either way.
    static const int offsets[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    if (desc.Interlace) {
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = offsets[pass]; y < desc.Height; y += steps[pass]) {
          if (DGifGetLine(gif, &raster[(size_t)y * desc.Width], desc.Width) != GIF_OK) {
            return Fail(why, "GIF data is truncated");
          }
        }
      }
    } else {
      for (int y = 0; y < desc.Height; ++y) {
        if (DGifGetLine(gif, &raster[(size_t)y * desc.Width], desc.Width) != GIF_OK) {
          return Fail(why, "GIF data is truncated");
        }
      }
    }
    int index = count - 1;
    if (index <= wanted) {
      // The previous frame's disposal, then this frame over the canvas.
      if (index > 0 && lastDisposal == 2) {
        for (int y = lastDesc.Top; y < lastDesc.Top + lastDesc.Height && y < (int)ch; ++y) {
          for (int x = lastDesc.Left; x < lastDesc.Left + lastDesc.Width && x < (int)cw; ++x) {
            canvas[(size_t)y * cw + x] = 0;
          }
        }
      } else if (index > 0 && lastDisposal == 3 && !saved.empty()) {
        canvas = saved;
        work += cw * ch;
      }
      // The copy is taken after the previous frame's disposal and before this frame is drawn, so
      // restoring it removes exactly this frame.
      if (disposal == 3) {
        saved = canvas;
        work += cw * ch;
      }
      if (work > kMaxGifWork) return Fail(why, "GIF needs too much work to decode");
      const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
      if (!map) return Fail(why, "GIF frame has no colour table");
      for (int y = 0; y < desc.Height; ++y) {
        int cy = desc.Top + y;
        if (cy >= (int)ch) break;
        for (int x = 0; x < desc.Width; ++x) {
          int cx = desc.Left + x;
          if (cx >= (int)cw) break;
          int v = raster[(size_t)y * desc.Width + x];
          // A skipped pixel keeps what the canvas already shows. Indexes beyond the colour table
          // are skipped too, so Colors is not read past its end; transparent = -1 matches no
          // index.
          if (v == transparent || v >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[v];
          canvas[(size_t)cy * cw + cx] =
              0xFF000000u | ((uint32_t)c.Red << 16) | ((uint32_t)c.Green << 8) | c.Blue;
        }
      }
      if (index == wanted) {
        out->width = (int)cw;
        out->height = (int)ch;
        out->bitsPerPixel = 8;
        // The frames after it are only counted: the canvas is not needed again.
        out->pixels = std::move(canvas);
        std::vector<uint32_t>().swap(saved);
        gotWanted = true;
      }
      lastDisposal = disposal;
      lastDesc = desc;
    }
    // A graphics control extension applies only to the next image, so its values must not carry
    // over.
    transparent = -1;
    disposal = 0;
    if (gotWanted && !frames) break;
  }
  // Stored before the checks below: asking for frame 5 of a GIF with 3 frames fails but still
  // reports 3.
  if (frames) *frames = count;
  if (count == 0) return Fail(why, "GIF has no frames");
  if (!gotWanted) return Fail(why, "no such frame");
  return true;
}

}  // namespace nvimgdec
