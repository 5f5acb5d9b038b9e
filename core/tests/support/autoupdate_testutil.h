// Shared set-up of the automatic update tests: a device at a clock the test sets, the real
// updater installed where the trigger starts it, and the means to end an updater it started.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/base/ProgramEnvironment.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/ProcessControl.h"
#include "core/tests/support/environment_testutil.h"
#include "core/time/Calendar.h"
#include "core/update/AutomaticUpdate.h"
#include "core/update/ConnectionState.h"
#include "platform/kernel/process.h"
#include "platform/text/wtext.h"

namespace autotest {

inline const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";

inline void InstallUpdater() {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nvupdater.exe", kUpdaterPath));
}

inline DWORD RecordedId(LPCWSTR value) {
  DWORD id = 0;
  if (!RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value, &id)) return 0;
  return id;
}

// A stand-in for the updater: a script that only notes its command line in
// "\updater-starts.txt" of the device, so a test can start it as often as it likes.
inline void InstallStandInUpdater() {
  std::string host = envtest::HostOf(kUpdaterPath);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  {
    std::ofstream out(host, std::ios::trunc);
    out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$NIMBOVA_DEVICE/fs/updater-starts.txt\"\n";
  }
  std::filesystem::permissions(host, std::filesystem::perms::owner_all);
}

inline std::string StandInStarts() {
  std::ifstream in(nvtest::DeviceRoot() + "/fs/updater-starts.txt");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline size_t StandInStartCount() {
  std::string starts = StandInStarts();
  size_t count = 0;
  for (char c : starts) count += c == '\n';
  return count;
}

// Waits until the stand-in has noted the expected lines.
inline bool WaitForStandInStarts(const std::string& expected) {
  for (int i = 0; i < 2000; ++i) {
    if (StandInStarts() == expected) return true;
    Sleep(5);
  }
  return StandInStarts() == expected;
}

using timetest::Stamp;

inline SYSTEMTIME UtcNowPlus(int minutes) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  return timetest::Plus(t, minutes);
}

// The program's log, in "NV_test.txt" of the device.
inline void EnableLog() {
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"Debug", 1));
  SetProgramLogFileName(u"NV_test.txt");
  BaseOptions().Load(nullptr);
}

inline std::string ReadDeviceLog(const std::string& name) {
  std::ifstream in(nvtest::DeviceRoot() + "/fs/" + name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back((char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
  return nvtext::ToUtf8(text);
}

// The log writer tells nobody when a line is out, so the file is watched (bounded).
inline bool WaitForLogText(const std::string& what, const std::string& name = "NV_test.txt") {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadDeviceLog(name).find(what) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The process that wrote the first log line holding `what`: each line begins "0x%08X:", its id.
inline DWORD LoggingProcessId(const std::string& log, const std::string& what) {
  const size_t at = log.find(what);
  if (at == std::string::npos) return 0;
  const size_t lineEnd = log.rfind('\n', at);
  size_t start = lineEnd == std::string::npos ? 0 : lineEnd + 1;
  if (log.compare(start, 3, "\xEF\xBB\xBF") == 0) start += 3;  // the file's byte-order mark
  if (log.compare(start, 2, "0x") == 0) start += 2;  // from_chars reads the digits alone
  DWORD id = 0;
  (void)std::from_chars(log.data() + start, log.data() + log.size(), id, 16);
  return id;
}

// A device in UTC at noon, the options loaded with nothing stored, and a trigger as at start.
class AutomaticUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    envtest::SetDeviceZone(u"UTC");
    envtest::SetClockUtc(envtest::Time(2026, 6, 15, 12, 0, 0));
    DataPaths().Load(CDataPaths::kTakeDataPathAsStored);
    ConnectUpdateOptionsToAutomaticUpdate();
    NVUpdateOptions().Load(nullptr);
    ResetAutomaticUpdateState();
  }
  void TearDown() override {
    SetProgramConnectionState(nullptr);
    UpdateDecisionSources() = CUpdateDecisionSources();
  }

  // Earthquakes fetched just now: with no locations, nothing is due.
  void NothingDue() { ASSERT_TRUE(SaveEarthquakeDownloadTime(false)); }
};

}  // namespace autotest
