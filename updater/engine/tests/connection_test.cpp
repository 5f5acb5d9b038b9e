// The connection manager and the connection set-up, under the device's network settings
// (HKEY_LOCAL_MACHINE "Platform") and with the check pages served on loopback by the platform's
// test HTTP server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/text/TextHelpers.h"
#include "core/update/ConnectionState.h"
#include "platform/connmgr/connmgr.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/download/DownloadHandler.h"
#include "core/records/DownloadOptions.h"
#include "updater/engine/run/DownloadRun.h"
#include "updater/engine/shell/UpdaterShell.h"
#include "fetch/tests/support/download_testutil.h"

namespace {

// A set-up's share of a run that has time enough for every probe of these tests.
Deadline ProbeTime() { return Deadline::In(120000); }

// A failed write marks the test as failed, but ASSERT_TRUE leaves only this helper: the calling
// test runs on.
void SetUserDword(LPCWSTR key, LPCWSTR name, DWORD value) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key, name, value));
}

// Gives a test a loopback HTTP server for the check pages and a port that refuses connections. A
// test writes its settings, calls LoadOptions to bring them into the process-wide
// g_ConnectionManager and the options, and then makes the call under test. The server's request
// count shows how many probes really went out.
class ConnectionSetUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peers::StartHttpServer(&m_server, &m_port));
    m_deadPort = peers::RefusingLoopbackPort();
    // Has to come before the options are loaded: over this link, loading them passes the
    // connection manager flag of UpdateType on to g_ConnectionManager.
    ConnectUpdateOptionsToConnectionState();
    // As the shell does at start: automatic updates ask the download run whether anything is due.
    g_ConnectionManager.SetAutomaticWorkCheck(IsThereAnythingToDownloadForAutomaticUpdate);
    // Proxy tries go through the entries one by one; only the tests about them want that.
    SetUserDword(NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0);
    dltest::SetPlatformText(u"Network", u"connected");
    // The first two pages answer as a working connection does, the last two with a login page such
    // as a hotspot shows.
    SetCheckPages(Page("/one"), Page("/one"), Page("/login"), Page("/login"));
  }

  std::u16string Page(const std::string& path) const {
    return nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(m_port) + path);
  }
  // Nothing accepts a connection on this port, so a probe gets no answer at all, which is a
  // different case from a page that answers with the wrong content.
  std::u16string DeadPage() const {
    return nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(m_deadPort) + "/one");
  }

  // The pages go to the check page values in index order. The array has four entries, so
  // NV_CHECK_PAGE_COUNT must not be larger. Tests also call this after LoadOptions and expect the
  // next check to use the new pages.
  void SetCheckPages(const std::u16string& a, const std::u16string& b, const std::u16string& c,
                     const std::u16string& d) {
    const std::u16string pages[4] = {a, b, c, d};
    for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                          GetConnectionCheckPageValueName(i), pages[i].c_str()));
  }

  // Loads the options as the dispatch does before it sets a connection up.
  void LoadOptions(DWORD updateType = NV_UPDATE_TYPE_DEFAULT) {
    // The registry value must be written before the options are loaded. The destinations are
    // listed last, so a test sets NetworkDestinations and the Connections key before it calls
    // this.
    SetUserDword(NV_REGISTRY_KEY u"\\Update", u"UpdateType", updateType);
    NVUpdateOptions().Load(nullptr);
    DownloadOptions().LoadDownloadOptions();
    g_ConnectionManager.EnumerateDestinations();
  }

  // The requests the check server has answered so far.
  int Served() const {
    // Reads the server's own count from its "/count" page with a separate handler. That request is
    // not counted itself: in the user agent test two calls give 2, with only dead pages probed in
    // between. The result is -1 when the page cannot be fetched, which matches no expected count.
    CDownloadHandler handler;
    WCHAR* data = nullptr;
    DWORD length = 0;
    DWORD status = 0;
    std::u16string url = Page("/count");
    CDownloadPageRequest request(Deadline::In(60000));
    request.url = url.c_str();
    // Goes straight to the server, whatever proxy the test has selected.
    request.accessType = kAccessTypeDirect;
    request.runInline = true;
    request.timeoutMs = 10000;
    request.data = &data;
    request.length = &length;
    request.status = &status;
    bool ok = handler.DownloadPage(request);
    int count = -1;
    if (ok && status == 200 && data) (void)ScanWholeNumber(data, 0, INT_MAX, &count);
    // The page's buffer belongs to the caller; after a failed download it may still be null, which
    // delete[] accepts.
    delete[] data;
    return count;
  }

  peers::Peer m_server;
  int m_port = 0;
  int m_deadPort = 0;
};

