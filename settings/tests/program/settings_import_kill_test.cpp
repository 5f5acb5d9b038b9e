// Skytune importing a settings file from its command line, killed (SIGKILL, no chance to tidy
// up) at random moments of the import, many rounds: after every kill the product key's whole
// tree must be the configuration of before the import or the one of after it, never a mix (no
// locations with the old options, some of the new locations, a location half-written).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/Signalling.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 60000;

// Every value under the key's tree: "path\name" to type and data. The program's own process
// record is left out (every start writes it).
using Tree = std::map<std::u16string, std::u16string>;

void DumpKey(HKEY parent, const std::u16string& path, const std::u16string& name, Tree* tree) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  (*tree)[path + u"\\"] = u"key";
  for (DWORD i = 0;; ++i) {
    WCHAR value[256];
    DWORD length = 256, type = 0;
    static BYTE data[65536];
    DWORD size = sizeof data;
    if (RegEnumValueW(key, i, value, &length, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    const std::u16string valueName(value, length);
    if (valueName == NV_PROCID_SKYTUNE) continue;
    std::u16string text = nvtext::FromUtf8(std::to_string(type) + ":");
    for (DWORD b = 0; b < size; ++b) text += (char16_t)data[b];
    (*tree)[path + u"\\" + valueName] = text;
  }
  for (DWORD i = 0;; ++i) {
    WCHAR sub[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, sub, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::u16string subName(sub, length);
    DumpKey(key, path + u"\\" + subName, subName, tree);
  }
  RegCloseKey(key);
}

Tree Configuration() {
  Tree tree;
  DumpKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_REGISTRY_KEY, &tree);
  return tree;
}

std::string Difference(const Tree& a, const Tree& b) {
  std::string text;
  for (const auto& [name, value] : a) {
    auto it = b.find(name);
    if (it == b.end()) text += "only in the first: " + nvtext::ToUtf8(name) + "\n";
    else if (it->second != value) text += "differs: " + nvtext::ToUtf8(name) + "\n";
  }
  for (const auto& [name, value] : b)
    if (!a.count(name)) text += "only in the second: " + nvtext::ToUtf8(name) + "\n";
  return text.substr(0, 2000);
}

// A configuration of `count` locations whose options and names differ with `variant`.
void WriteSettingsFile(LPCWSTR path, int count, int variant) {
  CSettingsFile file(path, CSettingsFile::kWrite);
  ASSERT_TRUE(file.SetDword(NV_REGISTRY_KEY, u"TemperatureUnits", (DWORD)variant));
  ASSERT_TRUE(file.SetDword(NV_REGISTRY_KEY, u"SpeedUnits", (DWORD)variant + 1));
  ASSERT_TRUE(file.SetDword(NV_REGISTRY_KEY u"\\Update", u"FailedUpdateWaitTime", (DWORD)(10 + variant)));
  ASSERT_TRUE(file.SetDword(NV_CONSOLE_SETTINGS_KEY, u"HomeCity", (DWORD)(count - 1)));
  for (int i = 0; i < count; ++i) {
    WCHAR code[16], value[16], name[64];
    swprintf(code, 16, u"SLXX%02d%02d", variant, i);
    swprintf(value, 16, u"CityCode%d", i + 1);
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, value, code));
    const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
    swprintf(name, 64, u"Place %d of set %d", i, variant);
    ASSERT_TRUE(file.SetString(key.c_str(), u"CityName", name));
    ASSERT_TRUE(file.SetString(key.c_str(), u"CityCountry", u"Testland"));
    ASSERT_TRUE(file.SetString(key.c_str(), u"Latitude", u"47.500000"));
    ASSERT_TRUE(file.SetString(key.c_str(), u"Longitude", u"-15.250000"));
    ASSERT_TRUE(file.SetString(key.c_str(), u"ICAOStations", u"2"));
    ASSERT_TRUE(file.SetString(key.c_str(), u"ICAOStation", u"LOWG|Graz|47.0|-15.4|340"));
    ASSERT_TRUE(file.SetString(key.c_str(), u"ICAOStation1", u"LOXZ|Zeltweg|47.2|-14.7|680"));
    ASSERT_TRUE(file.SetDword(key.c_str(), u"ActiveICAOStation", 1));
    ASSERT_TRUE(file.SetString(key.c_str(), u"NumberOfMaps", u"1"));
    const std::u16string map = key + u"\\Map0";
    ASSERT_TRUE(file.SetString(map.c_str(), u"URL", u"https://maps.example/radar.png"));
    ASSERT_TRUE(file.SetDword(map.c_str(), u"Enable", 1));
  }
}

