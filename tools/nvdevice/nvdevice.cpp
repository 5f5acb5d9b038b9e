// nvdevice: manages one device (NIMBOVA_DEVICE, or the user's default device): makes it, reads
// and writes its registry, installs the built suite into it, runs its programs and tells where
// its files lie on this host.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/kernel/process_init.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "tools/nvdevice/regfile.h"

namespace {

namespace fs = std::filesystem;

// Goes to stdout with status 0 when help is asked for, and to stderr with status 1 through Usage
// when the command or its number of arguments is wrong. Commands are matched by hand in main and
// Reg, so a new one needs a line here and a branch there.
const char kUsage[] =
    "usage: nvdevice COMMAND ...\n"
    "The device is the folder NIMBOVA_DEVICE names, or the default device of this user.\n"
    "\n"
    "  init                               make the device (idempotent)\n"
    "  reg get KEY [NAME]                 print a value, or every value of KEY\n"
    "  reg set KEY NAME dword|sz VALUE    write a value (the key is created)\n"
    "  reg del KEY [NAME]                 delete a value, or KEY with its sub-keys\n"
    "  reg export [KEY]                   print KEY (default: everything) in .reg form\n"
    "  reg import FILE                    apply a .reg file\n"
    "  install DIR                        install the suite built in DIR\n"
    "  run PROGRAM [COMMAND LINE]         run a program of the device and wait for it\n"
    "  path DEVICE-PATH                   print the Linux path of a device path\n"
    "  screenshot PROGRAM FILE.png        save the screen of a running program as PNG\n"
    "\n"
    "KEY is a full path such as HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Update (HKCU, HKLM or the\n"
    "long root names). A bare PROGRAM name is looked for in the installation folder and in\n"
    "\\windows. For screenshot, PROGRAM is a program's file name (.exe may be left out) or its\n"
    "process id.\n";

// Both constants are device paths, not Linux paths. Run searches the installation folder first, so
// a program that lies in both folders is started from there.
const char16_t kInstallFolder[] = u"\\program files\\quelmor\\nimbova";
const char16_t kWindowsFolder[] = u"\\windows";

// Prints but does not exit. The result 1 lets a command report and end in one return statement;
// code that goes on after an error, such as ExportKey, drops it and keeps a flag of its own.
int Fail(const std::string& message) {
  std::fprintf(stderr, "nvdevice: %s\n", message.c_str());
  return 1;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 1;
}

// Turns device text into something printable, whatever it holds. When the strict conversion
// refuses the text, partial output is dropped and each unit outside ASCII becomes a question mark:
// a, 0xD800, b gives "a?b".
std::string Narrow(const std::u16string& s) {
  std::string out;
  if (!nvtext::ToUtf8Strict(s, &out)) {
    out.clear();
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

// Takes both the results of the registry calls and GetLastError values. A code without words here
// still shows its number: 87 gives "error 87".
std::string Win32Error(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_PATH_NOT_FOUND:
      return "folder not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_INVALID_NAME:
      return "invalid name";
    case ERROR_KEY_DELETED:
      return "the key was deleted";
    case ERROR_CANTOPEN:
      return "the registry cannot be opened";
    case ERROR_CANTWRITE:
      return "the registry cannot be written";
    default:
      return "error " + std::to_string(e);
  }
}

// ----- registry -----

struct KeyArg {
  // The root is a predefined handle, so the commands close just the keys they open beneath it. An
  // empty sub means that the root itself was named, which RegDel and RegExport treat as a case of
  // its own.
  HKEY root = nullptr;
  std::u16string sub;
  // The root's name is what RegExport starts its section headers with; text keeps the argument as
  // typed, for messages.
  std::string rootName;
  std::string text;
};

// False when the text cannot be parsed as a key path; the caller then reports the argument itself.
bool ParseKey(const char* text, KeyArg* key) {
  key->text = text;
  return nvreg::ParseKeyPath(text, &key->root, &key->sub, &key->rootName);
}

// Reads a value whole; the registry's error code otherwise.
LONG ReadValue(HKEY h, const std::u16string& name, DWORD* type, std::vector<BYTE>* data) {
  // The first query asks for the size, the second reads. Another process may write between the
  // two, so a value that no longer fits sends the loop back to ask for the size again.
  for (;;) {
    DWORD size = 0;
    LONG r = RegQueryValueExW(h, name.c_str(), nullptr, type, nullptr, &size);
    if (r != ERROR_SUCCESS) return r;
    data->resize(size);
    r = RegQueryValueExW(h, name.c_str(), nullptr, type, data->empty() ? nullptr : data->data(),
                         &size);
    if (r == ERROR_MORE_DATA) continue;  // grown meanwhile
    // The value may also have shrunk between the calls; without this cut the old length would
    // leave stray bytes at the end.
    if (r == ERROR_SUCCESS) data->resize(size);
    return r;
  }
}

// Reads one value by its position. False means either the end or a failure, and the caller must
// look at the error to tell them apart: ERROR_NO_MORE_ITEMS is the normal end of a loop that
// counts up from 0.
bool EnumValue(HKEY h, DWORD index, std::u16string* name, DWORD* type, std::vector<BYTE>* data,
               LONG* error) {
  DWORD cch = 0, size = 0;
  std::vector<WCHAR> nameBuf;
  do {
    // Sized from the key's longest name and data; asked again when a value grew meanwhile.
    DWORD maxName = 0, maxData = 0;
    *error = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              &maxName, &maxData, nullptr, nullptr);
    if (*error != ERROR_SUCCESS) return false;
    // The longest name is reported without its terminating null, but the enumeration writes one.
    // For a longest name of 11 characters the buffer therefore needs 12.
    nameBuf.assign(maxName + 1, 0);
    data->resize(maxData);
    // Both sizes go in as capacities and come back as lengths, so they must be set anew on each
    // pass of the loop.
    cch = static_cast<DWORD>(nameBuf.size());
    size = static_cast<DWORD>(data->size());
    *error = RegEnumValueW(h, index, nameBuf.data(), &cch, nullptr, type,
                           data->empty() ? nullptr : data->data(), &size);
  } while (*error == ERROR_MORE_DATA);
  if (*error != ERROR_SUCCESS) return false;
  // After success the length leaves out the terminating null, so the name takes exactly the
  // characters that belong to it.
  name->assign(nameBuf.data(), cch);
  data->resize(size);
  return true;
}

// The plain form for "reg get KEY NAME": a dword in decimal, strings as UTF-8, a multi-string one
// entry to a line. Other types, and a dword that is not 4 bytes long, fall through to the
// hexadecimal bytes at the end.
std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
  // Joins byte pairs, low byte first, so 41 00 becomes the letter A. The bound i + 1 leaves out a
  // single byte left over in data of odd length.
  auto units = [&]() {
    std::u16string s;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      s.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return s;
  };
  if (type == REG_DWORD && data.size() == 4) {
    // Each byte is widened before its shift, because a top byte of 0x80 or more would not fit a
    // signed int when shifted by 24. Bytes 40 01 00 00 give 0x140, printed as 320.
    uint32_t d = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                 (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    return std::to_string(d);
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // A string may be stored with or without its terminating null; trailing nulls are dropped so
    // that both print alike.
    std::u16string s = units();
    while (!s.empty() && s.back() == 0) s.pop_back();
    return Narrow(s);
  }
  if (type == REG_MULTI_SZ) {
    std::u16string s = units();
    std::string out;
    size_t start = 0;
    // An empty entry ends the list. For a, null, b, null, null the entries are found at 0 and 2;
    // at 4 the end equals the start and the loop stops. The result is a and b on two lines, once
    // the last line break is removed.
    while (start < s.size()) {
      size_t end = s.find(u'\0', start);
      if (end == std::u16string::npos) end = s.size();
      if (end == start) break;
      out += Narrow(s.substr(start, end - start)) + "\n";
      start = end + 1;
    }
    if (!out.empty()) out.pop_back();
    return out;
  }
  std::string out;
  // Two digits and the terminating null fit in 4 bytes. Bytes 01 ff print as "01,ff".
  char b[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(b, sizeof b, "%02x", data[i]);
    if (i) out.push_back(',');
    out += b;
  }
  return out;
}

// With a name, one value is printed as plain text by ValueText; without one, the values of the key
// are printed in .reg form by nvreg::FormatValue. The two outputs differ for the same value, so a
// script must know which form it asked for.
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
    // The key is already open here, so this early return has to close it; the later failures only
    // set rc and reach the common close at the end.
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
    // The loop has no bound of its own and ends when EnumValue returns false. A value whose name
    // cannot be shown sets the status to 1, but the rest are still printed.
    for (DWORD i = 0;; ++i) {
      std::u16string name;
      DWORD type = 0;
      std::vector<BYTE> data;
      if (!EnumValue(h, i, &name, &type, &data, &r)) {
        if (r != ERROR_NO_MORE_ITEMS) rc = Fail("key " + key.text + ": " + Win32Error(r));
        break;
      }
      std::string line;
      if (!nvreg::FormatValue(name, type, data, &line)) {
        rc = Fail("a value of " + key.text + " has a name that cannot be shown");
        continue;
      }
      std::printf("%s\n", line.c_str());
    }
  }
  RegCloseKey(h);
  return rc;
}

