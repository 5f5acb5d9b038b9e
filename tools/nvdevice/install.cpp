// nvdevice install: lays the built suite out in the device, as the package installer would.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dialog/user_at_screen.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/installed_templates.h"
#include "tools/nvdevice/installer_screen.h"
#include "tools/nvdevice/setup_library.h"

namespace nvdevice {

namespace fs = std::filesystem;

namespace {

// Far deeper than the suite's data goes; a deeper tree is no build of the suite.
constexpr int kMaxFolderDepth = 32;
// The longest file name the device's file system holds.
constexpr size_t kMaxNameChars = 255;

}  // namespace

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
  fs::file_status st = ec ? fs::file_status() : fs::status(from, ec);
  if (!ec) fs::permissions(tmp, st.permissions(), ec);
  if (!ec) fs::rename(tmp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    *error = "cannot copy " + from.string() + ": " + ec.message();
    return false;
  }
  return true;
}

namespace {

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
// Links are not entered: a link to a folder above would never end.
bool HasPayload(const fs::path& dir, int depth = 0) {
  std::error_code ec;
  if (depth > kMaxFolderDepth) return false;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsBuildSystemFile(it->path())) continue;
    fs::file_status st = it->symlink_status(ec);
    if (ec) continue;
    if (fs::is_symlink(st) || fs::is_regular_file(st)) return true;
    if (fs::is_directory(st) && HasPayload(it->path(), depth + 1)) return true;
  }
  return false;
}

// What an install will do, all found and checked before the first copy, so that a name the
// device cannot hold leaves the device as it was rather than half installed.
struct Plan {
  std::vector<std::u16string> folders;                      // device folders to make
  std::vector<std::pair<fs::path, std::u16string>> copies;  // host file, device path
  std::vector<std::string> refused;                         // "host path: why"
};

// Why the device cannot hold a file name, or empty. A backslash would be read as a folder
// separator and put the file into another folder.
std::string NameProblem(const std::u16string& name) {
  for (char16_t c : name) {
    if (c == u'\\') return "a backslash in the name";
    if (c < 0x20 || c == 0x7F) return "a control character in the name";
    if (std::u16string_view(u":*?\"<>|").find(c) != std::u16string_view::npos) {
      return "a character the device cannot hold in a name";
    }
  }
  if (name.size() > kMaxNameChars) return "a name longer than the device holds";
  return std::string();
}

