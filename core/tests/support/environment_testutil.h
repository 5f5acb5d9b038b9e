// Shared set-up of the environment, language, calendar, helper and update-option tests: the
// device's locale, time zone and clock, values of the product key, files in the device, and
// language libraries built for a test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/registry/Registry.h"
#include "core/tests/support/time_testutil.h"
#include "platform/base/types.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"

namespace envtest {

inline const char16_t kInstall[] = u"\\program files\\quelmor\\nimbova";

using timetest::Time;

inline std::string Text(const SYSTEMTIME& t) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
           t.wHour, t.wMinute, t.wSecond);
  return buffer;
}

// ICU's texts as the device shows them: the handheld's pictures have plain spaces where ICU's
// data has no-break ones.
inline std::u16string PlainSpaces(std::u16string text) {
  for (char16_t& c : text) {
    if (c == 0x00A0 || c == 0x202F) c = u' ';
  }
  return text;
}

inline void PutPlatformDword(LPCWSTR name, DWORD value) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, u"Platform", name, value));
}

// The device's locale (an LCID such as 0x0407).
inline void SetDeviceLocale(DWORD lcid) { PutPlatformDword(u"LocaleId", lcid); }

// The device's time zone (an IANA id). Setting the clock afterwards makes every cache of the
// device read the new zone at once.
inline void SetDeviceZone(LPCWSTR zone) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"TimeZone", zone));
  SYSTEMTIME now;
  GetSystemTime(&now);
  ASSERT_TRUE(SetSystemTime(&now));
}

inline void SetClockUtc(const SYSTEMTIME& utc) { ASSERT_TRUE(SetSystemTime(&utc)); }

inline void PutUserDword(LPCWSTR key, LPCWSTR name, DWORD value) {
  ASSERT_TRUE(RegWriteUserDword(nullptr, key, name, value));
}

inline void PutUserString(LPCWSTR key, LPCWSTR name, LPCWSTR value) {
  ASSERT_TRUE(RegWriteUserString(nullptr, key, name, value));
}

// The Linux path of a device path.
inline std::string HostOf(const std::u16string& device) { return nvfs::MapPath(device.c_str()); }

inline void WriteDeviceFile(const std::u16string& device, const std::string& content = "x") {
  std::string host = HostOf(device);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out << content;
}

inline void MakeDeviceFolder(const std::u16string& device) {
  std::filesystem::create_directories(HostOf(device));
}

// The shipped English library, installed into the device.
inline void InstallEnglishLibrary(const std::u16string& device = std::u16string(kInstall) +
                                                                 u"\\NV_ENU.dll") {
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/data/NV_ENU.dll", device));
}

// Builds a language library holding the given texts at a device path.
inline void BuildLibrary(const std::u16string& device, const std::map<int, std::string>& texts) {
  const std::string list = nvtest::DeviceRoot() + "/strings-" + std::to_string(texts.size()) + "-" +
                           std::to_string(std::hash<std::u16string>()(device)) + ".txt";
  {
    std::ofstream out(list, std::ios::trunc);
    for (const auto& [id, text] : texts) {
      std::string escaped;
      for (char c : text) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
      out << id << '\t' << escaped << '\n';
    }
  }
  std::string host = HostOf(device);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::string output;
  const std::string command = "'" + std::string(NV_BUILD_DIR) + "/bin/nvbundle' --output '" + host +
                              "' --strings '" + list + "' 2>&1";
  ASSERT_EQ(nvtest::RunCommand(command, &output), 0) << output;
}

// The built suite's files (programs, libraries, data) laid out in the test's device, as
// `nvdevice install --files-only` lays them out, without running the installer library.
inline void InstallSuiteFiles() {
  std::string output;
  const std::string command = "'" + nvtest::BuildDir() + "/bin/nvdevice' install --files-only '" +
                              nvtest::BuildDir() + "' 2>&1";
  ASSERT_EQ(nvtest::RunCommand(command, &output), 0) << output;
}

}  // namespace envtest
