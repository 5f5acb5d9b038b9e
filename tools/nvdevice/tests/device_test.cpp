// nvdevice and the device it manages: which commands may make one, what init writes, what the
// user is told when a device is missing or cannot be written, and how run stands between the
// user and the program it started.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "tools/nvdevice/tests/nvdevice_testing.h"

extern char** environ;

using nvdevtest::Get;
using nvdevtest::ModeOf;
using nvdevtest::Nv;
using nvdevtest::NvOn;

TEST(NvDeviceDevice, OnlyInitAndInstallMakeADevice) {
  const std::string missing = nvtest::DeviceRoot() + "/mistyped";
  const std::string file = nvtest::DeviceRoot() + "/some.reg";
  std::ofstream(file) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor]\n";
  const std::vector<std::string> commands = {
      "reg get 'HKCU\\SOFTWARE\\Quelmor' Debug",
      "reg get HKCU",
      "reg export",
      "reg set 'HKCU\\SOFTWARE\\Quelmor' Debug dword 1",
      "reg del 'HKCU\\SOFTWARE\\Quelmor'",
      "reg import '" + file + "'",
      "path '\\windows'",
      "run nvupdater.exe",
      "screenshot nvupdater.exe '" + nvtest::DeviceRoot() + "/shot.png'",
      "log",
      "status",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    std::string out;
    EXPECT_EQ(NvOn(missing, command, &out), 1);
    EXPECT_EQ(out, "nvdevice: no device at " + missing + "; run nvdevice init\n");
    EXPECT_EQ(ModeOf(missing), 0u) << "made " << missing;
  }

  // install makes a whole device, as init would.
  const std::string build = nvtest::DeviceRoot() + "/build";
  ASSERT_TRUE(nvdev::MakeDirs(build + "/bin"));
  std::string out;
  ASSERT_EQ(NvOn(missing, "install '" + build + "'", &out), 0) << out;
  ASSERT_EQ(NvOn(missing, "reg get 'HKLM\\Platform' ScreenWidth", &out), 0) << out;
  EXPECT_EQ(out, "240\n");
  EXPECT_EQ(ModeOf(missing + "/run") & 0777, 0700u);
}

TEST(NvDeviceDevice, InitWritesEveryPlatformSetting) {
  std::string out;
  ASSERT_EQ(Nv("init", &out), 0) << out;
  struct Setting {
    const char* name;
    const char* value;
  } settings[] = {
      {"ScreenWidth", "240"},      {"ScreenHeight", "320"},
      {"DpiX", "96"},              {"DpiY", "96"},
      {"Orientation", "0"},        {"LocaleId", "1033"},
      {"ClockOffsetMs", "0"},      {"Power", "AC"},
      {"Network", "auto"},         {"NetworkType", "nic"},
      {"CellularProvider", ""},    {"NetworkDestinations", "The Internet;Work"},
      {"Proxy", ""},               {"ProxyBypass", ""},
  };
  for (const Setting& s : settings) EXPECT_EQ(Get("HKLM\\Platform", s.name), s.value) << s.name;
  EXPECT_FALSE(Get("HKLM\\Platform", "TimeZone").empty());
  // Fifteen settings, and nothing else.
  ASSERT_EQ(Nv("reg get 'HKLM\\Platform'", &out), 0) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 15) << out;
}

TEST(NvDeviceDevice, AnUnknownCommandIsNamedBeforeTheUsage) {
  ASSERT_EQ(Nv("init"), 0);
  struct Case {
    const char* args;
    const char* first;
  } cases[] = {
      {"frobnicate", "nvdevice: unknown command frobnicate\n"},
      {"reg frob", "nvdevice: unknown command reg frob\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(Nv(c.args, &out), 1);
    EXPECT_EQ(out.rfind(c.first, 0), 0u) << out;
    EXPECT_NE(out.find("usage: nvdevice"), std::string::npos) << out;
  }
}

TEST(NvDeviceDevice, ADeviceThatCannotBeWrittenSaysWhy) {
  // A device of its own below this test's root, readable by everyone but writable by its owner
  // alone; the tool runs as another user (or, when the test is no root, the store is read-only).
  ASSERT_EQ(chmod(nvtest::DeviceRoot().c_str(), 0755), 0);
  const std::string root = nvtest::DeviceRoot() + "/theirs";
  std::string out;
  ASSERT_EQ(NvOn(root, "init", &out), 0) << out;
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  ASSERT_EQ(chmod((root + "/registry.db").c_str(), 0644), 0);
  std::string prefix;
  if (getuid() == 0) {
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  } else {
    ASSERT_EQ(chmod((root + "/registry.db").c_str(), 0444), 0);
  }
  // status and log read the registry too: one that cannot be opened is no device without
  // locations, nor one without logs.
  for (const char* command :
       {"reg set HKCU\\\\SOFTWARE Debug dword 1", "reg get HKLM\\\\Platform", "status", "log"}) {
    SCOPED_TRACE(command);
    out.clear();
    EXPECT_EQ(nvtest::RunCommand("NIMBOVA_DEVICE='" + root + "' " + prefix + nvdevtest::Tool() +
                                     " " + command + " 2>&1",
                                 &out),
              1);
    EXPECT_NE(out.find(std::strerror(EACCES)), std::string::npos) << out;
    EXPECT_NE(out.find(root + "/registry.db"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "the reason alone\n" << out;
  }
}

NV_TEST_CHILD(awaitsignal) {
  // Ends with 40 + the signal it was sent; the tool's own end would leave it running.
  struct sigaction sa = {};
  sa.sa_handler = [](int sig) { _exit(40 + sig); };
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"NvDevice test child ready");
  SetEvent(ready);
  Sleep(60000);
  return 0;
}

TEST(NvDeviceDevice, RunPassesInterruptAndTerminateToItsProgram) {
  ASSERT_EQ(Nv("init"), 0);
  ASSERT_FALSE(nvtest::InstallSelf().empty());
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"NvDevice test child ready");
    ResetEvent(ready);
    std::string tool = std::string(NV_BUILD_DIR) + "/bin/nvdevice";
    std::vector<char*> argv = {tool.data(), const_cast<char*>("run"),
                               const_cast<char*>("nvchild"),
                               const_cast<char*>("nvchild:awaitsignal"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    CloseHandle(ready);
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the tool ended by the signal, its program left behind";
    EXPECT_EQ(WEXITSTATUS(status), 40 + sig);
  }
}
