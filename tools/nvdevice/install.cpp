// nvdevice install: lays the built suite out in the device, as the package installer would.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {

namespace {

namespace fs = std::filesystem;

// Copies a host file into the device. The target is replaced by a rename, so that a program
// that is running from the old file keeps running.
bool InstallFile(const fs::path& from, const std::u16string& devicePath, std::string* error) {
  std::string target = nvfs::HostPath(devicePath.c_str(), true);
  if (target.empty()) {
    *error = Narrow(devicePath) + ": " + Win32Error(GetLastError());
    return false;
  }
  std::error_code ec;
  fs::path tmp = fs::path(target).parent_path() / (".nvinstall-" + std::to_string(getpid()));
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(tmp, fs::status(from).permissions(), ec);
  if (!ec) fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp);
    *error = "cannot copy " + from.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The build folder's data/ is also where the build system keeps its own files for the data's
// rules; those are no part of the suite.
bool IsBuildSystemFile(const fs::path& p) {
  std::string n = p.filename().string();
  auto endsWith = [&](const char* tail) {
    size_t t = std::strlen(tail);
    return n.size() >= t && n.compare(n.size() - t, t, tail) == 0;
  };
  return n.empty() || n[0] == '.' || n == "CMakeFiles" || n == "Makefile" || n == "build.ninja" ||
         endsWith(".cmake");
}

// Whether a folder holds anything to install (folders with only build-system files do not).
bool HasPayload(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (IsBuildSystemFile(e.path())) continue;
    if (e.is_regular_file(ec) || (e.is_directory(ec) && HasPayload(e.path()))) return true;
  }
  return false;
}

// Copies a folder of the build's data into a device folder, keeping names found in any case.
bool InstallTree(const fs::path& from, const std::u16string& deviceFolder, int* count,
                 std::string* error) {
  if (!MakeDeviceFolder(deviceFolder)) {
    *error = "cannot make " + Narrow(deviceFolder) + ": " + Win32Error(GetLastError());
    return false;
  }
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (const auto& e : fs::directory_iterator(from, ec)) entries.push_back(e);
  if (ec) {
    *error = "cannot read " + from.string() + ": " + ec.message();
    return false;
  }
  for (const auto& e : entries) {
    if (IsBuildSystemFile(e.path())) continue;
    if (e.is_directory() && !HasPayload(e.path())) continue;
    std::u16string name;
    if (!nvtext::FromUtf8Strict(e.path().filename().string(), &name)) {
      *error = "a file name that is not UTF-8 in " + from.string();
      return false;
    }
    std::u16string target = deviceFolder + u"\\" + name;
    if (e.is_directory()) {
      if (!InstallTree(e.path(), target, count, error)) return false;
    } else if (e.is_regular_file()) {
      if (!InstallFile(e.path(), target, error)) return false;
      ++*count;
    }
  }
  return true;
}

// The installation paths the suite reads from HKEY_CURRENT_USER "SOFTWARE\Quelmor\Nimbova".
// The suite's defaults already match this installation; a value goes here when a later part
// of the suite needs the installer to write one.
struct InstallValue {
  const char16_t* name;
  std::u16string text;
};

bool WriteInstallPaths(std::string* error) {
  const std::vector<InstallValue> values = {};
  if (values.empty()) return true;
  HKEY h = nullptr;
  LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova", 0, nullptr, 0,
                           KEY_WRITE, nullptr, &h, nullptr);
  if (r != ERROR_SUCCESS) {
    *error = "registry: " + Win32Error(r);
    return false;
  }
  for (const auto& v : values) {
    r = RegSetValueExW(h, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.c_str()),
                       static_cast<DWORD>((v.text.size() + 1) * 2));
    if (r != ERROR_SUCCESS) break;
  }
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) *error = "registry: " + Win32Error(r);
  return r == ERROR_SUCCESS;
}

}  // namespace

int Install(int argc, char** argv) {
  if (argc != 1) return Usage();
  fs::path dir = argv[0];
  std::error_code ec;
  if (!fs::is_directory(dir / "bin", ec)) {
    return Fail(dir.string() + " is not a build folder (it has no bin/)");
  }
  struct Deliverable {
    const char* file;
    const char16_t* folder;
  };
  const Deliverable deliverables[] = {
      {"nvupdater.exe", kInstallFolder}, {"Skyloom.exe", kInstallFolder},
      {"Skytune.exe", kInstallFolder},   {"about.exe", kInstallFolder},
      {"nvcmstub.exe", kWindowsFolder},  {"nimbova.dll", kWindowsFolder},
  };
  std::string error;
  // Installing is how a device comes to be on a fresh machine: a whole one, as init makes it.
  if (!DeviceExists() && !MakeDevice(&error)) return Fail(error);
  int count = 0;
  for (const char16_t* folder : {kInstallFolder, kWindowsFolder}) {
    if (!MakeDeviceFolder(folder)) {
      return Fail("cannot make " + Narrow(folder) + ": " + Win32Error(GetLastError()));
    }
  }
  for (const auto& d : deliverables) {
    fs::path from;
    for (const char* sub : {"bin", "lib"}) {
      if (fs::is_regular_file(dir / sub / d.file, ec)) {
        from = dir / sub / d.file;
        break;
      }
    }
    if (from.empty()) continue;  // not built (yet)
    std::u16string name;
    nvtext::FromUtf8Strict(d.file, &name);
    if (!InstallFile(from, std::u16string(d.folder) + u"\\" + name, &error)) return Fail(error);
    ++count;
  }
  // The data: resource bundles at the top of the installation folder, and the folders
  // (templates, skins, bmp, citycodes, ...) beneath it.
  if (fs::is_directory(dir / "data", ec) &&
      !InstallTree(dir / "data", kInstallFolder, &count, &error)) {
    return Fail(error);
  }
  if (!MakeDeviceFolder(std::u16string(kInstallFolder) + u"\\cache")) {
    return Fail("cannot make the cache folder: " + Win32Error(GetLastError()));
  }
  if (!WriteInstallPaths(&error)) return Fail(error);
  std::printf("installed %d files into %s\n", count, Narrow(kInstallFolder).c_str());
  return 0;
}

}  // namespace nvdevice