// Takes numbers from -2147483648 to 4294967295, so a 32-bit value can be given signed or unsigned.
// Negative ones wrap around: -1 is stored as 4294967295.
bool ParseDword(const std::string& text, DWORD* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v;
  // The digits are read from behind the prefix, and a sign there is refused, so "0x-5" fails. A
  // bare "0x" is too short for this branch; the decimal one stops at the x and refuses it too.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    v = std::strtoll(text.c_str() + 2, &end, 16);
    if (text[2] == '-' || text[2] == '+') return false;
  } else {
    v = std::strtoll(text.c_str(), &end, 10);
  }
  // Three checks in one: errno for a number beyond long long, *end for text after the digits such
  // as "12a", and the range for what does not fit 32 bits. errno was cleared above because strtoll
  // does not reset it on success.
  if (errno || *end || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return false;
  *out = static_cast<DWORD>(v);
  return true;
}

// The name, type and data are checked and converted before the key is created, so a bad argument
// leaves the registry as it was.
int RegSet(int argc, char** argv) {
  if (argc != 4) return Usage();
  KeyArg key;
  if (!ParseKey(argv[0], &key)) return Fail("unknown key " + std::string(argv[0]));
  std::u16string name;
  if (!nvtext::FromUtf8Strict(argv[1], &name)) return Fail("the value name is not UTF-8");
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
    // The low byte comes first, the order ValueText reads back: 0x0409 is stored as 09 04 00 00.
    data = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16),
            static_cast<BYTE>(d >> 24)};
  } else if (kind == "sz") {
    std::u16string text;
    if (!nvtext::FromUtf8Strict(argv[3], &text)) return Fail("the text is not UTF-8");
    type = REG_SZ;
    // Each unit is written low byte first, then two zero bytes for the terminating null, which
    // counts in the stored size. "AC" becomes 41 00 43 00 00 00, 6 bytes.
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
  // Creates the key when it is missing and opens it otherwise, so setting a value needs no step
  // before it.
  LONG r = RegCreateKeyExW(key.root, key.sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                           nullptr);
  if (r != ERROR_SUCCESS) return Fail("key " + key.text + ": " + Win32Error(r));
  r = RegSetValueExW(h, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) return Fail("value " + std::string(argv[1]) + ": " + Win32Error(r));
  return 0;
}

