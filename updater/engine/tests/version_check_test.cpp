// The version check against a version page on a loopback server (what it reads from the page,
// when it fetches, the questions and what it opens: only https addresses of the maker) and the
// connection test's report over a working direct connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/tests/support/environment_testutil.h"
#include "core/time/Calendar.h"
#include "core/time/RegistryTimeStamp.h"
#include "core/update/ConnectionState.h"
#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "fetch/download/ConnectionManager.h"
#include "updater/engine/download/ConnectionTest.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/VersionCheck.h"
#include "fetch/tests/support/download_testutil.h"
#include "nvtexts/TextNames.h"

namespace {

std::string RunFile(const char* name) {
  std::ifstream in(nvdev::RunDir() + "/" + name);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Answers stand one to a line, in the order the boxes come. The file is truncated, so answers left
// from an earlier round cannot reach a later box.
void ScriptAnswers(const std::string& answers) {
  std::filesystem::create_directories(nvdev::RunDir());
  std::ofstream(nvdev::RunDir() + "/msgbox-script", std::ios::trunc) << answers;
}

// One entry for each line of msgbox.log, oldest first, so the size is the number of boxes since
// the log was last removed.
std::vector<std::string> Boxes() {
  std::vector<std::string> lines;
  std::istringstream in(RunFile("msgbox.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text to look for in a box, taken from the language library by its id so that the tests hold
// no copy of the wording. The fixture installs the English library before any test asks for one.
std::string English(UINT id) { return nvtext::ToUtf8(LoadLanguageString(id, u"").GetText()); }

TEST(VersionPage, WhatIsReadFromIt) {
  struct Case {
    const char16_t* page;
    bool reads;
    int version;
    const char16_t* forum;
    const char16_t* package;
  };
  // The expected version is packed as major * 10000 + minor * 100 + build, so 2.3.2 is 2 * 10000 +
  // 3 * 100 + 2 = 20302. In the last case 4294967299 is 2^32 + 3, which cut to 32 bits would be 3
  // and pass for 2.3.2.
  const Case cases[] = {
      {u"2.3.2\nFORUM= https://www.quelmor.com/forum "
       u"\nWM5CAB=x\nWM5SPCAB=y\nWM2003CAB=\thttps://www.quelmor.com/nv.cab\r\n",
       true, 20302, u"https://www.quelmor.com/forum", u"https://www.quelmor.com/nv.cab"},
      // Keys out of order or at the very end of the page give empty texts, never a crash.
      {u"2.3.2 WM5CAB=FORUM=", true, 20302, u"", u""},
      {u"2.3.2 WM2003CAB=", true, 20302, u"", u""},
      {u"2.3.1", true, 20301, u"", u""},
      {u"<html>2.3.2</html>", false, 0, u"", u""},
      // A part beyond an int is no version, not 2.3.2 wrapped.
      {u"2.4294967299.2", false, 0, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.page));
    int major = 0, minor = 0, build = 0;
    SharedString forum, package;
    EXPECT_EQ(ReadVersionPage(c.page, &major, &minor, &build, &forum, &package), c.reads);
    // For a page that does not read, only the false result is checked; what the outputs then hold
    // is left open.
    if (!c.reads) continue;
    EXPECT_EQ(major * 10000 + minor * 100 + build, c.version);
    EXPECT_EQ(std::u16string(forum.GetText()), c.forum);
    EXPECT_EQ(std::u16string(package.GetText()), c.package);
  }
}

TEST(VersionPage, OnlyHttpsAddressesOfTheMakerAreOpened) {
  // The host of this setting decides which addresses count as the maker's. Its scheme and port do
  // not carry over: the page is http on 8080, yet https without a port or with 443 is accepted and
  // http on the same host is refused.
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"VersionCheckPage",
                              u"http://127.0.0.1:8080/products/nimbova/currentversion.html"));
  struct Case {
    const char16_t* address;
    bool opens;
  };
  const Case cases[] = {
      {u"https://127.0.0.1/nv.cab", true},         {u"HTTPS://127.0.0.1:443/forum", true},
      {u"http://127.0.0.1/nv.cab", false},         {u"https://evil.example/nv.cab", false},
      {u"https://127.0.0.1@evil.example/", false}, {u"file:///windows/x.exe", false},
      {u"\\windows\\nvcmstub.exe", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsMakerAddress(c.address), c.opens) << nvtext::ToUtf8(c.address);
}

// Gives each test its own served version page and a VersionCheckPage setting that points to it.
// Tests that need another page overwrite that setting after SetUp.
class VersionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    envtest::InstallEnglishLibrary();
    DataPaths().Load();
    const std::string root = peers::TempDir() + "/site";
    std::filesystem::create_directories(root + "/products/nimbova");
    // This path below the root must match the path in the URL built further down, or the server
    // would not find what Serve writes.
    page_ = root + "/products/nimbova/currentversion.html";
    // The server fills in port_, so the URL can only be put together after it has started.
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_, root));
    const std::u16string url = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(port_) +
                                                "/products/nimbova/currentversion.html");
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"VersionCheckPage",
                                        url.c_str()));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxySelected", 1));
    dltest::SetPlatformText(u"Network", u"connected");
    DownloadOptions().LoadDownloadOptions();
  }
  // The temporary stream closes at the end of the statement, so the whole page is on disk before a
  // check asks for it.
  void Serve(const std::string& text) { std::ofstream(page_, std::ios::trunc) << text; }
  std::string Newer() const {
    return "2.3.2\nFORUM=https://127.0.0.1/forum\nWM5CAB=a\nWM5SPCAB=b\nWM2003CAB=https://"
           "127.0.0.1/nv.cab\r\n";
  }
  peers::Peer server_;
  int port_ = 0;
  std::string page_;
};

