// The updater's work on a radar animation: 100 frames of 1024 x 768 are decoded, resized to 240
// pixels wide (as EnableResize with ResizeWidth 240 asks) and saved as JPEG into the cache, from
// PNG and from JPEG downloads; reported as frames per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "platform/files/files.h"
#include "platform/nvimg/cx_image.h"

namespace {

constexpr int kFrames = 100;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kResizeWidth = 240;

std::vector<std::vector<uint8_t>> g_Png, g_Jpeg;

void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back((char)((v >> (8 * i)) & 0xFF));
}

// A radar frame as an 8-bit BMP: a grey land mass with coast lines and rain cells that move
// from frame to frame, in a radar's few colours.
std::string RadarBmp(int frame) {
  static const uint32_t palette[8] = {0x1E3A5F, 0x7A7A6E, 0x9C9C8A, 0x00C800,
                                      0x00FF00, 0xFFFF00, 0xFF8000, 0xFF0000};
  uint32_t stride = (kWidth + 3) & ~3u;
  std::string s = "BM";
  Put32(&s, 14 + 40 + 4 * 8 + stride * kHeight);
  Put32(&s, 0);
  Put32(&s, 14 + 40 + 4 * 8);
  Put32(&s, 40);
  Put32(&s, kWidth);
  Put32(&s, kHeight);
  Put32(&s, 1 | (8u << 16));
  Put32(&s, 0);
  Put32(&s, stride * kHeight);
  Put32(&s, 2835);
  Put32(&s, 2835);
  Put32(&s, 8);
  Put32(&s, 0);
  for (uint32_t c : palette) Put32(&s, c);
  for (int y = kHeight - 1; y >= 0; --y) {
    std::string row(stride, '\0');
    for (int x = 0; x < kWidth; ++x) {
      double land = std::sin(x * 0.011) + std::cos(y * 0.017) + std::sin((x + y) * 0.005);
      int v = land > 0.3 ? (land > 1.2 ? 2 : 1) : 0;
      double cx = 300 + frame * 4.0, cy = 350 + frame * 1.5;
      double d = std::hypot(x - cx, (y - cy) * 1.4) + 30 * std::sin(x * 0.05 + y * 0.03);
      if (d < 220) v = 3 + (int)((220 - d) / 55);
      row[(size_t)x] = (char)std::min(v, 7);
    }
    s += row;
  }
  return s;
}

std::vector<uint8_t> ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The frames as the servers send them, made once before timing.
void MakeFrames() {
  CreateDirectoryW(u"\\cache", nullptr);
  for (int i = 0; i < kFrames; ++i) {
    std::ofstream(nvfs::MapPath(u"\\cache\\frame.bmp"), std::ios::binary) << RadarBmp(i);
    CxImage image;
    if (!image.Load(u"\\cache\\frame.bmp", CXIMAGE_FORMAT_BMP) ||
        !image.Save(u"\\cache\\frame.png", CXIMAGE_FORMAT_PNG)) {
      std::fprintf(stderr, "cannot make frame %d: %s\n", i, image.GetLastError());
      std::exit(1);
    }
    image.SetJpegQuality(80);
    if (!image.Save(u"\\cache\\frame.jpg", CXIMAGE_FORMAT_JPG)) std::exit(1);
    g_Png.push_back(ReadHost(nvfs::MapPath(u"\\cache\\frame.png")));
    g_Jpeg.push_back(ReadHost(nvfs::MapPath(u"\\cache\\frame.jpg")));
  }
}

void RunFrames(benchmark::State& state, const std::vector<std::vector<uint8_t>>& frames,
               DWORD type) {
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      const std::vector<uint8_t>& bytes = frames[(size_t)i];
      CxImage image;
      // The updater's quality for an image of this size (above 1,000,000 bytes).
      image.SetJpegQuality(70);
      std::u16string name = u"\\cache\\ABC-0-" + std::u16string(1, (char16_t)(u'0' + i % 10)) +
                            u".jpg";
      if (!image.Decode(bytes.data(), (DWORD)bytes.size(), type) ||
          !image.Resample(kResizeWidth,
                          kResizeWidth * (long)image.GetHeight() / (long)image.GetWidth()) ||
          !image.Save(name.c_str(), CXIMAGE_FORMAT_JPG)) {
        state.SkipWithError(image.GetLastError());
        return;
      }
    }
  }
  state.counters["frames/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

void BM_RadarFramesFromPng(benchmark::State& state) {
  RunFrames(state, g_Png, CXIMAGE_FORMAT_PNG);
}
void BM_RadarFramesFromJpeg(benchmark::State& state) {
  RunFrames(state, g_Jpeg, CXIMAGE_FORMAT_JPG);
}

BENCHMARK(BM_RadarFramesFromPng)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadarFramesFromJpeg)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  nvbench::MakeTemporaryDevice(argc, argv);
  MakeFrames();
  std::printf("Radar frames: %d of %dx%d, resized to %d wide, saved as JPEG\n", kFrames, kWidth,
              kHeight, kResizeWidth);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