int RegDel(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Usage();
  KeyArg key;
  if (!ParseKey(argv[0], &key)) return Fail("unknown key " + std::string(argv[0]));
  if (argc == 1) {
    // The empty sub-key name stands for the root itself; the check keeps a mistyped path from
    // being passed on as a request to delete a whole root.
    if (key.sub.empty()) return Fail("a root key cannot be deleted");
    LONG r = RegDeleteKeyW(key.root, key.sub.c_str());
    if (r != ERROR_SUCCESS) return Fail("key " + key.text + ": " + Win32Error(r));
    return 0;
  }
  std::u16string name;
  if (!nvtext::FromUtf8Strict(argv[1], &name)) return Fail("the value name is not UTF-8");
  HKEY h = nullptr;
  // Opened, not created as in RegSet: deleting a value from a missing key is an error and must not
  // leave a new empty key behind.
  LONG r = RegOpenKeyExW(key.root, key.sub.c_str(), 0, KEY_WRITE, &h);
  if (r != ERROR_SUCCESS) return Fail("key " + key.text + ": " + Win32Error(r));
  r = RegDeleteValueW(h, name.c_str());
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) return Fail("value " + std::string(argv[1]) + ": " + Win32Error(r));
  return 0;
}

// Writes a key and its sub-keys, depth first in creation order. False after an error (reported).
bool ExportKey(HKEY h, const std::string& path, bool isRoot, std::string* out) {
  // Turns false when something had to be left out but the export can go on. A failure to list this
  // key returns false at once; the text added to out until then stays there.
  bool ok = true;
  // The values are gathered here first, because whether a root gets a header depends on whether it
  // has values to write.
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
  // The length of the longest sub-key name, without the terminating null; the buffers below add
  // one for it.
  DWORD maxSub = 0;
  LONG r = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, &maxSub, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr);
  if (r != ERROR_SUCCESS) {
    Fail(path + ": " + Win32Error(r));
    return false;
  }
  // The names are all collected before any sub-key is opened, so the enumeration of this key is
  // finished when the recursion starts. A key deleted in between shows up as not found on opening
  // and is passed over.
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
      // Asks for the same index again with a larger buffer. At index 0 the unsigned counter wraps
      // to its largest value, and the loop's increment brings it back to 0.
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
    // A closing bracket in a name would end the bracketed header too early, so such a key is left
    // out together with everything beneath it.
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
    // The call stands left of the && on purpose: the other way round, one earlier failure would
    // make the remaining sub-keys be skipped without a word.
    ok = ExportKey(sub, path + "\\" + s8, false, out) && ok;
    RegCloseKey(sub);
  }
  return ok;
}

