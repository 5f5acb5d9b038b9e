// The download engine keeps its HTTP connections between pages: pages from one server share one
// connection, each server keeps its own, and a connection that ended (closed by the server, shut
// by a caller that wants none kept, or cut by an abort) is never the one the next page fails on.
// The test server counts the connections it accepted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/signalling/StopFlag.h"
#include "core/text/TextHelpers.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/download/DownloadHandler.h"
#include "fetch/tests/support/download_testutil.h"

using dltest::Fetch;
using dltest::Request;
using dltest::Result;

namespace {

class KeptConnections : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bAbortDownload.Clear();
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_));
  }
  std::string U(const std::string& path) { return dltest::Url(port_, path); }

  // How many connections the server at port accepted (asked over the kept one, if any).
  static int Connections(int port) {
    Result r = Fetch(dltest::Url(port, "/connections"));
    EXPECT_TRUE(r.ok);
    int count = 0;
    (void)ScanWholeNumber(r.body.c_str(), 0, INT_MAX, &count);
    return count;
  }

  // Each page through a handler of its own, as the updater's locations have theirs.
  static void ExpectHello(const std::string& url) {
    Result r = Fetch(url);
    EXPECT_TRUE(r.ok) << url;
    EXPECT_EQ(r.status, 200u) << url;
    EXPECT_EQ(r.body, "Hello, world") << url;
  }

  peers::Peer server_;
  int port_ = 0;
};

// GET, the newer-than test before its GET, and POST, all over the first page's connection.
TEST_F(KeptConnections, PagesFromOneServerShareOneConnection) {
  ExpectHello(U("/hello"));
  ExpectHello(U("/hello"));

  SYSTEMTIME old = {};
  old.wYear = 2000;
  old.wMonth = 1;
  old.wDay = 1;
  BYTE notNewer = 7;
  Request dated;
  dated.url = U("/lastmod");
  dated.newerThan = &old;
  dated.notNewer = &notNewer;
  Result page = Fetch(dated);
  EXPECT_TRUE(page.ok);
  EXPECT_EQ(page.body, "dated");
  EXPECT_EQ(notNewer, 0);

  Request post;
  post.url = U("/echo");
  post.post = 1;
  post.postData = u"a=1&b=2";
  Result echoed = Fetch(post);
  EXPECT_TRUE(echoed.ok);
  EXPECT_EQ(echoed.body, "a=1&b=2");

  EXPECT_EQ(Connections(port_), 1);
}

TEST_F(KeptConnections, PagesFromTwoServersEachKeepTheirOwn) {
  peers::Peer other;
  int otherPort = 0;
  ASSERT_TRUE(peers::StartHttpServer(&other, &otherPort));
  for (int round = 0; round < 3; ++round) {
    ExpectHello(U("/hello"));
    ExpectHello(dltest::Url(otherPort, "/hello"));
  }
  EXPECT_EQ(Connections(port_), 1);
  EXPECT_EQ(Connections(otherPort), 1);
}

// Whatever ended the last page's connection, the next page arrives whole over a new one.
TEST_F(KeptConnections, AnEndedConnectionIsReplacedByANewOne) {
  // The server closes after its answer without announcing it.
  Result closing = Fetch(U("/close-quietly"));
  EXPECT_TRUE(closing.ok);
  EXPECT_EQ(closing.body, "closing");
  ExpectHello(U("/hello"));
  EXPECT_EQ(Connections(port_), 2);

  // A caller that wants no connection kept has its own shut at the end.
  Request shut;
  shut.url = U("/hello");
  shut.closeSocket = 1;
  Result r = Fetch(shut);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "Hello, world");
  ExpectHello(U("/hello"));
  EXPECT_EQ(Connections(port_), 3);
}

// A page cut short in its middle by an abort leaves nothing behind that the next page of the
// same server could trip over: not its connection, not its half-read answer.
TEST_F(KeptConnections, AnAbortedPageLeavesTheNextOneWhole) {
  ExpectHello(U("/hello"));
  CStopFlag flag;
  {
    dltest::TimerWindow timer;
    timer.After(300, [&flag] { flag.Set(); });
    Request stalled;
    stalled.url = U("/stall");
    stalled.timeout = 60000;
    stalled.abortFlag = &flag;
    Result r = Fetch(stalled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 410u);
    EXPECT_FALSE(r.hasData);
  }
  ExpectHello(U("/hello"));
  Result big = Fetch(U("/big?n=51200"));
  EXPECT_TRUE(big.ok);
  EXPECT_EQ(big.length, 51200u);
  std::string pattern(51200, '\0');
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = (char)(i % 251);
  EXPECT_EQ(big.body, pattern);
}

}  // namespace