TEST_F(ConnectionSetUp, DestinationsTakeTheirKindFromTheNameUnlessTheSettingsSayOtherwise) {
  dltest::SetPlatformText(u"NetworkDestinations",
                          u"The Internet;my gprs link;Home ISP;Work;Office WAP");
  // The high word carries the kind and the low word the enabled flag. "Work" with 7 and 1 is
  // expected as an enabled NV_CONNECTION_PC, "The Internet" with 2 and 0 as a disabled
  // NV_CONNECTION_NIC. The three names without a setting come out as enabled cellular ones.
  SetUserDword(NV_REGISTRY_KEY u"\\Connections", u"Work", (7u << 16) | 1u);
  SetUserDword(NV_REGISTRY_KEY u"\\Connections", u"The Internet", (2u << 16) | 0u);
  LoadOptions();
  ASSERT_EQ(g_ConnectionManager.GetDestinationCount(), 5);
  struct Expected {
    LPCWSTR name;
    int type;
    BYTE enabled;
  } expected[] = {
      {u"The Internet", NV_CONNECTION_NIC, 0},    {u"my gprs link", NV_CONNECTION_CELLULAR, 1},
      {u"Home ISP", NV_CONNECTION_CELLULAR, 1},   {u"Work", NV_CONNECTION_PC, 1},
      {u"Office WAP", NV_CONNECTION_CELLULAR, 1},
  };
  for (int i = 0; i < 5; ++i) {
    const CConnectionDestination* destination = g_ConnectionManager.GetDestination(i);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(std::u16string(destination->info.szDescription), std::u16string(expected[i].name));
    EXPECT_EQ(destination->type, expected[i].type) << i;
    EXPECT_EQ(destination->enabled, expected[i].enabled) << i;
  }
  // One past the last of the five destinations gives null, so a caller can tell a wrong index from
  // an entry.
  EXPECT_EQ(g_ConnectionManager.GetDestination(5), nullptr);
  EXPECT_EQ(std::u16string(GetConnectionTypeName(NV_CONNECTION_PC)), u"PC");
  // A kind without a name gets a printable text, not null.
  EXPECT_EQ(std::u16string(GetConnectionTypeName(9)), u"Unknown");
}

TEST_F(ConnectionSetUp, ConnectsToTheFirstDestinationOfAKindAndReleasesIt) {
  dltest::SetPlatformText(u"NetworkDestinations", u"The Internet;GPRS One;GPRS Two");
  LoadOptions();
  // Without a name, any destination of the kind will do; here "The Internet" is the only network
  // card entry.
  ASSERT_TRUE(g_ConnectionManager.ConnectToNetworkOfThisType(NV_CONNECTION_NIC, nullptr, ProbeTime()));
  EXPECT_TRUE(g_ConnectionManager.IsConnectionHeld());
  EXPECT_EQ(g_ConnectionManager.GetLastStatus(), (DWORD)CONNMGR_STATUS_CONNECTED);
  // Asked for while the first connection is still held, and in lower case although the list says
  // "GPRS Two"; the call must succeed all the same.
  ASSERT_TRUE(g_ConnectionManager.ConnectToNetworkOfThisType(NV_CONNECTION_CELLULAR, u"gprs two", ProbeTime()));
  EXPECT_TRUE(g_ConnectionManager.IsConnectionHeld());
  // The list has no destination of this kind, so there is nothing to connect to.
  EXPECT_FALSE(g_ConnectionManager.ConnectToNetworkOfThisType(NV_CONNECTION_PC, nullptr, ProbeTime()));
  g_ConnectionManager.ReleaseConnection();
  EXPECT_FALSE(g_ConnectionManager.IsConnectionHeld());
  EXPECT_EQ(g_ConnectionManager.GetHeldConnection(), nullptr);

  // Nothing can be brought up while the device is not connected.
  dltest::SetPlatformText(u"Network", u"disconnected");
  // The options are not loaded again after the change, so the network state must be read when the
  // call is made.
  EXPECT_FALSE(g_ConnectionManager.ConnectToNetworkOfThisType(NV_CONNECTION_NIC, nullptr, ProbeTime()));
  EXPECT_FALSE(g_ConnectionManager.IsConnectionHeld());
  EXPECT_FALSE(g_ConnectionManager.AreAnyConnectionsConnected(ProbeTime()));
  EXPECT_EQ(g_ConnectionManager.GetHeldConnection(), nullptr);
}