int RegExport(int argc, char** argv) {
  if (argc > 1) return Usage();
  // The format's signature line and a blank line come before any section. The text is collected in
  // memory and reaches stdout in one piece at the end.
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
    // The header is put together from the parsed root name and the sub-key, not from the argument
    // as typed. A root alone gets no trailing backslash.
    std::string path = key.rootName + (sub8.empty() ? "" : "\\" + sub8);
    ok = ExportKey(h, path, key.sub.empty(), &out);
    RegCloseKey(h);
  }
  // Printed even after an error, with what could be exported; status 1 and the messages on stderr
  // tell that it is not complete.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return ok ? 0 : 1;
}

int RegImport(int argc, char** argv) {
  if (argc != 1) return Usage();
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) return Fail("cannot read " + std::string(argv[0]) + ": " + std::strerror(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<nvreg::Section> sections;
  std::string error;
  // The whole file is checked before anything is written.
  if (!nvreg::Parse(ss.str(), &sections, &error)) return Fail(std::string(argv[0]) + ": " + error);
  // Sections are applied in the order of the file, so one that removes a key followed by one that
  // sets values in it makes the key afresh. The first error ends the import, and the sections
  // before it stay applied.
  for (const auto& s : sections) {
    std::string where = std::string(argv[0]) + ": line " + std::to_string(s.line);
    if (s.remove) {
      LONG r = RegDeleteKeyW(s.root, s.subKey.c_str());
      // A key that is already gone counts as removed, so the same file can be imported twice.
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return Fail(where + ": " + Win32Error(r));
      continue;
    }
    HKEY h = nullptr;
    LONG r = RegCreateKeyExW(s.root, s.subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                             nullptr);
    if (r != ERROR_SUCCESS) return Fail(where + ": " + Win32Error(r));
    for (const auto& v : s.values) {
      if (v.remove) {
        r = RegDeleteValueW(h, v.name.c_str());
        // As for keys: a value that does not exist needs no deleting and is no error.
        if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
      } else {
        r = RegSetValueExW(h, v.name.c_str(), 0, v.type, v.data.data(),
                           static_cast<DWORD>(v.data.size()));
      }
      if (r != ERROR_SUCCESS) {
        RegCloseKey(h);
        return Fail(where + ": value " + Narrow(v.name) + ": " + Win32Error(r));
      }
    }
    RegCloseKey(h);
  }
  return 0;
}

// Each command gets only what follows its own name, so the argument counts they check start at KEY
// or FILE.
int Reg(int argc, char** argv) {
  if (argc < 1) return Usage();
  std::string sub = argv[0];
  if (sub == "get") return RegGet(argc - 1, argv + 1);
  if (sub == "set") return RegSet(argc - 1, argv + 1);
  if (sub == "del") return RegDel(argc - 1, argv + 1);
  if (sub == "export") return RegExport(argc - 1, argv + 1);
  if (sub == "import") return RegImport(argc - 1, argv + 1);
  return Usage();
}

// ----- the device -----

// Makes a device folder and its parents; existing ones (in any case) are kept.
bool MakeDeviceFolder(const std::u16string& path) {
  // Grows by one folder for each turn. For the installation folder it is "\program files", then
  // "\program files\quelmor", then the whole path, since CreateDirectoryW makes only the last
  // folder of a path.
  std::u16string prefix;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find(u'\\', i);
    if (j == std::u16string::npos) j = path.size();
    // An empty part, from the leading backslash or a doubled one, adds nothing to the prefix.
    if (j > i) {
      prefix += u"\\" + path.substr(i, j - i);
      // A folder that exists already is as good as a new one. After any other error the function
      // returns at once, so callers can still read the reason from GetLastError.
      if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
    }
    i = j + 1;
  }
  return true;
}

