// Benchmarks run in a temporary device of their own, like the tests, and can start copies of
// themselves as programs of that device.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/kernel/process_init.h"

namespace nvbench {

inline std::string& DeviceRootPath() {
  static std::string root;
  return root;
}

// Makes a fresh device root and points NIMBOVA_DEVICE at it; removed again at exit.
inline void MakeTemporaryDevice(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  std::string buf = std::string(tmp && *tmp ? tmp : "/tmp") + "/nvbench-XXXXXX";
  if (!mkdtemp(buf.data())) abort();
  DeviceRootPath() = buf;
  setenv("NIMBOVA_DEVICE", buf.c_str(), 1);
  nvk::InitProcess(argc, argv);
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(DeviceRootPath(), ec);
  });
}

// Copies the running benchmark program into the device as "\program files\bench\NAME" and
// returns that device path.
inline std::u16string InstallSelf(const char* name) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(DeviceRootPath()) / "fs" / "program files" / "bench";
  fs::create_directories(dir);
  fs::copy_file("/proc/self/exe", dir / name, fs::copy_options::overwrite_existing);
  fs::permissions(dir / name, fs::perms::owner_all);
  std::u16string path = u"\\program files\\bench\\";
  for (const char* p = name; *p; ++p) path.push_back((char16_t)*p);
  return path;
}

}  // namespace nvbench
