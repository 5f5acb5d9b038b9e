// Benchmarks run in a temporary device of their own, like the tests, and can start copies of
// themselves as programs of that device.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/process_init.h"
#include "platform/text/wtext.h"

namespace nvbench {

inline std::string& DeviceRootPath() {
  static std::string root;
  return root;
}

// The device is removed at exit, as a test's is, unless NV_KEEP_DEVICE is set: then it stays and
// its place is printed.
inline void RemoveOrKeepDevice(const std::string& root) {
  if (getenv("NV_KEEP_DEVICE")) {
    fprintf(stderr, "device kept at %s\n", root.c_str());
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// Makes a fresh device root and points NIMBOVA_DEVICE at it; removed again at exit (see
// RemoveOrKeepDevice).
inline void MakeTemporaryDevice(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  std::string buf = std::string(tmp && *tmp ? tmp : "/tmp") + "/nvbench-XXXXXX";
  if (!mkdtemp(buf.data())) abort();
  DeviceRootPath() = buf;
  std::filesystem::create_directories(std::filesystem::path(buf) / "fs");
  setenv("NIMBOVA_DEVICE", buf.c_str(), 1);
  // Registered before the platform starts, so it runs last: the layer writes its own records
  // at exit too.
  atexit([] { RemoveOrKeepDevice(DeviceRootPath()); });
  nvk::InitProcess(argc, argv);
}

// Copies the running benchmark program into the device as "\program files\bench\NAME" and
// returns that device path.
inline std::u16string InstallSelf(const char* name) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(DeviceRootPath()) / "fs" / "program files" / "bench";
  fs::create_directories(dir);
  fs::copy_file("/proc/self/exe", dir / name, fs::copy_options::overwrite_existing);
  fs::permissions(dir / name, fs::perms::owner_all);
  return u"\\program files\\bench\\" + nvtext::FromUtf8(name);
}

}  // namespace nvbench