TEST_F(ConnectionSetUp, AWorkingConnectionIsConfirmedByTheFirstProbeAndNothingIsDialled) {
  LoadOptions();
  EXPECT_TRUE(g_ConnectionManager.EstablishConnection(true, ProbeTime()));
  // One request shows that the first page settled it and the other three were not asked.
  EXPECT_EQ(Served(), 1);
  // The connection that was up already is held for the run but was not brought up by it.
  EXPECT_NE(g_ConnectionManager.GetHeldConnection(), nullptr);
  EXPECT_FALSE(g_ConnectionManager.IsConnectionHeld());
  // The background priority is still in place because no connection had to be requested; the next
  // test shows it change when one is.
  EXPECT_EQ(g_ConnectionManager.GetPriority(), (DWORD)CONNMGR_PRIORITY_HIPRIBKGND);
  // The flag stands only while a set-up is under way and must be down again when the call returns,
  // after a failure too.
  EXPECT_FALSE(g_ConnectionManager.m_Connecting.IsSet());
  EXPECT_FALSE(g_ConnectionManager.IsUsingCellularConnection());
}

TEST_F(ConnectionSetUp, WithoutAnyConnectionEverythingIsTriedAndNothingWorks) {
  dltest::SetPlatformText(u"Network", u"disconnected");
  // Both ways to success are closed: the device has no network and no page answers.
  SetCheckPages(DeadPage(), DeadPage(), DeadPage(), DeadPage());
  LoadOptions();
  EXPECT_FALSE(g_ConnectionManager.IsNetworkConnected());
  EXPECT_FALSE(g_ConnectionManager.EstablishConnection(true, ProbeTime()));
  // The dead pages lie on another port, so the probes made for them never reach this server.
  EXPECT_EQ(Served(), 0);
  EXPECT_FALSE(g_ConnectionManager.IsConnectionHeld());
  // A manual update asks for its connection with the interactive priority.
  EXPECT_EQ(g_ConnectionManager.GetPriority(), (DWORD)CONNMGR_PRIORITY_EXTERNALINTERACTIVE);
  EXPECT_FALSE(g_ConnectionManager.m_Connecting.IsSet());

  // Pages that answer without a connection of the device's (loopback) still count.
  SetCheckPages(Page("/one"), DeadPage(), DeadPage(), DeadPage());
  EXPECT_TRUE(g_ConnectionManager.EstablishConnection(false, ProbeTime()));
}