// The host's IANA zone name: TZ when it names a zone, else the system's setting, else UTC.
std::string HostTimeZone() {
  const char* tz = std::getenv("TZ");
  if (tz && *tz) {
    // POSIX allows a colon before the value of TZ; it is no part of the zone's name.
    std::string z = tz[0] == ':' ? tz + 1 : tz;
    // TZ may also hold a path or a rule. Absolute paths and ".." are refused, and a rule such as
    // "CET-1CEST", which has no file in the zone folder, falls through to the system's setting.
    if (!z.empty() && z[0] != '/' && z.find("..") == std::string::npos &&
        fs::exists("/usr/share/zoneinfo/" + z)) {
      return z;
    }
  }
  std::ifstream etc("/etc/timezone");
  std::string line;
  if (etc && std::getline(etc, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) return line;
  }
  std::error_code ec;
  fs::path target = fs::read_symlink("/etc/localtime", ec);
  if (!ec) {
    std::string t = target.string();
    // The link's target ends in the zone's name, and 9 is the length of "zoneinfo/". In
    // "/usr/share/zoneinfo/Europe/Berlin" the match is at 11, so the text from 20 on is
    // "Europe/Berlin".
    size_t at = t.find("zoneinfo/");
    if (at != std::string::npos) return t.substr(at + 9);
  }
  return "UTC";
}

// The type decides which field counts: dword for REG_DWORD, text for REG_SZ. The other one is
// ignored.
struct Setting {
  const char16_t* name;
  DWORD type;
  DWORD dword;
  std::u16string text;
};

// Can be run again on a finished device: folders that exist are accepted and only missing settings
// are written.
int Init(int argc, char**) {
  if (argc != 0) return Usage();
  std::string root = nvdev::DeviceRoot();
  if (!nvdev::MakeDirs(root)) return Fail("cannot make the device folder " + root);
  if (!nvdev::MakeDirs(nvdev::FsRoot())) return Fail("cannot make " + nvdev::FsRoot());
  std::string run = root + "/run";
  // The chmod also covers a run folder that existed before with another mode, so after init only
  // its owner can enter it.
  if (!nvdev::MakeDirs(run, 0700) || chmod(run.c_str(), 0700) != 0) {
    return Fail("cannot make " + run);
  }

  std::u16string zone;
  nvtext::FromUtf8Strict(HostTimeZone(), &zone);
  const Setting settings[] = {
      {u"ScreenWidth", REG_DWORD, 240, u""},
      {u"ScreenHeight", REG_DWORD, 320, u""},
      {u"DpiX", REG_DWORD, 96, u""},
      {u"DpiY", REG_DWORD, 96, u""},
      {u"Orientation", REG_DWORD, 0, u""},
      {u"TimeZone", REG_SZ, 0, zone},
      {u"LocaleId", REG_DWORD, 0x0409, u""},
      {u"ClockOffsetMs", REG_SZ, 0, u"0"},
      {u"Power", REG_SZ, 0, u"AC"},
  };
  HKEY h = nullptr;
  LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &h, nullptr);
  if (r != ERROR_SUCCESS) return Fail("registry: " + Win32Error(r));
  for (const Setting& s : settings) {
    // Settings already made (by a user or a test) stay as they are.
    DWORD size = 0;
    if (RegQueryValueExW(h, s.name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) continue;
    if (s.type == REG_DWORD) {
      r = RegSetValueExW(h, s.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&s.dword), 4);
    } else {
      // The size is in bytes and takes in the terminating null: "0" is (1 + 1) * 2 = 4 bytes.
      r = RegSetValueExW(h, s.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.text.c_str()),
                         static_cast<DWORD>((s.text.size() + 1) * 2));
    }
    if (r != ERROR_SUCCESS) {
      RegCloseKey(h);
      return Fail("registry: " + Win32Error(r));
    }
  }
  RegCloseKey(h);

  for (const char16_t* folder : {kWindowsFolder, kInstallFolder, u"\\temp"}) {
    if (!MakeDeviceFolder(folder)) {
      return Fail("cannot make the device folder " + Narrow(folder) + ": " +
                  Win32Error(GetLastError()));
    }
  }
  std::printf("device ready at %s\n", root.c_str());
  return 0;
}

