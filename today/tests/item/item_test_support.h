// Shared by the tests of the item in the home screen: the device's screen, the suite's files
// installed with a stand-in updater and a home location, and the end of a program a test started.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/registry/Registry.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/console_screen_testutil.h"
#include "core/tests/support/forecast_testutil.h"
#include "platform/draw/decode.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"

namespace itemtest {

struct Screen {
  const char* name;
  DWORD width, height, dpi;
};

// The screens the item is tried on: QVGA and VGA, each upright and turned.
inline const Screen kScreens[] = {{"QVGA", 240, 320, 96}, {"VGA", 480, 640, 192},
                                  {"QVGA_landscape", 320, 240, 96}, {"VGA_landscape", 640, 480, 192}};

// A parameterised test's name for its screen.
inline std::string ScreenName(const ::testing::TestParamInfo<Screen>& p) { return p.param.name; }

inline void UseScreen(const Screen& s) {
  nvtest::SetDeviceDword(u"ScreenWidth", s.width);
  nvtest::SetDeviceDword(u"ScreenHeight", s.height);
  nvtest::SetDeviceDword(u"DpiX", s.dpi);
  nvtest::SetDeviceDword(u"DpiY", s.dpi);
}

// A stand-in for the updater that notes its starts in fs/updater-starts.txt, so that an automatic
// download the item decides on starts nothing real and no program is missing (which a person at
// a host window would be told of).
inline void InstallStandInUpdater() {
  std::string path = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/nvupdater.exe";
  {
    std::ofstream out(path, std::ios::trunc);
    out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$NIMBOVA_DEVICE/fs/updater-starts.txt\"\n";
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The suite's files installed with the stand-in updater, and one location, the home location,
// with a week of forecast.
inline void InstallWithHome() {
  ASSERT_NO_FATAL_FAILURE(envtest::InstallSuiteFiles());
  InstallStandInUpdater();
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"HOME"));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, forecasttest::LocationKey(u"HOME").c_str(),
                                      u"CityName", u"Harbourtown"));
  forecasttest::WriteForecast(u"HOME", 51.5, 0.1, 0.0f, 7, 24, true);
}

// Ends a program the test started, waits for its end and forgets it.
inline void EndProgram(PROCESS_INFORMATION* program) {
  if (!program->hProcess) return;
  TerminateProcess(program->hProcess, 0);
  WaitForSingleObject(program->hProcess, 20000);
  CloseHandle(program->hThread);
  CloseHandle(program->hProcess);
  *program = PROCESS_INFORMATION{};
}

// The home screen's picture as the device tool takes it (an empty picture when it cannot), kept
// as `keptName` in the folder NV_TEST_SCREENSHOTS names, when it names one.
inline consoletest::Shot ItemScreenshot(const std::string& keptName) {
  consoletest::Shot shot;
  const std::string path = nvtest::DeviceRoot() + "/" + keptName;
  std::string out;
  if (nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' screenshot nvtoday '" + path +
                             "' 2>&1",
                         &out) != 0)
    return shot;
  if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
    std::filesystem::copy_file(path, std::string(keep) + "/" + keptName,
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  std::string why;
  (void)nvimgdec::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                         nvimgdec::Format::Png, &shot.image, &why);
  std::filesystem::remove(path);
  return shot;
}

}  // namespace itemtest
