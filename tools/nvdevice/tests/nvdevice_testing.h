// What the nvdevice tests share: running the built tool on the test's device and reading back
// what it left.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/registry/registry.h"
#include "platform/testing/testing.h"

namespace nvdevtest {

// NV_BUILD_DIR is given to this test program by the build.
inline std::string Tool() { return std::string("'") + NV_BUILD_DIR + "/bin/nvdevice'"; }

// Runs nvdevice with the arguments (already quoted for the shell); stdout and stderr together.
inline int Nv(const std::string& args, std::string* out = nullptr) {
  std::string text;
  int rc = nvtest::RunCommand(Tool() + " " + args + " 2>&1", &text);
  if (out) *out = text;
  return rc;
}

inline std::string Get(const std::string& key, const std::string& name) {
  std::string out;
  EXPECT_EQ(Nv("reg get '" + key + "' '" + name + "'", &out), 0) << out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

inline void SetValue(HKEY h, const std::u16string& name, DWORD type, const void* data, size_t size) {
  ASSERT_EQ(RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data),
                           static_cast<DWORD>(size)),
            ERROR_SUCCESS);
}

// Runs nvdevice on another device root than the test's own (the later assignment wins).
inline int NvOn(const std::string& root, const std::string& args, std::string* out = nullptr) {
  std::string text;
  int rc =
      nvtest::RunCommand("NIMBOVA_DEVICE='" + root + "' " + Tool() + " " + args + " 2>&1", &text);
  if (out) *out = text;
  return rc;
}

}  // namespace nvdevtest
