// Shared by the tests of the place archive's users: the built locations.spd, or a small archive
// packed with the build's nvplacearchive from lines the test gives, installed where the updater
// looks for it (DataPath, the installation's citycodes folder).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "platform/testing/testing.h"

namespace placetest {

inline std::string DataFolder() {
  return nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/citycodes";
}

// The archive built from the shipped place lists.
inline void InstallShippedArchive() {
  std::filesystem::create_directories(DataFolder());
  std::filesystem::copy_file(nvtest::BuildDir() + "/data/citycodes/locations.spd",
                             DataFolder() + "/locations.spd",
                             std::filesystem::copy_options::overwrite_existing);
  DataPaths().Load();
}

// An archive of the entries given (name -> bytes), with the built-in password or another one.
inline void InstallArchive(const std::map<std::string, std::string>& entries,
                           const std::string& password = "") {
  const std::string source = nvtest::DeviceRoot() + "/place-lists";
  std::filesystem::remove_all(source);
  std::filesystem::create_directories(source);
  for (const auto& [name, bytes] : entries) {
    std::ofstream out(source + "/" + name, std::ios::binary);
    out << bytes;
  }
  std::filesystem::create_directories(DataFolder());
  std::string output;
  const std::string command = nvtest::BuildDir() + "/bin/nvplacearchive '" + DataFolder() +
                              "/locations.spd' '" + source + "'" +
                              (password.empty() ? "" : " '" + password + "'") + " 2>&1";
  ASSERT_EQ(nvtest::RunCommand(command, &output), 0) << output;
  DataPaths().Load();
}

}  // namespace placetest
