// The hand-off to the updater's icon search: a set that is not registered, looked for with the
// search allowed, starts nvupdater with "/installiconsquietly" and the icon folder as one quoted
// argument; not while a search runs (its named event exists). A small program standing in for
// the updater writes down the command line it was started with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/icons/IconSet.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/tests/support/icon_testutil.h"
#include "platform/kernel/kernel.h"

namespace {

const char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";

std::string Recorded() { return nvtest::DeviceRoot() + "/search-command-line.txt"; }

void InstallRecorder() {
  const std::string host = imgtest::HostOf(kUpdater);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  {
    std::ofstream out(host, std::ios::trunc);
    out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << Recorded() << ".part'\nmv '" << Recorded()
        << ".part' '" << Recorded() << "'\n";
  }
  std::filesystem::permissions(host, std::filesystem::perms::owner_all);
}

// Waits for the stand-in to have written its line (it runs on its own), for at most a minute.
std::string WaitForRecord() {
  for (int i = 0; i < 600 && !std::filesystem::exists(Recorded()); ++i) Sleep(100);
  std::ifstream in(Recorded());
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

TEST(IconSearch, AMissingSetStartsTheSearchOfTheIconFolderUnlessOneRuns) {
  DataPaths().Load();
  InstallRecorder();
  {
    CNamedEventMarker running(NV_ICON_SEARCH_EVENT, true);
    CIconSet set;
    EXPECT_FALSE(set.Locate(u"Nowhere", true));
    EXPECT_FALSE(std::filesystem::exists(Recorded()));
  }
  CIconSet set;
  EXPECT_FALSE(set.Locate(u"Nowhere", true));
  EXPECT_EQ(WaitForRecord(), "/installiconsquietly \"\\program files\\quelmor\\nimbova\\bmp\"");
  // Without the search the set is not there; a registered set is found without one.
  icontest::Register(u"Here", u"\\sets\\here", 32);
  icontest::FillFolder(u"\\sets\\here", "icons32", {"1.PNG"});
  EXPECT_TRUE(set.Locate(u"Here", true));
  EXPECT_EQ(std::u16string(set.GetFolder()), u"\\sets\\here");
}
