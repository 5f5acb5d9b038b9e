// JPEG writing on libjpeg-turbo: the cache keeps every downloaded map as a JPEG of a quality the
// updater chooses by the picture's size.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "platform/nvimg/encoders.h"

namespace nvimgenc {
namespace {

struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  longjmp(e->jump, 1);
}

void JpegOutput(j_common_ptr) {}

// The library's output buffer, freed on every way out.
struct MemoryOut {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~MemoryOut() { std::free(data); }
};

}  // namespace

bool EncodeJpeg(const Raster& pic, int quality, std::vector<uint8_t>* out,
                std::string* why) {
  out->clear();
  jpeg_compress_struct cinfo;
  JpegError err;
  MemoryOut mem;
  std::vector<uint8_t> greyRow;
  std::memset(&cinfo, 0, sizeof cinfo);
  std::memset(&err, 0, sizeof err);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegExit;
  err.pub.output_message = JpegOutput;
  // Everything with a destructor is made above; a jump back from the library's error handler
  // only needs the compressor destroyed.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    if (why) *why = std::string("JPEG: ") + err.message;
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem.data, &mem.size);
  cinfo.image_width = (JDIMENSION)pic.width;
  cinfo.image_height = (JDIMENSION)pic.height;
  if (pic.grey) {
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    greyRow.resize((size_t)pic.width);
  } else {
    // The pixels' bytes are blue, green, red and alpha: the library reads them as they are.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
  }
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint32_t* src = pic.pixels + (size_t)cinfo.next_scanline * pic.width;
    JSAMPROW row;
    if (pic.grey) {
      for (int x = 0; x < pic.width; ++x) greyRow[(size_t)x] = (uint8_t)(src[x] & 0xFF);
      row = greyRow.data();
    } else {
      row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(src));
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  out->assign(mem.data, mem.data + mem.size);
  return true;
}

}  // namespace nvimgenc
