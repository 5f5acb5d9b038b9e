// What the installer's tests share: files and folders of the test's device, the device's script
// of answers and its record of the boxes shown.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/files.h"
#include "platform/testing/testing.h"

namespace installertest {

inline void MakeFolder(const std::u16string& path) { CreateDirectoryW(path.c_str(), nullptr); }

inline void WriteFile(const std::u16string& path, const std::string& bytes = "x") {
  std::ofstream(nvfs::HostPath(path.c_str(), true), std::ios::binary) << bytes;
}

inline bool Exists(const std::u16string& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void ScriptAnswers(const std::string& lines) {
  std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script", std::ios::app) << lines;
}

inline std::string AnswerLog() {
  std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace installertest