// Adds a folder of the build's data to the plan, its sub-folders as they are met.
void PlanTree(const fs::path& from, const std::u16string& deviceFolder, int depth, Plan* plan) {
  plan->folders.push_back(deviceFolder);
  if (depth > kMaxFolderDepth) {
    plan->refused.push_back(from.string() + ": folders nested deeper than " +
                            std::to_string(kMaxFolderDepth));
    return;
  }
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  if (ec) {
    plan->refused.push_back(from.string() + ": " + ec.message());
    return;
  }
  std::vector<std::u16string> names;  // of this folder, to find names that differ in case only
  for (const auto& e : entries) {
    if (IsBuildSystemFile(e.path())) continue;
    const std::string host = e.path().string();
    fs::file_status st = e.symlink_status(ec);
    if (ec) {
      plan->refused.push_back(host + ": " + ec.message());
      continue;
    }
    if (fs::is_symlink(st)) {
      plan->refused.push_back(host + ": a link; links are not followed");
      continue;
    }
    if (fs::is_directory(st) && !HasPayload(e.path())) continue;
    if (!fs::is_directory(st) && !fs::is_regular_file(st)) continue;
    std::u16string name;
    if (!nvtext::FromUtf8Strict(e.path().filename().string(), &name)) {
      plan->refused.push_back(host + ": a name that is not UTF-8");
      continue;
    }
    std::string why = NameProblem(name);
    for (const auto& other : names) {
      if (why.empty() && lstrcmpiW(other.c_str(), name.c_str()) == 0) {
        why = "differs only in case from " + Narrow(other) + ", which the device cannot tell apart";
      }
    }
    if (!why.empty()) {
      plan->refused.push_back(host + ": " + why);
      continue;
    }
    names.push_back(name);
    std::u16string target = deviceFolder + u"\\" + name;
    if (fs::is_directory(st)) {
      PlanTree(e.path(), target, depth + 1, plan);
    } else {
      plan->copies.push_back({e.path(), target});
    }
  }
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

// The suite's home-screen item, on the home screen's list (what the package installer's hook
// does on the handheld). Its place and switch are kept when it is listed already.
bool RegisterTodayItem(std::string* error) {
  HKEY h = nullptr;
  DWORD disposition = 0;
  LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Today\\Items\\Nimbova", 0,
                           nullptr, 0, KEY_WRITE, nullptr, &h, &disposition);
  if (r != ERROR_SUCCESS) {
    *error = "registry: " + Win32Error(r);
    return false;
  }
  const std::u16string library = std::u16string(kWindowsFolder) + u"\\nimbova.dll";
  r = RegSetValueExW(h, u"DLL", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                     static_cast<DWORD>((library.size() + 1) * 2));
  const DWORD enabled = 1, order = 0, custom = 4;
  if (r == ERROR_SUCCESS)
    r = RegSetValueExW(h, u"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&custom), 4);
  if (r == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY) {
    r = RegSetValueExW(h, u"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enabled), 4);
    if (r == ERROR_SUCCESS)
      r = RegSetValueExW(h, u"Order", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&order), 4);
  }
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) *error = "registry: " + Win32Error(r);
  return r == ERROR_SUCCESS;
}

// The icon sets the build made ("bmp/.iconsets": name, folder below bmp, pixel size and image
// type, tab-separated), registered under the product key's Icons, Icons\Sizes and Icons\TGA as
// the updater's icon search would register them.
struct IconSetEntry {
  std::u16string name;
  std::u16string folder;
  DWORD size;
  DWORD type;
};

bool ReadIconSets(const fs::path& list, std::vector<IconSetEntry>* sets, std::string* error) {
  std::ifstream in(list);
  if (!in) return true;  // a build without icons registers none
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    std::stringstream fields(line);
    std::string name, folder, size, type;
    std::getline(fields, name, '\t');
    std::getline(fields, folder, '\t');
    std::getline(fields, size, '\t');
    std::getline(fields, type, '\t');
    IconSetEntry e;
    const bool numbers = !size.empty() && !type.empty() &&
                         size.find_first_not_of("0123456789") == std::string::npos &&
                         type.find_first_not_of("0123456789") == std::string::npos &&
                         size.size() < 6 && type.size() < 3;
    if (!numbers || name.empty() || !nvtext::FromUtf8Strict(name, &e.name) ||
        !nvtext::FromUtf8Strict(folder, &e.folder) || folder.empty() ||
        !NameProblem(e.folder).empty() || e.folder == u".." || e.folder == u".") {
      *error =
          list.string() + ":" + std::to_string(number) + ": not NAME<tab>FOLDER<tab>SIZE<tab>TYPE";
      return false;
    }
    e.size = static_cast<DWORD>(std::stoul(size));
    e.type = static_cast<DWORD>(std::stoul(type));
    sets->push_back(e);
  }
  return true;
}

bool SetValue(HKEY key, const std::u16string& name, DWORD type, const void* data, DWORD bytes) {
  return RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes) ==
         ERROR_SUCCESS;
}