// Copies a host file into the device. The target is replaced by a rename, so that a program
// that is running from the old file keeps running.
bool InstallFile(const fs::path& from, const std::u16string& devicePath, std::string* error) {
  // An empty result means that the device path could not be mapped; the reason is then in
  // GetLastError.
  std::string target = nvfs::HostPath(devicePath.c_str(), true);
  if (target.empty()) {
    *error = Narrow(devicePath) + ": " + Win32Error(GetLastError());
    return false;
  }
  std::error_code ec;
  // Lies in the target's own folder so that the rename stays within one file system, where it
  // replaces the target in one step. The process id keeps two installs running at once from
  // sharing the file.
  fs::path tmp = fs::path(target).parent_path() / (".nvinstall-" + std::to_string(getpid()));
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  // Each step runs only if the one before it succeeded. The permissions are set before the rename,
  // so the new file never stands under its final name without them.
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
  // The length is compared first because the unsigned subtraction would wrap for a name shorter
  // than the tail. For "cmake_install.cmake", 19 characters, the last 6 are compared from position
  // 13.
  auto endsWith = [&](const char* tail) {
    size_t t = std::strlen(tail);
    return n.size() >= t && n.compare(n.size() - t, t, tail) == 0;
  };
  return n.empty() || n[0] == '.' || n == "CMakeFiles" || n == "Makefile" || n == "build.ninja" ||
         endsWith(".cmake");
}