TEST_F(ConnectionSetUp, OnACellularConnectionAnAutomaticUpdateWithNothingDueGivesUpWithoutProbing) {
  dltest::SetPlatformText(u"NetworkType", u"cellular");
  dltest::SetPlatformText(u"CellularProvider", u"Nimbus Mobile");
  dltest::SetPlatformText(u"NetworkDestinations", u"GPRS Internet");
  LoadOptions();
  EXPECT_TRUE(g_ConnectionManager.IsCellularConnectionActive());
  EXPECT_FALSE(g_ConnectionManager.IsNICConnectionActive());
  EXPECT_TRUE(g_ConnectionManager.IsUsingCellularConnection());
  // The same answer must come through the general connection state, which in this program is the
  // manager itself.
  EXPECT_TRUE(GetConnectionState().IsUsingCellularConnection());
  WCHAR provider[64];
  ASSERT_TRUE(g_ConnectionManager.GetCurrentCellularProvider(provider, 64));
  EXPECT_EQ(std::u16string(provider), u"Nimbus Mobile");
  EXPECT_TRUE(NVUpdateOptions().IsCurrentConnectionCellular());

  // The false marks an automatic update. On a cellular connection the work check installed by
  // SetUp is asked first, and its no ends the attempt before any page is requested, which the
  // count of 0 confirms.
  EXPECT_FALSE(g_ConnectionManager.EstablishConnection(false, ProbeTime()));
  EXPECT_EQ(Served(), 0);
  // A manual update on the same connection goes ahead.
  EXPECT_TRUE(g_ConnectionManager.EstablishConnection(true, ProbeTime()));
  EXPECT_EQ(Served(), 1);

  // With a network card up as well, the connection in use is not the cellular one.
  dltest::SetPlatformText(u"NetworkType", u"nic,cellular");
  EXPECT_FALSE(g_ConnectionManager.IsUsingCellularConnection());
}

TEST_F(ConnectionSetUp, AHotspotLoginPageBlocksAndTheRemainingPagesAreSkipped) {
  SetCheckPages(Page("/login"), Page("/one"), Page("/one"), Page("/one"));
  LoadOptions();
  BYTE blocked = 0;
  BYTE proxyAuthentication = 0;
  // The login page comes first and three working pages follow. The check must fail with blocked
  // set, and the count of 1 shows that the working pages were not asked: a hotspot would answer
  // for them as well.
  EXPECT_FALSE(g_ConnectionManager.CheckExistingConnection(true, 0, nullptr, &blocked,
                                                           &proxyAuthentication, ProbeTime()));
  EXPECT_EQ(blocked, 1);
  EXPECT_EQ(proxyAuthentication, 0);
  EXPECT_EQ(Served(), 1);

  // A page that does not answer at all is no reason to stop: the next one is tried.
  SetCheckPages(DeadPage(), Page("/one"), Page("/login"), Page("/login"));
  // The variable still holds 1 from the call before, so the 0 expected afterwards proves that the
  // check writes it.
  EXPECT_TRUE(g_ConnectionManager.CheckExistingConnection(true, 0, nullptr, &blocked,
                                                          &proxyAuthentication, ProbeTime()));
  EXPECT_EQ(blocked, 0);
  // Only the first argument differs from the call above. With false the same pages lead to a
  // failure, although the second one would answer.
  EXPECT_FALSE(g_ConnectionManager.CheckExistingConnection(false, 0, nullptr, &blocked,
                                                           &proxyAuthentication, ProbeTime()));
}

