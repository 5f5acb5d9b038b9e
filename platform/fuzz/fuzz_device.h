// Code under fuzzing may reach the device's file system and registry (the resource loader reads
// bundles through device paths); the fuzz targets run in a temporary device of their own so that
// they never touch a user's device, and remove it when libFuzzer ends normally.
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

inline std::filesystem::path& FuzzDeviceRoot() {
  static std::filesystem::path root;
  return root;
}

// A fresh device root named after the target, pointed at by NIMBOVA_DEVICE, with the platform
// started in it.
inline void MakeFuzzDevice(int* argc, char*** argv, const std::string& name) {
  std::random_device random;
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / (name + "-" + std::to_string(random()));
  std::filesystem::create_directories(root / "fs");
  FuzzDeviceRoot() = root;
  setenv("NIMBOVA_DEVICE", root.c_str(), 1);
  nvk::InitProcess(*argc, *argv);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(FuzzDeviceRoot(), ignored);
  });
}

// Writes bytes as the file at a path relative to the device's fs/ folder.
inline void WriteDeviceFile(const std::string& relative, const uint8_t* data, size_t size) {
  std::ofstream out(FuzzDeviceRoot() / "fs" / relative, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace nvfuzz