TEST_F(VersionCheck, AnAutomaticCheckWithinAWeekFetchesNothing) {
  Serve("2.3.2\n");
  SYSTEMTIME stamp;
  GetSystemTime(&stamp);
  // Three days back is inside the week. It also always changes the day of the month, as no month
  // is that short, so comparing wDay alone shows whether a new stamp was written.
  AddToSystemTime(&stamp, 0, 0, -3, 0, 0, 0);
  ASSERT_TRUE(
      RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"NVUpdateVersionCheckTimestamp", stamp));
  int major = 0, minor = 0, build = 0;
  EXPECT_FALSE(CheckWebsiteForUpdates(true, &major, &minor, &build, nullptr, nullptr, Deadline::In(60000)));
  SYSTEMTIME after = {};
  ASSERT_TRUE(
      RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"NVUpdateVersionCheckTimestamp", &after));
  EXPECT_EQ(after.wDay, stamp.wDay);  // not fetched, so not stamped again
  // A manual check always fetches, and stamps the fetch.
  EXPECT_TRUE(CheckWebsiteForUpdates(false, &major, &minor, &build, nullptr, nullptr, Deadline::In(60000)));
  ASSERT_TRUE(
      RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"NVUpdateVersionCheckTimestamp", &after));
  EXPECT_NE(after.wDay, stamp.wDay);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(VersionCheck, TheOwnVersionIsReportedOnlyToAManualCheck) {
  Serve("2.3.1\n");
  // The automatic check goes first because it must leave the log empty; the single box counted
  // afterwards then belongs to the manual check.
  ShowVersionCheckResult(true, Deadline::In(60000));
  EXPECT_TRUE(Boxes().empty());
  ShowVersionCheckResult(false, Deadline::In(60000));
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(English(30335)), std::string::npos) << boxes[0];
}

TEST_F(VersionCheck, ANewerVersionOffersThePackageThenTheForum) {
  Serve(Newer());
  // No to the package leads on to the question about the forum, and Yes to that one opens the
  // forum's address.
  ScriptAnswers("IDNO\nIDYES\n");
  ShowVersionCheckResult(false, Deadline::In(60000));
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find(English(30333)), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find(English(30334)), std::string::npos) << boxes[1];
  EXPECT_EQ(boxes[1].find(English(30336)), std::string::npos) << boxes[1];
  EXPECT_NE(RunFile("shell.log").find("https://127.0.0.1/forum"), std::string::npos);

  // An automatic check (a week after the last) asks about the package only.
  std::filesystem::remove(nvdev::RunDir() + "/msgbox.log");
  // The manual check above has just stamped its fetch. With that stamp in place the automatic
  // check would fetch nothing and show no box, so clearing it stands in for the week gone by.
  ASSERT_TRUE(RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"NVUpdateVersionCheckTimestamp"));
  ScriptAnswers("IDNO\n");
  ShowVersionCheckResult(true, Deadline::In(60000));
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(VersionCheck, AnAddressOffTheMakersHostIsNotOpened) {
  Serve("2.3.2\nFORUM=x WM5CAB=a WM2003CAB=https://evil.example/nv.cab\r\n");
  // Even with Yes waiting as the answer, the address on the other host must not reach shell.log.
  ScriptAnswers("IDYES\n");
  ShowVersionCheckResult(false, Deadline::In(60000));
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(RunFile("shell.log"), "");
}

