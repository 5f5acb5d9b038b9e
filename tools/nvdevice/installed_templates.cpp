// Keeping the templates a user changed across installs (see installed_templates.h).
#include "tools/nvdevice/installed_templates.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {
namespace {

// Decides by content hash whether a device template may be overwritten. Install hashes the shipped
// file and the device's copy, compares the latter with the hash kept in the registry, copies the
// file and then records the shipped hash. Changed makes a similar comparison against that record,
// so the record must follow each successful copy.
const char16_t kRecordKey[] = u"Platform\\InstalledTemplates";

std::u16string Folded(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

std::u16string TemplatesFolder() { return Folded(std::u16string(kInstallFolder) + u"\\templates\\"); }

}  // namespace

bool InstalledTemplates::IsTemplate(const std::u16string& devicePath) {
  const std::u16string folder = TemplatesFolder();
  // The folder ends in a backslash, so a sibling such as "templates2" does not match, and the
  // strict size test excludes the folder itself.
  return devicePath.size() > folder.size() && Folded(devicePath.substr(0, folder.size())) == folder;
}

std::string InstalledTemplates::Hash(const std::string& path) {
  // FNV-1a over the bytes: enough to tell an edited file from the one installed.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  uint64_t h = 0xCBF29CE484222325ull;
  char buf[4096];
  // The last, short read fails but still delivers bytes, so gcount keeps them: 5000 bytes come as
  // 4096, then 904.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      // Without the cast, a byte from 0x80 up could sign-extend and flip the upper bits of the
      // hash too.
      h ^= static_cast<unsigned char>(buf[i]);
      h *= 0x100000001B3ull;
    }
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::u16string InstalledTemplates::RecordName(const std::u16string& devicePath) {
  // The path must lie below kInstallFolder; the 1 skips the separator, leaving "templates\a.txt"
  // for a.txt.
  return devicePath.substr(std::u16string(kInstallFolder).size() + 1);
}

std::string InstalledTemplates::Recorded(const std::u16string& devicePath) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string();
  WCHAR value[64] = {};
  // One WCHAR is held back so the zeroed buffer stays terminated even if the stored text is not; a
  // longer value fails the query and counts as no record.
  DWORD bytes = sizeof value - sizeof(WCHAR), type = 0;
  const std::u16string name = RecordName(devicePath);
  const bool ok = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value),
                                   &bytes) == ERROR_SUCCESS && type == REG_SZ;
  RegCloseKey(key);
  return ok ? Narrow(value) : std::string();
}

bool InstalledTemplates::Record(const std::u16string& devicePath, const std::string& hash) const {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::u16string name = RecordName(devicePath);
  const std::u16string text(hash.begin(), hash.end());
  const bool ok = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

bool InstalledTemplates::Install(const std::filesystem::path& from, const std::u16string& devicePath,
                                 bool* kept, std::string* error) {
  *kept = false;
  const std::string shipped = Hash(from.string());
  const std::string onDevice = nvfs::HostPath(devicePath.c_str(), false);
  if (!onDevice.empty()) {
    const std::string current = Hash(onDevice);
    const std::string installed = Recorded(devicePath);
    // Without a record (a device installed before records were kept) only the same content
    // shows that nobody changed it.
    *kept = installed.empty() ? current != shipped : current != installed;
  }
  if (!InstallFile(from, *kept ? devicePath + u".new" : devicePath, error)) return false;
  // The shipped hash is recorded even when the user's copy was kept. With A installed, B edited
  // and C shipped, B stays and C is recorded; next time B still differs and is kept, while a user
  // who adopted C gets the replacement.
  if (!Record(devicePath, shipped)) {
    *error = "cannot record the installed " + Narrow(devicePath);
    return false;
  }
  return true;
}

bool InstalledTemplates::Changed(const std::u16string& devicePath) const {
  const std::string onDevice = nvfs::HostPath(devicePath.c_str(), false);
  if (onDevice.empty()) return false;
  const std::string installed = Recorded(devicePath);
  // A copy that cannot be opened hashes to empty text, which differs from the record and so counts
  // as changed.
  return installed.empty() || Hash(onDevice) != installed;
}

}  // namespace nvdevice