class SettingsImportKill : public ::testing::Test {
 protected:
  void SetUp() override { RunTool("install --files-only " + Quote(nvtest::BuildDir())); }

  void TearDown() override { nvtest::EndStartedProgram(m_program, kGuardMs); }

  void Start(LPCWSTR file) {
    std::u16string line = file;
    ASSERT_TRUE(CreateProcessW(kProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                               &m_program));
  }

  // Imports the file to the end; how long it took.
  std::chrono::microseconds ImportWhole(LPCWSTR file) {
    const auto began = std::chrono::steady_clock::now();
    Start(file);
    EXPECT_EQ(ExitCodeOnceEnded(m_program, kGuardMs), 0u);
    nvtest::EndStartedProgram(m_program, kGuardMs);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  }

  PROCESS_INFORMATION m_program{};
};

}  // namespace

// Its rounds are dealt to 3 tests, so that each stays short on a busy machine.
constexpr int kSettingsImportKillShards = 3;
class SettingsImportKillRounds : public SettingsImportKill, public ::testing::WithParamInterface<int> {};

TEST_P(SettingsImportKillRounds, AKilledImportLeavesTheConfigurationOfBeforeOrOfAfter) {
  // A device with a location: a program that loads the list never makes the default locations,
  // whose question would start a network lookup.
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"SLXX0001"));
  // The configuration before: three locations, as the program itself stores a file of them.
  ASSERT_NO_FATAL_FAILURE(WriteSettingsFile(u"\\before.nvs", 3, 1));
  ASSERT_NO_FATAL_FAILURE(WriteSettingsFile(u"\\after.nvs", 30, 2));
  (void)ImportWhole(u"\\before.nvs");
  const Tree before = Configuration();
  ASSERT_TRUE(before.count(NV_REGISTRY_KEY u"\\SLXX0102\\Map0\\")) << Difference(before, {});
  const std::chrono::microseconds whole = ImportWhole(u"\\after.nvs");
  const Tree after = Configuration();
  ASSERT_NE(before, after);
  ASSERT_TRUE(after.count(NV_REGISTRY_KEY u"\\SLXX0229\\Map0\\")) << Difference(after, {});
  (void)ImportWhole(u"\\before.nvs");
  ASSERT_EQ(Configuration(), before) << "an import to the end gives the same configuration again:\n"
                                     << Difference(Configuration(), before);

  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int killedBefore = 0, killedAfter = 0;
  constexpr int kRounds = 30;
  for (int round = GetParam(); round < kRounds; round += kSettingsImportKillShards) {
    // A moment anywhere in a whole import's time, start-up included, but mostly in its second
    // half, where the program reads the file and stores it.
    const uint64_t span = (uint64_t)whole.count();
    const uint64_t from = round % 4 == 0 ? 0 : span / 2;
    const auto moment = std::chrono::microseconds(from + random() % (span - from));
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(moment.count()) + " us");
    ASSERT_NO_FATAL_FAILURE(Start(u"\\after.nvs"));
    std::this_thread::sleep_for(moment);
    TerminateProcess(m_program.hProcess, 9);
    ASSERT_EQ(WaitForSingleObject(m_program.hProcess, kGuardMs), WAIT_OBJECT_0);
    nvtest::EndStartedProgram(m_program, kGuardMs);
    const Tree now = Configuration();
    if (now == after) {
      ++killedAfter;
      (void)ImportWhole(u"\\before.nvs");
      ASSERT_EQ(Configuration(), before);
      continue;
    }
    ASSERT_EQ(now, before) << "neither the configuration before nor after:\n" << Difference(now, before);
    ++killedBefore;
  }
  RecordProperty("killed before the import's change", killedBefore);
  RecordProperty("killed after it", killedAfter);
  // A last import to the end still gives the file's configuration.
  (void)ImportWhole(u"\\after.nvs");
  EXPECT_EQ(Configuration(), after) << Difference(Configuration(), after);
}

INSTANTIATE_TEST_SUITE_P(Shards, SettingsImportKillRounds, ::testing::Range(0, kSettingsImportKillShards));
