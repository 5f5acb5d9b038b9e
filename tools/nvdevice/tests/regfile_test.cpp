// nvdevice's registry text: import checks a whole file against every rule of the registry before
// its first write, names are never cut or turned into terminal commands, and export writes
// back what import accepts, however deep the tree.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "tools/nvdevice/tests/nvdevice_testing.h"

using nvdevtest::Get;
using nvdevtest::Nv;

namespace {

const char kProduct[] = "HKCU\\SOFTWARE\\Quelmor\\Nimbova";

std::string WriteFixture(const std::string& text) {
  std::string file = nvtest::DeviceRoot() + "/fixture.reg";
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

std::string Path(const char* part, size_t levels) {
  std::string p;
  for (size_t i = 0; i < levels; ++i) p += std::string(i ? "\\" : "") + part;
  return p;
}

}  // namespace

TEST(NvDeviceRegFile, ImportRefusesTheWholeFileForANameTheRegistryRefuses) {
  ASSERT_EQ(Nv("init"), 0);
  ASSERT_EQ(Nv(std::string("reg set '") + kProduct + "' Keep dword 7"), 0);
  // Deletes the product key and writes into it before the line that cannot be written.
  const std::string head =
      "REGEDIT4\n\n[-HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova]\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Quelmor\\Nimbova]\n\"New\"=dword:1\n[HKCU\\SOFTWARE\\Q]\n";
  struct Case {
    std::string tail;
    const char* why;
  } cases[] = {
      {"[HKCU\\SOFTWARE\\" + std::string(256, 'k') + "]\n", "longer than 255"},
      {"\"" + std::string(16384, 'v') + "\"=dword:1\n", "longer than 16383"},
      {"[HKCU\\SOFTWARE\\" + Path("d", 512) + "]\n", "deeper than 512"},
      {std::string("\"Na\0me\"=dword:1\n", 15), "control character"},
      {std::string("[HKCU\\SOFTWARE\\A\0B]\n", 20), "control character"},
      {"\"Bell\x07\"=dword:1\n", "control character"},
      {"[HKCU\\SOFTWARE\\Esc\x1b[31m]\n", "control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string out;
    EXPECT_EQ(Nv("reg import '" + WriteFixture(head + c.tail) + "'", &out), 1);
    EXPECT_NE(out.find("line 7: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.why), std::string::npos) << out;
    EXPECT_EQ(Get(kProduct, "Keep"), "7");
    EXPECT_EQ(Nv(std::string("reg get '") + kProduct + "' New"), 1);
  }

  // At each limit the file is written.
  std::string out;
  const std::string atLimits = head + "\"" + std::string(16383, 'v') + "\"=dword:2\n" +
                               "[HKCU\\SOFTWARE\\" + std::string(255, 'k') + "]\n" +
                               "[HKCU\\SOFTWARE\\" + Path("d", 511) + "]\n";
  ASSERT_EQ(Nv("reg import '" + WriteFixture(atLimits) + "'", &out), 0) << out;
  EXPECT_EQ(Get(kProduct, "New"), "1");
  EXPECT_EQ(Nv(std::string("reg get '") + kProduct + "' Keep"), 1);
  EXPECT_EQ(Get("HKCU\\SOFTWARE\\Q", std::string(16383, 'v')), "2");
}

TEST(NvDeviceRegFile, ControlCharactersAreShownEscapedAndExportedSoImportGivesThemBack) {
  ASSERT_EQ(Nv("init"), 0);
  std::string out;
  ASSERT_EQ(Nv("reg import '" +
                   WriteFixture(std::string("REGEDIT4\n[HKCU\\SOFTWARE\\Quelmor\\Nimbova]\n") +
                                "\"Red\"=\"\x1b[31mred\x07\"\n" +
                                std::string("\"Nul\"=\"a\0b\"\n", 12) +
                                "\"Plain\"=\"back\\\\slash\"\n") +
                   "'",
               &out),
            0)
      << out;
  EXPECT_EQ(Get(kProduct, "Red"), "\\x1b[31mred\\x07");
  EXPECT_EQ(Get(kProduct, "Nul"), "a\\x00b");
  EXPECT_EQ(Get(kProduct, "Plain"), "back\\slash");
  ASSERT_EQ(Nv(std::string("reg get '") + kProduct + "'", &out), 0);
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;

  std::string first;
  ASSERT_EQ(Nv(std::string("reg export '") + kProduct + "'", &first), 0) << first;
  EXPECT_EQ(first.find('\x1b'), std::string::npos) << first;
  ASSERT_EQ(Nv(std::string("reg del '") + kProduct + "'"), 0);
  ASSERT_EQ(Nv("reg import '" + WriteFixture(first) + "'", &out), 0) << out;
  std::string second;
  ASSERT_EQ(Nv(std::string("reg export '") + kProduct + "'", &second), 0);
  EXPECT_EQ(second, first);

  // reg set makes no name that export could not write back.
  EXPECT_EQ(Nv(std::string("reg set '") + kProduct + "' \"$(printf 'a\\033b')\" dword 1", &out), 1);
  EXPECT_NE(out.find("control character"), std::string::npos) << out;
}

TEST(NvDeviceRegFile, ExportWalksADeepTreeAndLeavesOutWhatImportWouldRefuse) {
  ASSERT_EQ(Nv("init"), 0);
  // Made by a program of the device, far deeper than any import may make it.
  std::u16string deep = u"SOFTWARE\\Deep";
  for (int i = 0; i < 20000; ++i) deep += u"\\d";
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, deep.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(h);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Deep\\Sibling", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(h);

  std::string file = nvtest::DeviceRoot() + "/deep.reg";
  std::string out;
  EXPECT_EQ(nvtest::RunCommand(nvdevtest::Tool() + " reg export 'HKCU\\SOFTWARE\\Deep' >'" + file +
                                   "' 2>'" + file + ".err'"),
            1);
  std::string errors = nvdevtest::ReadFile(file + ".err");
  EXPECT_NE(errors.find("deeper than 512 levels; left out"), std::string::npos) << errors;
  std::string text = nvdevtest::ReadFile(file);
  const std::string deepest = "[HKEY_CURRENT_USER\\SOFTWARE\\Deep\\" + Path("d", 510) + "]\n";
  EXPECT_NE(text.find(deepest), std::string::npos);
  EXPECT_EQ(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Deep\\" + Path("d", 511) + "]"),
            std::string::npos);
  // Siblings after the deep branch are still written, and the file imports.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Deep\\Sibling]\n"), std::string::npos);
  ASSERT_EQ(Nv("reg del 'HKCU\\SOFTWARE\\Deep'"), 0);
  ASSERT_EQ(Nv("reg import '" + file + "'", &out), 0) << out;
  EXPECT_EQ(Nv("reg get 'HKCU\\SOFTWARE\\Deep\\" + Path("d", 510) + "'", &out), 0) << out;
}

// An export into a file on a full disk is told and fails: cut short, it would import as a
// smaller registry.
TEST(NvDeviceRegFile, AnExportThatCannotBeWrittenWholeFails) {
  ASSERT_EQ(Nv("init"), 0);
  const std::string err = nvtest::DeviceRoot() + "/export.err";
  EXPECT_EQ(nvtest::RunCommand(nvdevtest::Tool() + " reg export >/dev/full 2>'" + err + "'"), 1);
  const std::string errors = nvdevtest::ReadFile(err);
  EXPECT_NE(errors.find("could not be written whole: No space left on device"), std::string::npos)
      << errors;
}
