// What the tests that start the console as a program share: the device tool that installs the
// suite and imports fixtures, and a screenshot read back as pixels with the few measures the
// screen tests judge by.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/draw/decode.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"

namespace consoletest {

inline constexpr char16_t kConsole[] = u"\\program files\\quelmor\\nimbova\\Skyloom.exe";
inline constexpr DWORD kGuardMs = 20000;
inline constexpr int kAttempts = 400;

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }
inline std::string Tool() { return Quote(nvtest::BuildDir() + "/bin/nvdevice"); }

inline void RunTool(const std::string& args, std::string* out = nullptr) {
  std::string text;
  ASSERT_EQ(nvtest::RunCommand(Tool() + " " + args + " 2>&1", &text), 0) << args << ": " << text;
  if (out) *out = text;
}

struct Shot {
  nvimgdec::Image image;
  [[nodiscard]] uint32_t At(int x, int y) const {
    return image.pixels[(size_t)y * (size_t)image.width + (size_t)x] & 0xFFFFFFu;
  }
  // The heading's black separator: a row that is black from left to right.
  [[nodiscard]] int SeparatorRow() const {
    for (int y = 0; y < image.height / 4; ++y) {
      int black = 0;
      for (int x = 0; x < image.width; ++x) black += At(x, y) == 0;
      if (black == image.width) return y;
    }
    return -1;
  }
  // The band's pixels as text, to tell two screens apart.
  [[nodiscard]] std::string Row(int top, int bottom) const {
    std::string bytes;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < image.width; ++x) bytes += std::to_string(At(x, y)) + ",";
    }
    return bytes;
  }
  // Pixels of the band that are dark (text) and that are strongly coloured (icons, pictures).
  void Count(int top, int bottom, int* dark, int* coloured) const {
    *dark = *coloured = 0;
    for (int y = top; y < bottom && y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const uint32_t p = At(x, y);
        const int r = (int)(p >> 16) & 0xFF, g = (int)(p >> 8) & 0xFF, b = (int)p & 0xFF;
        const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
        *dark += hi < 0x50;
        *coloured += hi - lo > 0x60;
      }
    }
  }
};

}  // namespace consoletest
