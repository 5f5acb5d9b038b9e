// nvdevice reg export: prints a key and its sub-keys in the .reg form that import reads.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/regfile.h"

namespace nvdevice {

namespace {

// Writes a key and its sub-keys, depth first in creation order. False after an error (reported).
bool ExportKey(HKEY h, const std::string& path, bool isRoot, std::string* out) {
  bool ok = true;
  std::string section;
  for (DWORD i = 0;; ++i) {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG r;
    if (!EnumValue(h, i, &name, &type, &data, &r)) {
      if (r != ERROR_NO_MORE_ITEMS) {
        Fail(path + ": " + Win32Error(r));
        return false;
      }
      break;
    }
    std::string line;
    if (!nvreg::FormatValue(name, type, data, &line)) {
      Fail("a value of " + path + " has a name that cannot be written; left out");
      ok = false;
      continue;
    }
    section += line + "\n";
  }
  // A root appears only with values of its own; every other key appears even when empty, so
  // that an import makes it again.
  if (!isRoot || !section.empty()) *out += "[" + path + "]\n" + section + "\n";
  DWORD maxSub = 0;
  LONG r = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, &maxSub, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr);
  if (r != ERROR_SUCCESS) {
    Fail(path + ": " + Win32Error(r));
    return false;
  }
  std::vector<std::u16string> subs;
  for (DWORD i = 0;; ++i) {
    std::vector<WCHAR> buf(maxSub + 1);
    DWORD cch = static_cast<DWORD>(buf.size());
    r = RegEnumKeyExW(h, i, buf.data(), &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_MORE_DATA) {
      // A longer sub-key made meanwhile: ask again.
      RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, &maxSub, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
      --i;
      continue;
    }
    if (r != ERROR_SUCCESS) {
      Fail(path + ": " + Win32Error(r));
      return false;
    }
    subs.emplace_back(buf.data(), cch);
  }
  for (const auto& s : subs) {
    std::string s8;
    if (!nvtext::ToUtf8Strict(s, &s8) || s8.find(']') != std::string::npos) {
      Fail("a sub-key of " + path + " has a name that cannot be written; left out");
      ok = false;
      continue;
    }
    HKEY sub = nullptr;
    r = RegOpenKeyExW(h, s.c_str(), 0, KEY_READ, &sub);
    if (r == ERROR_FILE_NOT_FOUND) continue;  // deleted meanwhile
    if (r != ERROR_SUCCESS) {
      Fail(path + "\\" + s8 + ": " + Win32Error(r));
      ok = false;
      continue;
    }
    ok = ExportKey(sub, path + "\\" + s8, false, out) && ok;
    RegCloseKey(sub);
  }
  return ok;
}

}  // namespace

int RegExport(int argc, char** argv) {
  if (argc > 1) return Usage();
  std::string out = "REGEDIT4\n\n";
  bool ok = true;
  if (argc == 0) {
    ok = ExportKey(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", true, &out) && ok;
    ok = ExportKey(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", true, &out) && ok;
  } else {
    KeyArg key;
    if (!ParseKey(argv[0], &key)) return Fail("unknown key " + std::string(argv[0]));
    HKEY h = nullptr;
    LONG r = RegOpenKeyExW(key.root, key.sub.c_str(), 0, KEY_READ, &h);
    if (r != ERROR_SUCCESS) return Fail("key " + key.text + ": " + Win32Error(r));
    std::string sub8;
    nvtext::ToUtf8Strict(key.sub, &sub8);
    std::string path = key.rootName + (sub8.empty() ? "" : "\\" + sub8);
    ok = ExportKey(h, path, key.sub.empty(), &out);
    RegCloseKey(h);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return ok ? 0 : 1;
}

}  // namespace nvdevice
