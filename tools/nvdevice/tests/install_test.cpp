// nvdevice install with a build folder that no build of the suite would make: every name is
// checked before the first copy, and what the device cannot take is named, never half installed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/device/device.h"
#include "platform/testing/testing.h"
#include "tools/nvdevice/tests/nvdevice_testing.h"

using nvdevtest::ModeOf;
using nvdevtest::Nv;

TEST(NvDeviceInstall, RefusesWhatTheDeviceCannotTakeBeforeCopyingAnything) {
  ASSERT_EQ(Nv("init"), 0);
  const std::string build = nvtest::DeviceRoot() + "/build";
  const std::string data = build + "/data";
  const std::string installed = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova";
  ASSERT_TRUE(nvdev::MakeDirs(build + "/bin"));
  ASSERT_TRUE(nvdev::MakeDirs(data + "/templates"));
  std::ofstream(build + "/bin/nvupdater.exe") << "program";
  std::ofstream(data + "/good.txt") << "good";
  struct Hostile {
    const char* name;
    const char* shown;  // in the report
    const char* why;
  } hostile[] = {
      {"loop", "data/loop: ", "a link"},
      {"A.txt", "A.txt", "differs only in case"},
      {"templates\\evil.cwf", "data/templates\\evil.cwf: ", "a backslash"},
      {"what?.txt", "data/what?.txt: ", "cannot hold"},
      {"bell\a.txt", "data/bell\\x07.txt: ", "control character"},
  };
  ASSERT_EQ(symlink(data.c_str(), (data + "/loop").c_str()), 0);
  std::ofstream(data + "/a.txt") << "lower";
  for (const Hostile& h : hostile) {
    if (std::string(h.name) != "loop") std::ofstream(data + "/" + h.name) << h.name;
  }
  std::string out;
  EXPECT_EQ(Nv("install '" + build + "'", &out), 1);
  for (const Hostile& h : hostile) {
    EXPECT_NE(out.find(h.shown), std::string::npos) << h.shown << "\n" << out;
    EXPECT_NE(out.find(h.why), std::string::npos) << h.why << "\n" << out;
  }
  EXPECT_NE(out.find("nothing installed"), std::string::npos) << out;
  EXPECT_EQ(out.find('\a'), std::string::npos) << out;
  EXPECT_EQ(ModeOf(installed + "/good.txt"), 0u);
  EXPECT_EQ(ModeOf(installed + "/nvupdater.exe"), 0u);
  EXPECT_EQ(ModeOf(installed + "/templates/evil.cwf"), 0u);

  // Without them the same folder installs whole.
  std::filesystem::remove(data + "/loop");
  for (const Hostile& h : hostile) std::filesystem::remove(data + "/" + h.name);
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/good.txt"), "good");
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/a.txt"), "lower");
  EXPECT_NE(out.find("installed 3 files"), std::string::npos) << out;
}

// A template the user changed on the device is kept over an install, the new one put beside it
// as NAME.new; an unchanged one (as last installed) is replaced. Three installs in a row show
// the record of what was installed: the kept file stays kept while it differs from it.
TEST(NvDeviceInstall, KeepsATemplateTheUserChanged) {
  ASSERT_EQ(Nv("init"), 0);
  const std::string build = nvtest::DeviceRoot() + "/build";
  const std::string shipped = build + "/data/templates";
  const std::string installed = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/templates";
  ASSERT_TRUE(nvdev::MakeDirs(build + "/bin"));
  ASSERT_TRUE(nvdev::MakeDirs(shipped));
  std::ofstream(shipped + "/Edited.cwf") << "first";
  std::ofstream(shipped + "/Plain.cwf") << "first";
  std::string out;
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  EXPECT_EQ(out.find("kept"), std::string::npos) << out;

  std::ofstream(installed + "/Edited.cwf") << "mine";
  std::ofstream(shipped + "/Edited.cwf") << "second";
  std::ofstream(shipped + "/Plain.cwf") << "second";
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  EXPECT_NE(out.find("kept \\program files\\quelmor\\nimbova\\templates\\Edited.cwf"), std::string::npos) << out;
  EXPECT_NE(out.find("Edited.cwf.new"), std::string::npos) << out;
  EXPECT_EQ(out.find("Plain.cwf"), std::string::npos) << out;
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/Edited.cwf"), "mine");
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/Edited.cwf.new"), "second");
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/Plain.cwf"), "second");
  EXPECT_EQ(ModeOf(installed + "/Plain.cwf.new"), 0u);

  // Still the user's on the next install; once the user takes the new one, installs replace it.
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/Edited.cwf"), "mine");
  std::filesystem::rename(installed + "/Edited.cwf.new", installed + "/Edited.cwf");
  std::ofstream(shipped + "/Edited.cwf") << "third";
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  EXPECT_EQ(out.find("kept"), std::string::npos) << out;
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/Edited.cwf"), "third");
}