TEST_F(ConnectionSetUp, ProbesTellRefusalsAndProxyAuthenticationApart) {
  LoadOptions();
  struct Case {
    std::string path;
    // The length the answer must have. With 1 the login page counts as blocked, while 0 and -1 let
    // the same page pass, so they set no demand on the length.
    int expectedLength;
    bool works;
    BYTE blocked, proxyAuthentication;
  } cases[] = {
      {"/one", 1, true, 0, 0},         {"/login", 0, true, 0, 0},
      {"/login", -1, true, 0, 0},      {"/login", 1, false, 1, 0},
      {"/status/403", 0, false, 1, 0}, {"/status/407", 0, false, 1, 1},
      {"/status/500", 0, false, 0, 0}, {"/status/404", 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    // The two outputs are compared only when the probe works or is blocked, and then they start at
    // 0. After a plain failure, such as status 500 or 404, their contents are left open, so a
    // caller must not rely on them there.
    BYTE blocked = 7;
    BYTE proxyAuthentication = 7;
    if (c.works || c.blocked) {
      blocked = 0;
      proxyAuthentication = 0;
    }
    EXPECT_EQ(g_ConnectionManager.ProbeURL(Page(c.path).c_str(), c.expectedLength, 10000, nullptr,
                                           &blocked, &proxyAuthentication, ProbeTime()),
              c.works)
        << c.path;
    if (c.works || c.blocked) {
      EXPECT_EQ(blocked, c.blocked) << c.path;
      EXPECT_EQ(proxyAuthentication, c.proxyAuthentication) << c.path;
    }
  }
}

TEST_F(ConnectionSetUp, AnotherUserAgentIsTriedOnlyAfterARefusalAndTheOneThatWorksIsStored) {
  // Starts from an index that differs from the 1 expected at the end, so that both putting it back
  // and storing a new one can be seen.
  SetUserDword(NV_REGISTRY_KEY u"\\Update\\Other", u"BrowserNameIndexNonCellular", 3);
  LoadOptions();
  ASSERT_EQ(DownloadOptions().GetBrowserNameIndex(false), 3);

  // Refused with the first agent: the second one is tried, and the index goes back unstored.
  SetCheckPages(Page("/login"), DeadPage(), DeadPage(), DeadPage());
  EXPECT_FALSE(g_ConnectionManager.TryDifferentBrowserNames(false, false, ProbeTime()));
  // The login page was asked twice, once with each agent; the dead pages behind it add nothing.
  EXPECT_EQ(Served(), 2);
  EXPECT_EQ(DownloadOptions().GetBrowserNameIndex(false), 3);

  // No answer at all: the second agent would not help.
  SetCheckPages(DeadPage(), DeadPage(), DeadPage(), DeadPage());
  EXPECT_FALSE(g_ConnectionManager.TryDifferentBrowserNames(false, true, ProbeTime()));
  // The count runs on through the whole test, so an unchanged 2 means that no request reached the
  // server in this step.
  EXPECT_EQ(Served(), 2);

  SetCheckPages(Page("/one"), DeadPage(), DeadPage(), DeadPage());
  EXPECT_TRUE(g_ConnectionManager.TryDifferentBrowserNames(false, true, ProbeTime()));
  EXPECT_EQ(DownloadOptions().GetBrowserNameIndex(false), 1);
  // Read from the registry and not from the options, to show that the choice was stored and not
  // just kept in memory.
  DWORD stored = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update\\Other",
                           u"BrowserNameIndexNonCellular", &stored));
  EXPECT_EQ(stored, 1u);
}

TEST_F(ConnectionSetUp, TheProxyEntryThatWorksStaysSelectedAndStored) {
  // The check page's own host does not answer; the test server, asked as a proxy, serves it.
  SetCheckPages(DeadPage(), DeadPage(), DeadPage(), DeadPage());
  const std::u16string deadProxy =
      nvtext::FromUtf8("127.0.0.1:" + std::to_string(peers::RefusingLoopbackPort()));
  // A request sent through this entry arrives at the test server whatever host its address names,
  // so a page on the dead port can still be answered.
  const std::u16string workingProxy = nvtext::FromUtf8("127.0.0.1:" + std::to_string(m_port));
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxy2", deadProxy.c_str()));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxy3",
                                      workingProxy.c_str()));
  // The selection starts at entry 1, for which the test sets no address. Entry 2 refuses and entry
  // 3 answers, so the set-up has to move from 1 to 3 and store the 3.
  SetUserDword(NV_REGISTRY_KEY, u"WebProxySelected", 1);
  // SetUp turned this off; without it the set-up would not go through the entries.
  SetUserDword(NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 1);
  dltest::SetPlatformText(u"Network", u"disconnected");
  LoadOptions();

  EXPECT_TRUE(g_ConnectionManager.EstablishConnection(true, ProbeTime()));
  EXPECT_EQ(DownloadOptions().m_SelectedProxy, 3);
  DWORD stored = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxySelected", &stored));
  EXPECT_EQ(stored, 3u);

  // When no entry works, the one selected before stays selected.
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxy3", deadProxy.c_str()));
  // The first half left 3 selected in the registry and in memory, so the value is written back and
  // the options are loaded again.
  SetUserDword(NV_REGISTRY_KEY, u"WebProxySelected", 1);
  LoadOptions();
  EXPECT_FALSE(g_ConnectionManager.TryDifferentProxies(false, false, ProbeTime()));
  EXPECT_EQ(DownloadOptions().m_SelectedProxy, 1);
  // The registry is checked too, since trying the entries must not leave one that failed as the
  // stored choice.
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxySelected", &stored));
  EXPECT_EQ(stored, 1u);
}

