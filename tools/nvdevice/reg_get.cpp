// nvdevice reg get: shows one value, or every value of a key in the export form.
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

// Text for a single value, without a final newline, since RegGet prints one. Data whose size or
// type fits no readable form falls through to the hex bytes at the end, such as a REG_DWORD that
// is not four bytes long.
std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_DWORD && data.size() == 4) return std::to_string(nvreg::DwordOf(data));
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Stored text usually carries its terminating zero, which must not reach the output.
    std::u16string s = nvreg::Utf16Units(data);
    while (!s.empty() && s.back() == 0) s.pop_back();
    return Printable(Narrow(s));
  }
  // The list is zero-terminated strings closed by an empty one. Units for "a", 0, "b", 0, 0 print
  // as a and b on two lines, and the empty string at index 4 ends the loop.
  if (type == REG_MULTI_SZ) {
    std::u16string s = nvreg::Utf16Units(data);
    std::string out;
    size_t start = 0;
    while (start < s.size()) {
      size_t end = s.find(u'\0', start);
      // Data without a final zero still yields its last string.
      if (end == std::u16string::npos) end = s.size();
      if (end == start) break;
      out += Printable(Narrow(s.substr(start, end - start))) + "\n";
      start = end + 1;
    }
    // Drops the newline after the last string, as the caller adds its own.
    if (!out.empty()) out.pop_back();
    return out;
  }
  std::string out;
  char b[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(b, sizeof b, "%02x", data[i]);
    if (i) out.push_back(',');
    out += b;
  }
  return out;
}

}  // namespace

// With a value name it prints the bare content through ValueText; without one it prints each value
// as a .reg line through FormatValue, which can span several output lines for long binary data.
int RegGet(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Usage();
  KeyArg key;
  if (!ParseKey(argv[0], &key)) return Fail("unknown key " + std::string(argv[0]));
  HKEY h = nullptr;
  LONG r = RegOpenKeyExW(key.root, key.sub.c_str(), 0, KEY_READ, &h);
  if (r != ERROR_SUCCESS) return Fail("key " + key.text + ": " + Win32Error(r));
  int rc = 0;
  if (argc == 2) {
    std::u16string name;
    if (!nvtext::FromUtf8Strict(argv[1], &name)) {
      RegCloseKey(h);
      return Fail("the value name is not UTF-8");
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    r = ReadValue(h, name, &type, &data);
    if (r != ERROR_SUCCESS) {
      rc = Fail("value " + std::string(argv[1]) + " of " + key.text + ": " + Win32Error(r));
    } else {
      std::printf("%s\n", ValueText(type, data).c_str());
    }
  } else {
    for (DWORD i = 0;; ++i) {
      std::u16string name;
      DWORD type = 0;
      std::vector<BYTE> data;
      if (!EnumValue(h, i, &name, &type, &data, &r)) {
        // Running out of items is the normal end of the enumeration; another error also stops the
        // loop but sets the exit code.
        if (r != ERROR_NO_MORE_ITEMS) rc = Fail("key " + key.text + ": " + Win32Error(r));
        break;
      }
      std::string line;
      if (!nvreg::FormatValue(name, type, data, &line)) {
        // One unprintable name does not hide the remaining values, yet the command still reports
        // failure through rc.
        rc = Fail("a value of " + key.text + " has a name that cannot be shown");
        continue;
      }
      std::printf("%s\n", line.c_str());
    }
  }
  RegCloseKey(h);
  return rc;
}

}  // namespace nvdevice
