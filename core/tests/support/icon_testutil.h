// Shared by the icon tests: registering icon sets, filling their folders with pictures of the
// shipped default set (built into the build tree's data/bmp), icon libraries built with
// nvbundle, and the screen's resolution.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/icons/IconSet.h"
#include "core/registry/Registry.h"
#include "core/tests/support/alphaimage_testutil.h"
#include "platform/files/files.h"
#include "platform/testing/testing.h"

namespace icontest {

inline std::string Shipped(const std::string& relative) {
  return std::string(NV_BUILD_DIR) + "/data/bmp/" + relative;
}

inline void Register(LPCWSTR name, LPCWSTR folder, DWORD size, DWORD type = 3) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_ICONS_KEY, name, folder));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_ICONS_SIZES_KEY, name, size));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_ICONS_TYPES_KEY, name, type));
}

// Copies a shipped picture (for example "icons32/30.PNG") to a device path.
inline void PutShipped(const std::string& relative, const std::u16string& device) {
  std::string bytes = imgtest::ReadHostBytes(Shipped(relative));
  ASSERT_FALSE(bytes.empty()) << relative << " has not been built";
  imgtest::WriteDeviceBytes(device, bytes);
}

// A set folder with the given shipped pictures of one size folder ("icons32") under their names.
inline void FillFolder(const std::u16string& folder, const std::string& sizeFolder,
                       const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    std::u16string device = folder + u"\\";
    for (char c : n) device += (char16_t)c;
    PutShipped(sizeFolder + "/" + n, device);
  }
}

// An icon library at a device path: lines "number<TAB>png<TAB>shipped picture".
inline void BuildIconLibrary(const std::u16string& device,
                             const std::vector<std::pair<int, std::string>>& pictures) {
  const std::string dir = nvtest::DeviceRoot() + "/iconlib-" + std::to_string(pictures.size()) +
                          "-" + std::to_string(std::hash<std::u16string>()(device));
  std::filesystem::create_directories(dir);
  {
    std::ofstream list(dir + "/images.txt", std::ios::trunc);
    for (const auto& [number, picture] : pictures) list << number << "\tpng\t" << Shipped(picture) << "\n";
  }
  std::string host = imgtest::HostOf(device);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::string output;
  const std::string command = "'" + std::string(NV_BUILD_DIR) + "/bin/nvbundle' --output '" + host +
                              "' --images '" + dir + "/images.txt' 2>&1";
  ASSERT_EQ(nvtest::RunCommand(command, &output), 0) << output;
}

}  // namespace icontest