TEST_F(ConnectionSetUp, WithTheConnectionManagerDisabledOnlyTheProbesRun) {
  // The flag is added to the default update type, so the rest of the update options stay as in the
  // other tests.
  LoadOptions(NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_CONNECTION_MANAGER_DISABLED);
  EXPECT_EQ(g_ConnectionManager.m_ConnectionManagerEnabled, 0);
  EXPECT_FALSE(g_ConnectionManager.AreAnyConnectionsConnected(ProbeTime()));
  EXPECT_FALSE(g_ConnectionManager.ConnectToNetworkOfThisType(NV_CONNECTION_NIC, nullptr, ProbeTime()));
  EXPECT_TRUE(g_ConnectionManager.EstablishConnection(true, ProbeTime()));
  EXPECT_EQ(g_ConnectionManager.GetHeldConnection(), nullptr);
  // The probe does not depend on the connection manager: one page is asked and its answer is
  // enough for success.
  EXPECT_EQ(Served(), 1);

  SetCheckPages(DeadPage(), DeadPage(), DeadPage(), DeadPage());
  EXPECT_FALSE(g_ConnectionManager.EstablishConnection(true, ProbeTime()));
  EXPECT_EQ(g_ConnectionManager.GetHeldConnection(), nullptr);
  // Nothing was even asked of the connection manager, not the priority either.
  EXPECT_EQ(g_ConnectionManager.GetPriority(), (DWORD)CONNMGR_PRIORITY_HIPRIBKGND);
}

TEST_F(ConnectionSetUp, AnAbortStopsTheSetUpBeforeItBringsAnythingUp) {
  dltest::SetPlatformText(u"Network", u"disconnected");
  SetCheckPages(DeadPage(), DeadPage(), DeadPage(), DeadPage());
  LoadOptions();
  // Set before the call, so the set-up finds the abort request already waiting.
  g_bAbortDownload.Set();
  EXPECT_FALSE(g_ConnectionManager.EstablishConnection(true, ProbeTime()));
  // Without an abort, the same network and pages raise the priority to the interactive one. That
  // it is unchanged shows that no connection was requested.
  EXPECT_EQ(g_ConnectionManager.GetPriority(), (DWORD)CONNMGR_PRIORITY_HIPRIBKGND);
}

TEST(ConnectionState, OutsideTheUpdaterTheAnswersAreFixed) {
  // An object of the base class, as a program without the updater's manager would use it. It
  // reports a working network card connection, so such a program does not take itself to be
  // offline or on a cellular line.
  CConnectionState state;
  EXPECT_TRUE(state.IsNetworkConnected());
  EXPECT_TRUE(state.IsNICConnectionActive());
  EXPECT_FALSE(state.IsCellularConnectionActive());
  EXPECT_FALSE(state.IsUsingCellularConnection());
  // Filled beforehand to show that a failed call leaves the caller's buffer alone.
  WCHAR provider[64] = u"unchanged";
  EXPECT_FALSE(state.GetCurrentCellularProvider(provider, 64));
  EXPECT_EQ(std::u16string(provider), u"unchanged");
  EXPECT_EQ(state.m_ConnectionManagerEnabled, 1);
  EXPECT_FALSE(state.m_Connecting.IsSet());
  // In this program the updater's manager is the connection state.
  EXPECT_EQ(&GetConnectionState(), static_cast<CConnectionState*>(&g_ConnectionManager));
}

