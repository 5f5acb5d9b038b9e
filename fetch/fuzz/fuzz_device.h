// The temporary device the template fuzz targets run in, and each input written into it as the
// template file "\templates\fuzz.cwf".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/kernel/process_init.h"

namespace nvfuzz {

// The device path of the template file every input is written to.
inline constexpr char16_t kTemplatePath[] = u"\\templates\\fuzz.cwf";

inline std::string& HostTemplateFile() {
  static std::string file;
  return file;
}

// A fresh device root named after the target, pointed at by NIMBOVA_DEVICE, with the platform
// started in it.
inline void MakeFuzzDevice(int* argc, char*** argv, const std::string& name) {
  std::random_device random;
  std::filesystem::path root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(random()));
  std::filesystem::create_directories(root / "fs" / "templates");
  setenv("NIMBOVA_DEVICE", root.c_str(), 1);
  nvk::InitProcess(*argc, *argv);
  HostTemplateFile() = (root / "fs" / "templates" / "fuzz.cwf").string();
}

inline void WriteTemplateInput(const uint8_t* data, size_t size) {
  std::ofstream out(HostTemplateFile(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace nvfuzz
