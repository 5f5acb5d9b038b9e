// The suite's installer library as the package installer drives it: copied into the device's
// application-manager folder at installation (where removal finds it again), loaded into this
// process and called through its four entry points, found by name.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/types.h"

namespace nvdevice {

// Where the installer library and the list of installed files are kept between installation
// and removal.
extern const char16_t kSetupLibraryPath[];
extern const char16_t kInstalledFilesPath[];

class SetupLibrary {
 public:
  SetupLibrary() = default;
  ~SetupLibrary();
  SetupLibrary(const SetupLibrary&) = delete;
  SetupLibrary& operator=(const SetupLibrary&) = delete;

  // Loads the library at the device path; false with the reason in *error.
  [[nodiscard]] bool Load(const std::u16string& devicePath, std::string* error);

  // The entry points; true to go on, false when the library cancelled.
  [[nodiscard]] bool InstallInit(const std::u16string& installFolder);
  [[nodiscard]] bool InstallExit(const std::u16string& installFolder);
  [[nodiscard]] bool UninstallInit(const std::u16string& installFolder);
  void UninstallExit();

 private:
  HMODULE module_ = nullptr;
  int (*installInit_)(HWND, BOOL, BOOL, LPCWSTR) = nullptr;
  int (*installExit_)(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD) = nullptr;
  int (*uninstallInit_)(HWND, LPCWSTR) = nullptr;
  int (*uninstallExit_)(HWND) = nullptr;
};

}  // namespace nvdevice
