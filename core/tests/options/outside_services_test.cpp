// The outside services: every host that product code names is the built-in value of a setting
// (so that a user can change it when it stops answering), each setting is listed in the README
// with what it is for, and a setting read falls back to its built-in value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "core/options/OutsideServices.h"
#include "core/registry/Registry.h"
#include "core/tests/support/location_testutil.h"
#include "platform/text/wtext.h"

namespace {

namespace fs = std::filesystem;

std::string HostOf(const std::string& address) {
  static const std::regex host(R"(^https?://([A-Za-z0-9.%-]+))");
  std::smatch match;
  return std::regex_search(address, match, host) ? match[1].str() : std::string();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(OutsideServices, ProductCodeNamesNoHostThatIsNotASetting) {
  std::set<std::string> settingHosts;
  for (const COutsideService& service : kOutsideServices)
    settingHosts.insert(HostOf(nvtext::ToUtf8(service.builtIn)));
  // Addresses that are recognised in a user's maps (to give them a known calibration), never
  // fetched or opened by the suite.
  const std::set<std::string> recognisedOnly = {"core/locations/MapImage.cpp"};
  static const std::regex literal(R"re("(https?://[A-Za-z0-9.%-]+))re");
  const fs::path root = NV_SOURCE_DIR;
  int files = 0;
  int literals = 0;
  for (const char* library :
       {"platform", "core", "fetch", "updater", "skin", "console", "stub", "apilib"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / library)) {
      const fs::path& path = entry.path();
      const std::string relative = fs::relative(path, root).generic_string();
      const std::string ending = path.extension().string();
      if (!entry.is_regular_file() || (ending != ".h" && ending != ".cpp" && ending != ".c")) continue;
      if (relative.find("/tests/") != std::string::npos || relative.find("/fuzz/") != std::string::npos ||
          relative.find("/testing/") != std::string::npos || recognisedOnly.count(relative))
        continue;
      ++files;
      std::ifstream in(path);
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0 || line[first] == '*') continue;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), literal); it != std::sregex_iterator(); ++it) {
          const std::string host = HostOf((*it)[1].str());
          ++literals;
          if (relative == "core/options/OutsideServices.h") continue;
          EXPECT_TRUE(settingHosts.count(host)) << relative << ":" << number << " names " << host
                                                << ", which is no setting's built-in value";
        }
      }
    }
  }
  // The scan saw the product code and the built-in values themselves.
  EXPECT_GT(files, 500);
  EXPECT_GE(literals, static_cast<int>(std::size(kOutsideServices)));
}

TEST(OutsideServices, EverySettingIsListedInTheReadme) {
  const std::string readme = ReadFile(fs::path(NV_SOURCE_DIR) / "README.md");
  const size_t section = readme.find("## Outside services");
  ASSERT_NE(section, std::string::npos);
  const std::string services = readme.substr(section, readme.find("\n## ", section + 1) - section);
  for (const COutsideService& service : kOutsideServices) {
    const std::string setting = nvtext::ToUtf8(service.setting);
    EXPECT_NE(services.find("`" + setting + "`"), std::string::npos) << setting;
    // Its built-in host is named there too.
    EXPECT_NE(services.find(HostOf(nvtext::ToUtf8(service.builtIn))), std::string::npos) << setting;
  }
}

TEST(OutsideServices, ASettingNamesTheServerAndAnEmptyOneTheBuiltIn) {
  struct Case {
    const char16_t* stored;  // null: no value
    const char* read;
  } cases[] = {
      {nullptr, "http://static.die.net"},
      {u"", "http://static.die.net"},
      {u"  ", "http://static.die.net"},
      {u" http://127.0.0.1:8080// ", "http://127.0.0.1:8080"},
  };
  for (const Case& c : cases) {
    if (c.stored) loctest::PutString(NV_REGISTRY_KEY, NV_SETTING_WORLD_MAP_SERVER, c.stored);
    EXPECT_EQ(nvtext::ToUtf8(ReadOutsideServiceSetting(NV_SETTING_WORLD_MAP_SERVER, NV_DEFAULT_WORLD_MAP_SERVER)
                                 .GetText()),
              c.read);
  }
}

}  // namespace