// Whether a folder holds anything to install (folders with only build-system files do not).
bool HasPayload(const fs::path& dir) {
  // Looks into sub-folders and stops at the first file worth installing. A folder that cannot be
  // read yields no entries and so counts as empty.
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
  // The listing is read to its end before anything is copied, so an error while reading it is
  // reported before any file of this folder is installed.
  for (const auto& e : fs::directory_iterator(from, ec)) entries.push_back(e);
  if (ec) {
    *error = "cannot read " + from.string() + ": " + ec.message();
    return false;
  }
  for (const auto& e : entries) {
    if (IsBuildSystemFile(e.path())) continue;
    // Without this check a folder with nothing but build files would appear on the device as an
    // empty one.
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
      // Counts files only, and across the recursion: all levels add to the same counter, which
      // Install started with its programs.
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
  // Says which device folder each built file goes to. A file found in neither bin nor lib is
  // skipped without an error, so a partial build can be installed.
  const Deliverable deliverables[] = {
      {"nvupdater.exe", kInstallFolder}, {"Skyloom.exe", kInstallFolder},
      {"Skytune.exe", kInstallFolder},   {"about.exe", kInstallFolder},
      {"nvcmstub.exe", kWindowsFolder},  {"nimbova.dll", kWindowsFolder},
  };
  std::string error;
  int count = 0;
  for (const char16_t* folder : {kInstallFolder, kWindowsFolder}) {
    if (!MakeDeviceFolder(folder)) {
      return Fail("cannot make " + Narrow(folder) + ": " + Win32Error(GetLastError()));
    }
  }
  for (const auto& d : deliverables) {
    fs::path from;
    // bin is searched before lib and the first match is taken.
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

int Run(int argc, char** argv) {
  if (argc < 1) return Usage();
  std::u16string program;
  if (!nvtext::FromUtf8Strict(argv[0], &program)) return Fail("the program name is not UTF-8");
  std::u16string devicePath;
  // A name with a separator is taken as a device path as it stands: no folder is searched and no
  // ".exe" is added.
  if (program.find(u'\\') != std::u16string::npos || program.find(u'/') != std::u16string::npos) {
    devicePath = program;
  } else {
    std::vector<std::u16string> names = {program};
    // For "about" this tries about and about.exe in the installation folder, then both in
    // \windows. "about.exe" holds a dot and is tried only as given.
    if (program.find(u'.') == std::u16string::npos) names.push_back(program + u".exe");
    for (const char16_t* folder : {kInstallFolder, kWindowsFolder}) {
      for (const auto& n : names) {
        std::u16string candidate = std::u16string(folder) + u"\\" + n;
        DWORD attrs = GetFileAttributesW(candidate.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
          devicePath = candidate;
          break;
        }
      }
      // The break above leaves only the loop over names; this one keeps a match in \windows from
      // replacing the one already found.
      if (!devicePath.empty()) break;
    }
    if (devicePath.empty()) {
      return Fail("no program " + std::string(argv[0]) + " in " + Narrow(kInstallFolder) +
                  " or " + Narrow(kWindowsFolder));
    }
  }
  // Needed for a path given in full, which has not been looked up yet; a folder is refused like a
  // missing file.
  DWORD attrs = GetFileAttributesW(devicePath.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    return Fail("no program " + Narrow(devicePath) + " on the device");
  }
  std::string line;
  for (int i = 1; i < argc; ++i) {
    // The arguments are joined by single spaces and no quotes are added, so quotes meant for the
    // program must be passed through the shell. The program's own name is not part of the line.
    if (i > 1) line.push_back(' ');
    line += argv[i];
  }
  std::u16string commandLine;
  if (!nvtext::FromUtf8Strict(line, &commandLine)) return Fail("the command line is not UTF-8");
  PROCESS_INFORMATION pi = {};
  // CreateProcessW wants a writable command line, hence data() on a string that is not const.
  if (!CreateProcessW(devicePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, nullptr, &pi)) {
    return Fail("cannot start " + Narrow(devicePath) + ": " + Win32Error(GetLastError()));
  }
  // Stays 1 unless the wait and the query both succeed, so a program that was lost track of is not
  // reported as a success.
  DWORD code = 1;
  if (WaitForSingleObject(pi.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(pi.hProcess, &code)) {
    code = 1;
    Fail("lost track of " + Narrow(devicePath) + ": " + Win32Error(GetLastError()));
  }
  // CreateProcessW hands over both handles, and each has to be closed even though the thread's is
  // not used.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Only the low 8 bits of the program's exit code survive as this process's exit status.
  return static_cast<int>(code & 0xFF);
}

int Path(int argc, char** argv) {
  if (argc != 1) return Usage();
  std::u16string devicePath;
  if (!nvtext::FromUtf8Strict(argv[0], &devicePath)) return Fail("the path is not UTF-8");
  // An empty result is a failure with its reason in GetLastError. On success the path is all that
  // goes to stdout, so a script can use the output directly.
  std::string host = nvfs::MapPath(devicePath.c_str());
  if (host.empty()) return Fail(std::string(argv[0]) + ": " + Win32Error(GetLastError()));
  std::printf("%s\n", host.c_str());
  return 0;
}

// ----- screenshot -----

// The file name of a running process's program, from its executable.
std::string ProgramName(DWORD pid) {
  // A process that has ended or whose link cannot be read gives an empty name instead of an
  // exception.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

// The order of the arguments matters: a is the running program's file name, b the wanted one,
// which may lack ".exe". "skytune" matches "Skytune.exe", but not the other way round. The casts
// are needed because tolower is undefined for negative char values.
bool SameName(std::string a, std::string b) {
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a == b || a == b + ".exe";
}

// A process with several top-level windows appears once for each of them.
struct WindowsOf {
  std::vector<std::pair<DWORD, HWND>> all;  // process id, top-level window
};

// Called by EnumWindows for each window, with the WindowsOf to fill passed through lParam.
// Returning TRUE keeps the enumeration going; a window whose process cannot be told is left out.
BOOL CollectWindow(HWND hwnd, LPARAM lParam) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid) reinterpret_cast<WindowsOf*>(lParam)->all.push_back({pid, hwnd});
  return TRUE;
}

// The program answers in its message loop: it writes run/screenshot-<id>.png and sets the named
// event "NvDevice Screenshot <id>" (the layer's default window procedure does this).
int Screenshot(int argc, char** argv) {
  if (argc != 2) return Usage();
  std::string program = argv[0];
  // At most 9 digits count as a process id, so the number, 999999999 at the largest, fits a DWORD.
  // A longer row of digits is looked up as a file name.
  bool byId = !program.empty() &&
              program.find_first_not_of("0123456789") == std::string::npos && program.size() < 10;
  WindowsOf windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  DWORD target = 0;
  std::vector<HWND> targets;
  for (const auto& [pid, hwnd] : windows.all) {
    bool match = byId ? pid == std::stoul(program) : SameName(ProgramName(pid), program);
    if (!match) continue;
    // Several windows of one process are fine, but a second process of the same name makes the
    // request ambiguous, so nothing is sent.
    if (target && pid != target) {
      return Fail("more than one program " + program + " runs; give its process id");
    }
    target = pid;
    targets.push_back(hwnd);
  }
  if (!target) return Fail("no running program " + program + " with a window on this device");
  std::random_device random;
  // The mask keeps the id within 31 bits and the last bit keeps it from being 0: 0x80000004
  // becomes 4, then 5. The same id goes into the event name, the message and the file name, which
  // ties the answer to this request.
  DWORD id = (static_cast<DWORD>(random()) & 0x7FFFFFFF) | 1;
  std::string idText = std::to_string(id);
  std::u16string eventName = u"NvDevice Screenshot ";
  for (char c : idText) eventName.push_back(static_cast<char16_t>(c));
  // Must exist before the message is posted, or a quick program could answer before there is an
  // event to set. It is a manual-reset event that starts unset, so an answer given before the wait
  // begins is kept.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  if (!done) return Fail("cannot make the reply event: " + Win32Error(GetLastError()));
  UINT request = RegisterWindowMessageW(u"NvDevice Screenshot");
  bool posted = false;
  // Posted to every window of the program, as the call stands left of the ||; one success is
  // enough to wait for an answer.
  for (HWND hwnd : targets) posted = PostMessageW(hwnd, request, id, 0) || posted;
  // Waits up to 10 seconds, and not at all when no window took the message.
  DWORD waited = posted ? WaitForSingleObject(done, 10000) : WAIT_FAILED;
  CloseHandle(done);
  if (!posted) return Fail("cannot reach " + program + ": " + Win32Error(GetLastError()));
  if (waited != WAIT_OBJECT_0) return Fail(program + " did not answer the screenshot request");
  fs::path shot = fs::path(nvdev::RunDir()) / ("screenshot-" + idText + ".png");
  std::error_code ec;
  // The event only says that the program has handled the request; whether it could save the
  // picture shows in the file.
  if (!fs::exists(shot, ec)) return Fail(program + " could not write its screen");
  fs::copy_file(shot, argv[1], fs::copy_options::overwrite_existing, ec);
  // The program's file is removed whether or not the copy worked. The error code is not passed
  // here, so the check below still sees the result of the copy.
  fs::remove(shot);
  if (ec) return Fail(std::string("cannot write ") + argv[1] + ": " + ec.message());
  return 0;
}

}  // namespace

// Sets up the process before any command runs, then passes each command only the arguments behind
// its name. The command's result becomes the exit status: 0 for success, 1 for an error, or the
// program's own code for run.
int main(int argc, char** argv) {
  // nvdevice is no program of the device: it has no command-line text of its own to record.
  char* self[] = {argv[0], nullptr};
  nvk::InitProcess(1, self);
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "init") return Init(argc - 2, argv + 2);
  if (cmd == "reg") return Reg(argc - 2, argv + 2);
  if (cmd == "install") return Install(argc - 2, argv + 2);
  if (cmd == "run") return Run(argc - 2, argv + 2);
  if (cmd == "path") return Path(argc - 2, argv + 2);
  if (cmd == "screenshot") return Screenshot(argc - 2, argv + 2);
  return Usage();
}