bool RegisterIconSets(const std::vector<IconSetEntry>& sets, std::string* error) {
  if (sets.empty()) return true;
  const char16_t* keys[3] = {u"SOFTWARE\\Quelmor\\Nimbova\\Icons",
                             u"SOFTWARE\\Quelmor\\Nimbova\\Icons\\Sizes",
                             u"SOFTWARE\\Quelmor\\Nimbova\\Icons\\TGA"};
  HKEY h[3] = {};
  LONG r = ERROR_SUCCESS;
  for (int i = 0; i < 3 && r == ERROR_SUCCESS; ++i) {
    r = RegCreateKeyExW(HKEY_CURRENT_USER, keys[i], 0, nullptr, 0, KEY_WRITE, nullptr, &h[i],
                        nullptr);
  }
  bool ok = r == ERROR_SUCCESS;
  for (size_t i = 0; ok && i < sets.size(); ++i) {
    const IconSetEntry& e = sets[i];
    const std::u16string folder = std::u16string(kInstallFolder) + u"\\bmp\\" + e.folder;
    ok = SetValue(h[0], e.name, REG_SZ, folder.c_str(),
                  static_cast<DWORD>((folder.size() + 1) * 2)) &&
         SetValue(h[1], e.name, REG_DWORD, &e.size, sizeof e.size) &&
         SetValue(h[2], e.name, REG_DWORD, &e.type, sizeof e.type);
  }
  for (HKEY key : h) {
    if (key) RegCloseKey(key);
  }
  if (!ok) *error = "registry: cannot register the icon sets";
  return ok;
}

// The program or library of the build, in bin/ or lib/; empty when the build has none.
fs::path FindBuilt(const fs::path& dir, const char* file) {
  std::error_code ec;
  for (const char* sub : {"bin", "lib"}) {
    if (fs::is_regular_file(dir / sub / file, ec)) return dir / sub / file;
  }
  return fs::path();
}

// What removal takes away again: one device path a line, "F " for a file and "D " for a folder.
bool RecordInstalledFiles(const Plan& plan, std::string* error) {
  const std::string host = nvfs::HostPath(kInstalledFilesPath, true);
  std::ofstream out(host, std::ios::trunc);
  for (const auto& folder : plan.folders) out << "D " << Narrow(folder) << "\n";
  for (const auto& copy : plan.copies) out << "F " << Narrow(copy.second) << "\n";
  out.close();
  if (!out) *error = "cannot write " + Narrow(kInstalledFilesPath);
  return static_cast<bool>(out);
}

}  // namespace

