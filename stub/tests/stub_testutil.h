// What the stub's tests share: a device with the stub in \windows and a recorder in place of the
// updater, running the stub and reading back what the recorder saw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/registry/Registry.h"
#include "core/time/Calendar.h"
#include "platform/base/types.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace stubtest {

inline const char16_t kStubPath[] = u"\\windows\\nvcmstub.exe";
inline const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
inline const char16_t kStartedEvent[] = u"nimbova test program started";

// A device as a test starts from, also when an earlier test of the same process used it: no
// recorded starts, no network access and no updater, the clock at the host's.
inline void InitDevice() {
  ASSERT_EQ(nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' init"), 0);
  (void)nvtest::RunCommand("'" + nvtest::BuildDir() +
                           "/bin/nvdevice' reg del 'HKCU\\SOFTWARE\\NimbovaTest' 2>/dev/null");
  ASSERT_TRUE(RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LastNetworkAccess"));
  nvtest::SetDeviceText(u"ClockOffsetMs", u"0");
  DeleteFileW(u"\\program files\\quelmor\\nimbova\\nvupdater.exe");
}

inline void InstallStub() {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nvcmstub.exe", kStubPath));
}

// The recorder in place of the updater.
inline void InstallRecordingUpdater() {
  ASSERT_TRUE(
      nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_start_recorder", kUpdaterPath));
}

// Starts the stub with the command line; its process (closed by the caller) or null.
inline HANDLE StartStub(const std::u16string& commandLine) {
  std::u16string line = commandLine;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(kStubPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                      &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// The exit code as the stub returned it (negative codes included); INT32_MIN when it did not end.
inline int WaitExitCode(HANDLE process, DWORD timeoutMs = 60000) {
  if (!process || WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return INT32_MIN;
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return INT32_MIN;
  return (int)code;
}

inline int RunStub(const std::u16string& commandLine) {
  HANDLE process = StartStub(commandLine);
  int code = WaitExitCode(process);
  if (process) CloseHandle(process);
  return code;
}

// Every command line the recorder installed as the program was started with, one per start.
inline std::vector<std::u16string> RecordedStarts(
    const std::u16string& program = u"nvupdater.exe") {
  std::vector<std::u16string> lines;
  HKEY key;
  const std::u16string path = u"SOFTWARE\\NimbovaTest\\Starts\\" + program;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return lines;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    DWORD nameLength = 64;
    BYTE data[2048];
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
      break;
    lines.emplace_back(reinterpret_cast<const WCHAR*>(data));
  }
  RegCloseKey(key);
  return lines;
}

// The device's local clock set to today at the time of day.
inline void SetLocalClock(int hour, int minute) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  t.wSecond = 0;
  t.wMilliseconds = 0;
  ASSERT_TRUE(SetLocalTime(&t));
}

// LastNetworkAccess as the updater writes it, minutesAgo before the device's local time now.
inline void SetLastNetworkAccess(int minutesAgo) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  AddToSystemTime(&t, 0, 0, 0, 0, -minutesAgo, 0);
  WCHAR text[64];
  swprintf(text, 64, u"%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, u"LastNetworkAccess", text));
}

}  // namespace stubtest
