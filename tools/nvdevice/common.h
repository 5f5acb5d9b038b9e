// What every nvdevice command shares: its messages, the device's folders and the registry
// value reading that get, export and status all need.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace nvdevice {

extern const char kUsage[];
extern const char16_t kInstallFolder[];
extern const char16_t kWindowsFolder[];
// The folder the user chose for programs, the installer library's "install folder".
extern const char16_t kProgramsFolder[];
// The suite's own key under HKEY_CURRENT_USER: its settings, locations and download results.
extern const char16_t kProductKey[];

// Prints "nvdevice: MESSAGE" to stderr; returns the exit code 1.
int Fail(const std::string& message);
// Prints the usage to stderr; returns 1.
int Usage();
// UTF-8 of a device text; '?' for what cannot be converted.
std::string Narrow(const std::u16string& s);
// A UTF-8 text for the terminal: control characters as \xHH, so that none reaches the terminal
// as a command of its own.
std::string Printable(const std::string& text);
// A registry or file error code in words.
std::string Win32Error(DWORD e);
// Opens the product key for reading: true with *key open, or null on a device that has no such
// key yet. False when the registry cannot be read, with the reason in *failure as every command
// tells it ("key HKEY_CURRENT_USER\...: why").
bool OpenProductKey(HKEY* key, std::string* failure);

// Copies a host file into the device, replacing the file by a rename (install.cpp); false with
// the reason in *error.
bool InstallFile(const std::filesystem::path& from, const std::u16string& devicePath, std::string* error);

// A KEY argument: its root, sub-key path, long root name and the text given.
struct KeyArg {
  HKEY root = nullptr;
  std::u16string sub;
  std::string rootName;
  std::string text;
};
bool ParseKey(const char* text, KeyArg* key);

// Reads a value whole; the registry's error code otherwise.
LONG ReadValue(HKEY h, const std::u16string& name, DWORD* type, std::vector<BYTE>* data);
// The value at an index, name and data whole; false with *error at the end or on failure.
bool EnumValue(HKEY h, DWORD index, std::u16string* name, DWORD* type, std::vector<BYTE>* data,
               LONG* error);

// Whether the device root holds a device: its registry, fs/ or run/.
bool DeviceExists();

// Why the device's registry cannot be opened or written, in the system's words ("PATH: reason"),
// or empty when nothing is found wrong.
std::string RegistryProblem();

// Makes a device folder and its parents; existing ones (in any case) are kept.
bool MakeDeviceFolder(const std::u16string& path);

}  // namespace nvdevice