TEST_F(VersionCheck, APageThatCannotBeFetchedIsReportedToAManualCheck) {
  // The same running server is asked for a page that answers 404, so the fetch fails although the
  // connection works.
  ASSERT_TRUE(RegWriteStringCreateKey(
      HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"VersionCheckPage",
      nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(port_) + "/status/404").c_str()));
  ShowVersionCheckResult(true, Deadline::In(60000));
  EXPECT_TRUE(Boxes().empty());
  ShowVersionCheckResult(false, Deadline::In(60000));
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(English(30135)), std::string::npos) << boxes[0];
}

// A setting that names the server instead of its version page fetches the server's home page:
// that names no version, so a manual check says so (not that the connection failed), and
// neither check stamps the time, which would put the next automatic check off for a week.
TEST_F(VersionCheck, APageThatNamesNoVersionIsToldAndNotStamped) {
  std::ofstream(peers::TempDir() + "/site/index.html") << "<html><body>Welcome</body></html>";
  ASSERT_TRUE(RegWriteStringCreateKey(
      HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"VersionCheckPage",
      nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(port_)).c_str()));
  SYSTEMTIME stamp = {};
  ShowVersionCheckResult(true, Deadline::In(60000));
  EXPECT_TRUE(Boxes().empty());
  // The read fails because no stamp exists. It is checked after the automatic check and again
  // after the manual one, since either could have written it.
  EXPECT_FALSE(
      RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"NVUpdateVersionCheckTimestamp", &stamp));
  ShowVersionCheckResult(false, Deadline::In(60000));
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(English(kTextVersionPageNamesNoVersion)), std::string::npos) << boxes[0];
  EXPECT_FALSE(
      RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"NVUpdateVersionCheckTimestamp", &stamp));
}

// "Check for updates" as the console's Online menu starts it: the updater, run by hand, reads a
// page that names no version and says just that; a page that does not come says the version
// information could not be downloaded.
TEST_F(VersionCheck, TheCommandSaysThePageNamedNoVersionRatherThanBlameTheConnection) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe",
                                        u"\\program files\\quelmor\\nimbova\\nvupdater.exe"));
  const std::u16string one = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(port_) + "/one");
  // Every connection check page is pointed at the loopback server, so the updater's own look at
  // the connection does not depend on the outside network.
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                        GetConnectionCheckPageValueName(i), one.c_str()));
  const std::string run = "'" + std::string(NV_BUILD_DIR) + "/bin/nvdevice' run nvupdater.exe ";
  Serve("<html><body>Welcome</body></html>");
  // The updater runs as a process of its own and ends with 0 here and also below, where the page
  // is missing, so only the box tells the two outcomes apart.
  ASSERT_EQ(nvtest::RunCommand(run + "/checkversions"), 0);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(English(kTextVersionPageNamesNoVersion)), std::string::npos) << boxes[0];

  // Only the version page goes away; the server keeps running and the connection check pages stay
  // as set, so the failure is that of the page alone.
  std::filesystem::remove(page_);
  std::filesystem::remove(nvdev::RunDir() + "/msgbox.log");
  ASSERT_EQ(nvtest::RunCommand(run + "/checkversions"), 0);
  boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(English(kTextVersionCheckFailed)), std::string::npos) << boxes[0];
}

TEST_F(VersionCheck, TheConnectionTestOverAWorkingDirectConnection) {
  const std::u16string one = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(port_) + "/one");
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                        GetConnectionCheckPageValueName(i), one.c_str()));
  // The update options are tied to the connection state before they are loaded, and the download
  // options are loaded again after the check pages have been set.
  ConnectUpdateOptionsToConnectionState();
  NVUpdateOptions().Load(nullptr);
  DownloadOptions().LoadDownloadOptions();
  // One answer is enough for two boxes: it accepts the question at the start, and the second box
  // is the report, which must hold both texts looked for below.
  ScriptAnswers("IDYES\n");
  DoTestCommsConnection(nullptr);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find(English(46609)), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find(English(46601)), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[1].find(English(46602)), std::string::npos) << boxes[1];

  // Declined at the start, nothing is tested.
  std::filesystem::remove(nvdev::RunDir() + "/msgbox.log");
  ScriptAnswers("IDNO\n");
  DoTestCommsConnection(nullptr);
  // The one box is the question itself; a report would have made it two.
  EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
