// nvjpeg: turns a PNG picture into a JPEG one with the suite's own image writers, so that the
// art pipeline can ship pictures the suite reads as JPEG files (the METAR map's skies) from
// drawings rendered to PNG. Usage: nvjpeg IN.png OUT.jpg [QUALITY]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/draw/decode.h"
#include "platform/nvimg/encoders.h"

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Written whole under a neighbouring name first, so that a failure leaves no half picture.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size())) return false;
  }
  return std::rename(part.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: nvjpeg IN.png OUT.jpg [QUALITY]\n");
    return 2;
  }
  const int quality = argc == 4 ? std::atoi(argv[3]) : 90;
  if (quality < 1 || quality > 100) {
    std::fprintf(stderr, "nvjpeg: the quality is 1 to 100\n");
    return 2;
  }
  std::vector<uint8_t> png;
  if (!ReadFile(argv[1], &png)) {
    std::fprintf(stderr, "nvjpeg: cannot read %s\n", argv[1]);
    return 1;
  }
  nvimgdec::Image image;
  std::string why;
  if (!nvimgdec::Decode(png.data(), png.size(), nvimgdec::Format::Png, &image, &why)) {
    std::fprintf(stderr, "nvjpeg: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  nvimgenc::Raster raster;
  raster.width = image.width;
  raster.height = image.height;
  raster.pixels = image.pixels.data();
  std::vector<uint8_t> jpeg;
  if (!nvimgenc::EncodeJpeg(raster, quality, &jpeg, &why) || !WriteFile(argv[2], jpeg)) {
    std::fprintf(stderr, "nvjpeg: %s: %s\n", argv[2], why.empty() ? "not written" : why.c_str());
    return 1;
  }
  return 0;
}
