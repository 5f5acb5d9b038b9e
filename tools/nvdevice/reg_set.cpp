// nvdevice reg set: writes one DWORD or text value, making its key when missing.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/regfile.h"

namespace nvdevice {

namespace {

// Accepts a signed or an unsigned 32-bit number. "-1" is stored as 0xFFFFFFFF and "4294967295"
// gives the same bits, while "4294967296" is refused.
bool ParseDword(const std::string& text, DWORD* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    v = std::strtoll(text.c_str() + 2, &end, 16);
    // strtoll would take a sign after the prefix, so "0x-5" has to be turned away by hand.
    if (text[2] == '-' || text[2] == '+') return false;
  } else {
    v = std::strtoll(text.c_str(), &end, 10);
  }
  // errno catches numbers too large for long long, and *end catches trailing characters: a bare
  // "0x" goes down the decimal branch, stops at the x and is refused.
  if (errno || *end || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return false;
  *out = static_cast<DWORD>(v);
  return true;
}

}  // namespace

// All four arguments are checked before the key is created, so a bad name, type or number leaves
// no empty key behind.
int RegSet(int argc, char** argv) {
  if (argc != 4) return Usage();
  KeyArg key;
  if (!ParseKey(argv[0], &key)) return Fail("unknown key " + std::string(argv[0]));
  std::u16string name;
  if (!nvtext::FromUtf8Strict(argv[1], &name)) return Fail("the value name is not UTF-8");
  std::string why;
  // These are the same checks Parse makes on a .reg file, so a key or value name accepted here
  // stays within the limits of the import.
  if (!nvreg::CheckKeyPath(key.sub, &why) || !nvreg::CheckValueName(name, &why)) {
    return Fail(why);
  }
  std::string kind = argv[2];
  std::vector<BYTE> data;
  DWORD type;
  if (kind == "dword") {
    DWORD d = 0;
    if (!ParseDword(argv[3], &d)) {
      return Fail("a dword is a 32-bit number (decimal, or hexadecimal with 0x): " +
                  std::string(argv[3]));
    }
    type = REG_DWORD;
    // A DWORD is stored lowest byte first, the order DwordOf reads: 258 becomes 02 01 00 00.
    data = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16),
            static_cast<BYTE>(d >> 24)};
  } else if (kind == "sz") {
    std::u16string text;
    if (!nvtext::FromUtf8Strict(argv[3], &text)) return Fail("the text is not UTF-8");
    type = REG_SZ;
    // The text is stored as UTF-16, low byte first, with a two-byte zero at the end, so "A"
    // becomes 41 00 00 00. FormatValue needs that terminator to show it as quoted text.
    for (char16_t c : text) {
      data.push_back(static_cast<BYTE>(c & 0xFF));
      data.push_back(static_cast<BYTE>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
  } else {
    return Fail("the type is dword or sz, not " + kind);
  }
  HKEY h = nullptr;
  LONG r = RegCreateKeyExW(key.root, key.sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                           nullptr);
  if (r != ERROR_SUCCESS) return Fail("key " + key.text + ": " + Win32Error(r));
  r = RegSetValueExW(h, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) return Fail("value " + std::string(argv[1]) + ": " + Win32Error(r));
  return 0;
}

}  // namespace nvdevice