TEST(ConnectionState, ActiveSyncCountsAsCompletedOncePerNewTime) {
  // With no sync time stored yet, there is nothing to report.
  EXPECT_FALSE(CConnectionState::HasActiveSyncCompleted());
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, u"Software\\Microsoft\\AirSync\\Connection",
                                     u"LastActiveSyncTime", 1234));
  // Asking has an effect: the time is remembered once it has been reported. For 1234 the first
  // call gives true and the second false, and only the new time 1300 gives true again. A caller
  // must therefore keep the answer if it needs it twice.
  EXPECT_TRUE(CConnectionState::HasActiveSyncCompleted());
  EXPECT_FALSE(CConnectionState::HasActiveSyncCompleted());
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, u"Software\\Microsoft\\AirSync\\Connection",
                            u"LastActiveSyncTime", 1300));
  EXPECT_TRUE(CConnectionState::HasActiveSyncCompleted());
}

TEST(ConnectionState, TheUpdateOptionsSetTheConnectionManagerFlag) {
  // Without this link, loading the options would not reach the manager's flag.
  ConnectUpdateOptionsToConnectionState();
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update", u"UpdateType",
                             NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_CONNECTION_MANAGER_DISABLED));
  NVUpdateOptions().Load(nullptr);
  EXPECT_EQ(g_ConnectionManager.m_ConnectionManagerEnabled, 0);
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update", u"UpdateType",
                            NV_UPDATE_TYPE_DEFAULT));
  // The second load must set the flag back to 1, so the options have to pass on both states and
  // not just the disabling one.
  NVUpdateOptions().Load(nullptr);
  EXPECT_EQ(g_ConnectionManager.m_ConnectionManagerEnabled, 1);
}

}  // namespace

TEST_F(ConnectionSetUp, TheBuiltInCheckPagesAnswerWithTheirOwnLength) {
  // No check page configured: the built-in ones, reached through a test server asked as the
  // proxy, which answers the first page from its folder.
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i) {
    // SetUp stored four pages of its own; they must be gone, since a configured page takes the
    // place of the built-in one.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY, 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    RegDeleteValueW(key, GetConnectionCheckPageValueName(i));
    RegCloseKey(key);
  }
  const std::string root = peers::TempDir() + "/check-pages";
  std::filesystem::create_directories(root);
  peers::Peer proxy;
  int proxyPort = 0;
  // A second server, because this one needs a folder to answer from. It is reached as the proxy,
  // so the built-in address is served locally and the test needs no internet.
  ASSERT_TRUE(peers::StartHttpServer(&proxy, &proxyPort, root));
  const std::u16string proxyText = nvtext::FromUtf8("127.0.0.1:" + std::to_string(proxyPort));
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxy2", proxyText.c_str()));
  // Selects entry 2, the one just written; it takes effect with LoadOptions below.
  SetUserDword(NV_REGISTRY_KEY, u"WebProxySelected", 2);
  LoadOptions();

  struct Case {
    const char* answer;
    bool works;
  } cases[] = {
      {"success\n", true},
      // The one character of the maker's own check pages is not this page's answer: a hotspot
      // answering in its place is told apart, and the remaining pages are skipped.
      {"1", false},
      {"<html>Please log in</html>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The page is replaced for each case. The temporary stream closes at the end of the statement,
    // so the file is complete before the probe reads it, and binary mode keeps the line end at one
    // byte, which matters as the length is checked.
    std::ofstream(root + "/success.txt", std::ios::binary | std::ios::trunc) << c.answer;
    // A value that neither outcome produces, so the check has to write both results itself, on
    // success as well as on a block.
    BYTE blocked = 9;
    BYTE proxyAuthentication = 9;
    EXPECT_EQ(g_ConnectionManager.CheckExistingConnection(true, 0, nullptr, &blocked,
                                                          &proxyAuthentication, ProbeTime()),
              c.works);
    EXPECT_EQ(blocked, c.works ? 0 : 1);
    EXPECT_EQ(proxyAuthentication, 0);
  }
}
