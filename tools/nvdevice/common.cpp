// Messages, device folders and registry reading shared by the nvdevice commands.
#include "tools/nvdevice/common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/device/device.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/regfile.h"

namespace nvdevice {

// One literal joined from adjacent strings, so each line carries its own \n, and a doubled
// backslash here prints as a single one. Usage() writes it with fputs, so a percent sign would
// need no escaping.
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
    "  install [--files-only] DIR         install the suite built in DIR through its installer\n"
    "                                     library (its setup dialog is answered headless);\n"
    "                                     --files-only copies and registers the files alone\n"
    "  uninstall                          remove the installed suite through its installer\n"
    "                                     library (\"Save Settings?\" Yes keeps the settings)\n"
    "  run PROGRAM [COMMAND LINE]         run a program of the device and wait for it\n"
    "  path DEVICE-PATH                   print the Linux path of a device path\n"
    "  screenshot [PROGRAM] FILE.png      save the device screen, or a running program's\n"
    "                                     own screen, as PNG\n"
    "  tap [--hold MS] [PROGRAM] X Y      tap the program's screen at X, Y (down and up at\n"
    "                                     once, or held down MS milliseconds) and wait until idle\n"
    "  drag [PROGRAM] X1 Y1 X2 Y2         drag the stylus from X1, Y1 to X2, Y2 likewise\n"
    "  key [PROGRAM] KEY                  press and release a key (UP, DOWN, LEFT, RIGHT,\n"
    "                                     RETURN, ESCAPE, F1, F2, ..., a number such as 0x27)\n"
    "                                     or type one letter or digit, likewise\n"
    "  key PROGRAM KEY KEY...             the keys one after another, each once the program\n"
    "                                     is idle after the one before\n"
    "  log [--follow] [NAME]              print the device's debug logs as UTF-8 text\n"
    "  status                             tell what the last download stored per location\n"
    "  notifyd [--once]                   start the device's timed starts at their times\n"
    "\n"
    "KEY is a full path such as HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Update (HKCU, HKLM or the\n"
    "long root names). A bare PROGRAM name is looked for in the installation folder and in\n"
    "\\windows. For screenshot, tap, drag and key, PROGRAM is a running program's file name\n"
    "(.exe may be left out) or its process id; X and Y are screen pixels. Without PROGRAM,\n"
    "tap and drag go to the program whose window lies at the point on the device screen,\n"
    "key to the program in front.\n";

// The folder constants are device paths without a trailing backslash. Callers append one with the
// name, as Install does for kInstallFolder + "\\bmp\\" + folder; a trailing one here would double
// it.
const char16_t kInstallFolder[] = u"\\program files\\quelmor\\nimbova";
const char16_t kWindowsFolder[] = u"\\windows";
const char16_t kProgramsFolder[] = u"\\program files";
// Relative to HKEY_CURRENT_USER, so it can go straight to RegOpenKeyExW; OpenProductKey puts the
// root's name back in front when it reports a failure.
const char16_t kProductKey[] = u"SOFTWARE\\Quelmor\\Nimbova";

bool DeviceExists() {
  // Any part of a device will do: programs of the device (and tests) make the registry or run/
  // as they first need them, before anyone ran init.
  struct stat st;
  const std::string root = nvdev::DeviceRoot();
  for (const std::string& part : {nvdev::RegistryPath(), nvdev::FsRoot(), root + "/run"}) {
    if (stat(part.c_str(), &st) == 0) return true;
  }
  return false;
}

namespace {

// "PATH: reason" when the file cannot be opened for reading and writing.
std::string OpenProblem(const std::string& path) {
  // Opened without O_CREAT, so that looking for a problem never creates an empty store or counter.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return std::string();
  }
  // A missing file is no problem in itself, since the registry may not have been made yet. Whether
  // it could be made is what the folder check in RegistryProblem tells.
  if (errno == ENOENT) return std::string();
  return path + ": " + std::strerror(errno);
}

}  // namespace

// The checks run from store to counter to folder and the first reason found is the one told; later
// checks are skipped once why is filled.
std::string RegistryProblem() {
  // The store beside its change counter, and the folder that holds the store's journal.
  const std::string store = nvdev::RegistryPath();
  std::string why = OpenProblem(store);
  if (why.empty()) why = OpenProblem(nvdev::DeviceRoot() + "/registry.gen");
  // Creating or removing a file in a folder takes both write and search permission on it, hence
  // the two flags together. A missing device root is reported here too, as access fails on it.
  if (why.empty() && access(nvdev::DeviceRoot().c_str(), W_OK | X_OK) != 0) {
    why = nvdev::DeviceRoot() + ": " + std::strerror(errno);
  }
  return why;
}