int Install(int argc, char** argv) {
  const bool filesOnly = argc == 2 && std::strcmp(argv[0], "--files-only") == 0;
  if (argc != 1 && !filesOnly) return Usage();
  fs::path dir = argv[filesOnly ? 1 : 0];
  std::error_code ec;
  if (!fs::is_directory(dir / "bin", ec)) {
    return Fail(dir.string() + " is not a build folder (it has no bin/)");
  }
  struct Deliverable {
    const char* file;
    const char16_t* folder;
  };
  const Deliverable deliverables[] = {
      {"nvupdater.exe", kInstallFolder},
      {"Skyloom.exe", kInstallFolder},
      {"Skytune.exe", kInstallFolder},
      {"about.exe", kInstallFolder},
      {"nvcmstub.exe", kWindowsFolder},
      {"nimbova.dll", kWindowsFolder},
      // The home screen, which shows the item nimbova.dll.
      {"nvtoday.exe", kWindowsFolder},
      // The weather library for other programs, which start the updater beside it.
      {"QuelmorNVUtils.dll", kInstallFolder},
  };
  Plan plan;
  plan.folders = {kInstallFolder, kWindowsFolder, std::u16string(kWindowsFolder) + u"\\AppMgr"};
  for (const auto& d : deliverables) {
    for (const char* sub : {"bin", "lib"}) {
      if (!fs::is_regular_file(dir / sub / d.file, ec)) continue;
      std::u16string name;
      nvtext::FromUtf8Strict(d.file, &name);
      plan.copies.push_back({dir / sub / d.file, std::u16string(d.folder) + u"\\" + name});
      break;
    }
  }
  // The data: resource bundles at the top of the installation folder, and the folders
  // (templates, skins, bmp, citycodes, ...) beneath it.
  if (fs::is_directory(dir / "data", ec)) PlanTree(dir / "data", kInstallFolder, 0, &plan);
  plan.folders.push_back(std::u16string(kInstallFolder) + u"\\cache");
  std::vector<IconSetEntry> iconSets;
  std::string listError;
  if (!ReadIconSets(dir / "data" / "bmp" / ".iconsets", &iconSets, &listError))
    plan.refused.push_back(listError);
  if (!plan.refused.empty()) {
    for (const auto& why : plan.refused) Fail("refused " + why);
    return Fail("nothing installed: " + std::to_string(plan.refused.size()) +
                " file(s) or folder(s) the device cannot take");
  }

  std::string error;
  // Installing is how a device comes to be on a fresh machine: a whole one, as init makes it
  // (what exists is kept).
  if (!MakeDevice(&error)) return Fail(error);
  SetupLibrary setup;
  const fs::path setupFile = FindBuilt(dir, "NVSetupDLL.dll");
  const bool withSetup = !filesOnly && !setupFile.empty();
  // The library stops the suite's programs and waits for the home screen before its dialog.
  std::optional<InstallerScreen> screen;
  if (withSetup) screen.emplace(kInstallerName, u"Installing Nimbova\u2026");
  if (withSetup) {
    if (!MakeDeviceFolder(std::u16string(kWindowsFolder) + u"\\AppMgr") ||
        !InstallFile(setupFile, kSetupLibraryPath, &error) || !setup.Load(kSetupLibraryPath, &error)) {
      return Fail(error.empty() ? "cannot install the installer library" : error);
    }
    // Its setup dialog waits in the host window for a person while the terminal shows nothing:
    // the terminal is told, as a run of a program that asks a question tells it.
    if (nvdlg::UserAtScreen()) {
      std::fprintf(stderr,
                   "nvdevice: %s asks a question in the host window (its setup dialog); answer it there\n",
                   kInstallerName);
      std::fflush(stderr);
    }
    // The library is given the folder the user chose; it adds the maker's and product's folders.
    if (!setup.InstallInit(kProgramsFolder)) {
      return Fail("the installer library cancelled the installation; nothing installed");
    }
  }
  for (const auto& folder : plan.folders) {
    if (!MakeDeviceFolder(folder)) {
      return Fail("cannot make " + Narrow(folder) + ": " + Win32Error(GetLastError()));
    }
  }
  InstalledTemplates templates;
  for (const auto& [from, target] : plan.copies) {
    if (!InstalledTemplates::IsTemplate(target)) {
      if (!InstallFile(from, target, &error)) return Fail(error);
      continue;
    }
    bool kept = false;
    if (!templates.Install(from, target, &kept, &error)) return Fail(error);
    if (kept) {
      std::printf(
          "kept %s, which was changed on the device; the new template is beside it as %s.new\n",
          Narrow(target).c_str(), Narrow(target).c_str());
    }
  }
  if (!WriteInstallPaths(&error)) return Fail(error);
  if (!RegisterIconSets(iconSets, &error)) return Fail(error);
  bool hasItem = false;
  for (const auto& copy : plan.copies)
    hasItem = hasItem || copy.second == std::u16string(kWindowsFolder) + u"\\nimbova.dll";
  if (hasItem && !RegisterTodayItem(&error)) return Fail(error);
  if (!RecordInstalledFiles(plan, &error)) return Fail(error);
  std::printf("installed %zu files into %s\n", plan.copies.size(), Narrow(kInstallFolder).c_str());
  if (withSetup && !setup.InstallExit(kInstallFolder)) return Fail("the installer library failed at its end");
  // The updaters the library started may ask a question (whether to keep the VGA icons).
  if (screen) screen->StayWhileRunning(u"nvupdater.exe", 120000);
  return 0;
}

}  // namespace nvdevice
