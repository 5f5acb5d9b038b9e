// An icon set of solid squares, one colour per weather code, registered on the test's device:
// an icon drawn is then found by its colour, and one that another icon covers in part shows as
// a shorter run of that colour. Shared by the skin's and the console's chart tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/support/alphaimage_testutil.h"
#include "core/tests/support/icon_testutil.h"
#include "core/tests/support/png_testutil.h"

namespace blockicons {

// A weather code and the colour (0xRRGGBB) of its square.
using Block = std::pair<int, uint32_t>;

inline void WriteBlock(const std::u16string& folder, int code, int size, uint32_t rgb) {
  const std::vector<uint32_t> pixels((size_t)size * (size_t)size, 0xFF000000u | rgb);
  const std::vector<uint8_t> png = pngtest::EncodePng(size, size, pixels);
  std::u16string path = folder + u"\\";
  for (char c : std::to_string(code)) path += (char16_t)c;
  path += u".PNG";
  imgtest::WriteDeviceBytes(path, std::string(png.begin(), png.end()));
}

// Registers the set under the name with squares of the size; icon 1 (grey), which marks a folder
// as a set of files, is added unless the blocks name it.
inline void Register(LPCWSTR name, const std::u16string& folder, int size,
                     const std::vector<Block>& blocks) {
  icontest::Register(name, folder.c_str(), (DWORD)size, 3);
  WriteBlock(folder, 1, size, 0x808080);
  for (const auto& [code, rgb] : blocks) WriteBlock(folder, code, size, rgb);
}

}  // namespace blockicons