int Fail(const std::string& message) {
  // Messages quote names and texts the user gave or the device holds; none may drive the terminal.
  std::fprintf(stderr, "nvdevice: %s\n", Printable(message).c_str());
  return 1;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 1;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  if (!nvtext::ToUtf8Strict(s, &out)) {
    out.clear();
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

// Works byte by byte. Bytes from 0x80 up pass unchanged, which keeps multi-byte UTF-8 characters
// whole. A newline is escaped as well, so a message stays on one line: "a\nb" prints as a\x0ab.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Plain char may be signed; without the cast the bytes of a UTF-8 character would be negative,
    // pass the test for u < 0x20 and be escaped.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      // The longest result is four characters and the terminator, as in \x1b, so eight bytes are
      // enough.
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", u);
      out += b;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string Win32Error(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_PATH_NOT_FOUND:
      return "folder not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_DISK_FULL:
      return "the device's storage is full";
    case ERROR_INVALID_NAME:
      return "invalid name";
    case ERROR_KEY_DELETED:
      return "the key was deleted";
    // These two codes say only that the store failed, so the host files are examined for a cause
    // to append. The examination happens after the failure; if nothing is wrong by then, the
    // general text stands alone.
    case ERROR_CANTOPEN:
    case ERROR_CANTWRITE: {
      std::string why = RegistryProblem();
      std::string what = e == ERROR_CANTOPEN ? "the registry cannot be opened"
                                             : "the registry cannot be written";
      return why.empty() ? what : what + ": " + why;
    }
    default:
      return "error " + std::to_string(e);
  }
}

bool OpenProductKey(HKEY* key, std::string* failure) {
  *key = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, key);
  if (opened == ERROR_SUCCESS) return true;
  *key = nullptr;
  // A device without the key is an ordinary state, not a failure. Callers must therefore test *key
  // as well as the result before they read from it, and close it with RegCloseKey when it is set.
  if (opened == ERROR_FILE_NOT_FOUND || opened == ERROR_PATH_NOT_FOUND) return true;
  *failure = "key HKEY_CURRENT_USER\\" + Narrow(kProductKey) + ": " + Win32Error(opened);
  return false;
}

bool ParseKey(const char* text, KeyArg* key) {
  // Stored before parsing, so that a caller can still quote the argument when ParseKeyPath refuses
  // it.
  key->text = text;
  return nvreg::ParseKeyPath(text, &key->root, &key->sub, &key->rootName);
}

// Reads a value whole; the registry's error code otherwise.
LONG ReadValue(HKEY h, const std::u16string& name, DWORD* type, std::vector<BYTE>* data) {
  // Asks for the size first, then for the data. The value may change between the two calls, so the
  // pair is repeated until the buffer was large enough or another error ends it.
  for (;;) {
    DWORD size = 0;
    LONG r = RegQueryValueExW(h, name.c_str(), nullptr, type, nullptr, &size);
    if (r != ERROR_SUCCESS) return r;
    data->resize(size);
    r = RegQueryValueExW(h, name.c_str(), nullptr, type, data->empty() ? nullptr : data->data(),
                         &size);
    if (r == ERROR_MORE_DATA) continue;  // grown meanwhile
    // The value may also have shrunk between the calls: if 10 bytes were announced and 6
    // delivered, the last 4 are cut off here.
    if (r == ERROR_SUCCESS) data->resize(size);
    return r;
  }
}

// Callers count index up from 0 until this returns false, then look at *error to tell the end of
// the values, ERROR_NO_MORE_ITEMS, from a real failure.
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
    // The longest name is counted in characters without its terminator, so one more is needed: a
    // longest name of 11 characters takes a buffer of 12.
    nameBuf.assign(maxName + 1, 0);
    data->resize(maxData);
    // Both are capacities going in and actual lengths coming out, so they must be set afresh on
    // each pass.
    cch = static_cast<DWORD>(nameBuf.size());
    size = static_cast<DWORD>(data->size());
    *error = RegEnumValueW(h, index, nameBuf.data(), &cch, nullptr, type,
                           data->empty() ? nullptr : data->data(), &size);
  } while (*error == ERROR_MORE_DATA);
  if (*error != ERROR_SUCCESS) return false;
  // On success cch no longer counts the terminator, so the name is taken without it.
  name->assign(nameBuf.data(), cch);
  data->resize(size);
  return true;
}

// Makes a device folder and its parents; existing ones (in any case) are kept.
bool MakeDeviceFolder(const std::u16string& path) {
  // Grows by one component a turn: "\program files\quelmor" makes "\program files" first and
  // "\program files\quelmor" next, since a folder can only be made in an existing parent.
  std::u16string prefix;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find(u'\\', i);
    if (j == std::u16string::npos) j = path.size();
    // Empty components, from a leading or doubled backslash, are skipped. An empty path makes
    // nothing and succeeds.
    if (j > i) {
      prefix += u"\\" + path.substr(i, j - i);
      // Callers read GetLastError() after a false result to build their message, so nothing that
      // could change it may come between. Parents made before the failure stay.
      if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
    }
    i = j + 1;
  }
  return true;
}

}  // namespace nvdevice