// Removal keeps a template the user changed and says so, and takes the rest: the unchanged
// templates and the new ones put beside changed ones. A later install keeps the user's copy.
TEST(NvDeviceInstall, RemovalKeepsATemplateTheUserChanged) {
  ASSERT_EQ(Nv("init"), 0);
  const std::string build = nvtest::DeviceRoot() + "/build";
  const std::string shipped = build + "/data/templates";
  const std::string installed = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/templates";
  ASSERT_TRUE(nvdev::MakeDirs(build + "/bin"));
  ASSERT_TRUE(nvdev::MakeDirs(shipped));
  std::ofstream(build + "/bin/nvupdater.exe") << "program";
  std::ofstream(shipped + "/Edited.cwf") << "first";
  std::ofstream(shipped + "/Plain.cwf") << "first";
  std::string out;
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  std::ofstream(installed + "/Edited.cwf") << "mine";
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  ASSERT_EQ(nvdevtest::ReadFile(installed + "/Edited.cwf.new"), "first");

  ASSERT_EQ(Nv("uninstall", &out), 0) << out;
  EXPECT_NE(out.find("kept \\program files\\quelmor\\nimbova\\templates\\Edited.cwf, which was changed"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Plain.cwf"), std::string::npos) << out;
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/Edited.cwf"), "mine");
  EXPECT_EQ(ModeOf(installed + "/Edited.cwf.new"), 0u);
  EXPECT_EQ(ModeOf(installed + "/Plain.cwf"), 0u);
  EXPECT_EQ(ModeOf(nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/nvupdater.exe"), 0u);

  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  EXPECT_NE(out.find("kept \\program files\\quelmor\\nimbova\\templates\\Edited.cwf"), std::string::npos) << out;
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/Edited.cwf"), "mine");
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/Plain.cwf"), "first");
}

// The icon sets the build lists are registered with their folders, sizes and types; a list line
// that does not read refuses the whole install, and the list itself is never installed.
TEST(NvDeviceInstall, RegistersTheBuiltIconSets) {
  ASSERT_EQ(Nv("init"), 0);
  const std::string build = nvtest::DeviceRoot() + "/build";
  const std::string bmp = build + "/data/bmp";
  ASSERT_TRUE(nvdev::MakeDirs(build + "/bin"));
  ASSERT_TRUE(nvdev::MakeDirs(bmp + "/icons16"));
  std::ofstream(bmp + "/icons16/1.PNG") << "png";
  std::ofstream(bmp + "/.iconsets") << "Tiny\ticons16\t16\t3\nBad\t..\\up\t16\t3\n";
  std::string out;
  EXPECT_EQ(Nv("install '" + build + "'", &out), 1);
  EXPECT_NE(out.find(".iconsets:2"), std::string::npos) << out;
  EXPECT_NE(Nv("reg get 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Icons' Tiny", &out), 0);

  std::ofstream(bmp + "/.iconsets", std::ios::trunc) << "Tiny\ticons16\t16\t3\nVGA Large\ticons128\t128\t3\n";
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  ASSERT_EQ(Nv("reg get 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Icons' 'VGA Large'", &out), 0);
  EXPECT_EQ(out, "\\program files\\quelmor\\nimbova\\bmp\\icons128\n");
  ASSERT_EQ(Nv("reg get 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Icons\\Sizes' Tiny", &out), 0);
  EXPECT_EQ(out, "16\n");
  ASSERT_EQ(Nv("reg get 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Icons\\TGA' Tiny", &out), 0);
  EXPECT_EQ(out, "3\n");
  const std::string installed = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/bmp";
  EXPECT_EQ(nvdevtest::ReadFile(installed + "/icons16/1.PNG"), "png");
  EXPECT_EQ(ModeOf(installed + "/.iconsets"), 0u);
}

// A build with the home-screen item puts it on the home screen's list; a second install keeps
// the user's switch.
TEST(NvDeviceInstall, RegistersTheHomeScreenItem) {
  ASSERT_EQ(Nv("init"), 0);
  const std::string build = nvtest::DeviceRoot() + "/build";
  ASSERT_TRUE(nvdev::MakeDirs(build + "/bin"));
  std::string out;
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  EXPECT_NE(Nv("reg get 'HKLM\\Software\\Microsoft\\Today\\Items\\Nimbova' DLL", &out), 0) << "no item built";

  ASSERT_TRUE(nvdev::MakeDirs(build + "/lib"));
  std::ofstream(build + "/lib/nimbova.dll") << "library";
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  ASSERT_EQ(Nv("reg get 'HKLM\\Software\\Microsoft\\Today\\Items\\Nimbova' DLL", &out), 0);
  EXPECT_EQ(out, "\\windows\\nimbova.dll\n");
  ASSERT_EQ(Nv("reg get 'HKLM\\Software\\Microsoft\\Today\\Items\\Nimbova' Enabled", &out), 0);
  EXPECT_EQ(out, "1\n");
  ASSERT_EQ(Nv("reg set 'HKLM\\Software\\Microsoft\\Today\\Items\\Nimbova' Enabled dword 0", &out), 0) << out;
  ASSERT_EQ(Nv("install '" + build + "'", &out), 0) << out;
  ASSERT_EQ(Nv("reg get 'HKLM\\Software\\Microsoft\\Today\\Items\\Nimbova' Enabled", &out), 0);
  EXPECT_EQ(out, "0\n");
}
