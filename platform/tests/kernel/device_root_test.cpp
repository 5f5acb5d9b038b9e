// A device root that was removed stays removed, and a test program copied into a device never
// turns into a second test run: both once filled the machine's disk with device roots of
// finished tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"

namespace {

namespace fs = std::filesystem;

// Points the process at another device root for the length of a test.
class OtherDevice {
 public:
  explicit OtherDevice(const std::string& root) : saved_(nvtest::DeviceRoot()) {
    setenv("NIMBOVA_DEVICE", root.c_str(), 1);
  }
  ~OtherDevice() { setenv("NIMBOVA_DEVICE", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

TEST(DeviceRoot, ARemovedRootIsNotMadeAgainByLateRunTimeWrites) {
  const std::string root = nvtest::DeviceRoot() + "/finished";
  ASSERT_TRUE(nvdev::MakeDirs(root));
  OtherDevice other(root);
  EXPECT_TRUE(fs::is_directory(nvdev::RunDir()));
  fs::remove_all(root);

  EXPECT_FALSE(nvdev::MakeDeviceDirs(nvdev::RunDir() + "/windows", 0700));
  EXPECT_FALSE(nvdev::MakeDeviceDirs(nvdev::FsRoot()));
  EXPECT_FALSE(fs::exists(root));
}

TEST(DeviceRoot, ARootInPlaceAtProgramStartCountsAsFound) {
  const std::string root = nvtest::DeviceRoot() + "/started";
  ASSERT_TRUE(nvdev::MakeDirs(root));
  OtherDevice other(root);
  nvdev::NoteDeviceRootInUse();
  fs::remove_all(root);

  EXPECT_FALSE(nvdev::MakeDeviceDirs(nvdev::FsRoot()));
  EXPECT_FALSE(fs::exists(root));
}

TEST(DeviceRoot, ARootNeverSeenIsMadeOnFirstUse) {
  const std::string root = nvtest::DeviceRoot() + "/fresh/device";
  OtherDevice other(root);
  EXPECT_TRUE(nvdev::MakeDeviceDirs(nvdev::RunDir() + "/procs", 0700));
  EXPECT_TRUE(fs::is_directory(root + "/run/procs"));
}

TEST(DeviceRoot, ATestProgramStartedAsADeviceProgramRunsNoTests) {
  const std::u16string program = nvtest::InstallSelf(u"\\Windows\\nvupdater.exe");
  ASSERT_FALSE(program.empty());
  std::u16string commandLine = u"/automaticdownload";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), (DWORD)WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // A test run would have taken its time and ended 0 or 1.
  EXPECT_EQ(code, 126u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace
