// The download engine over HTTP and HTTPS against our test server on loopback: pages, answer
// statuses, the newer-than test, the page limit, time-outs, aborts, TLS and what the log shows.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/signalling/Signalling.h"
#include "core/signalling/StopFlag.h"
#include "core/update/DownloadCounters.h"
#include "platform/text/wtext.h"
#include "fetch/download/DownloadHandler.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/DownloadStatistics.h"
#include "fetch/download/TemplateFetcher.h"
#include "updater/engine/shell/UpdaterShell.h"
#include "fetch/tests/support/download_testutil.h"

using dltest::Fetch;
using dltest::Request;
using dltest::Result;

namespace {

class HttpDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test before may have raised the process-wide abort flag on purpose.
    g_bAbortDownload.Clear();
    dltest::EnableDebugLog();
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_));
  }
  std::string U(const std::string& path) { return dltest::Url(port_, path); }

  peers::Peer server_;
  int port_ = 0;
};

std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = (char)(i % 251);
  return bytes;
}

// Sizes around the widening's blocks and the connection's reads: a page that ends inside a
// block, one shorter than a block, one that fits one read.
TEST_F(HttpDownload, PageArrivesWholeWithOneCharacterPerByte) {
  for (size_t size : {51200u, 51237u, 31u, 16000u}) {
    SCOPED_TRACE(size);
    Result r = Fetch(U("/big?n=" + std::to_string(size)));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200u);
    ASSERT_TRUE(r.hasData);
    EXPECT_EQ(r.length, size);
    EXPECT_TRUE(r.terminated);
    EXPECT_TRUE(r.bytesOnly);
    EXPECT_EQ(r.body, Pattern(size));
    EXPECT_GE(r.elapsed, 0);
    EXPECT_TRUE(dltest::WaitForLog("http result 200 length " + std::to_string(size)));
  }
}

// One handler serves call after call, whatever the previous call ended with.
TEST_F(HttpDownload, AnswersAndTheirStatuses) {
  struct Case {
    const char* path;
    bool ok;
    DWORD status;
    bool hasData;
    std::string body;
  };
  const Case cases[] = {
      {"/hello", true, 200, true, "Hello, world"},
      {"/status/301", true, 200, true, "Hello, world"},  // the redirect is followed
      {"/status/304", false, 304, false, ""},
      {"/status/403", false, 403, false, ""},
      {"/status/404", false, 404, false, ""},
      {"/status/500", false, 500, false, ""},  // its error page is not taken for the content
      {"/empty", true, 404, true, ""},         // an empty page
      {"/nolength", true, 200, true, "no length given"},
      {"/chunked", true, 200, true, "abcdefg" + std::string(3000, 'h')},
      {"/hello", true, 200, true, "Hello, world"},
  };
  CDownloadHandler handler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Request req;
    req.url = U(c.path);
    Result r = Fetch(handler, req);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.hasData, c.hasData);
    EXPECT_EQ(r.body, c.body);
    if (r.hasData) {
      EXPECT_TRUE(r.terminated);
    }
  }
  EXPECT_TRUE(dltest::WaitForLog("HTTP Result 500"));
  EXPECT_TRUE(dltest::WaitForLog("http result 404 no content"));
}

// A second 407 in a row is reported as 407, so that the connection set-up can tell that a
// proxy wants credentials.
TEST_F(HttpDownload, SecondProxyAuthenticationAnswerIsReportedAs407) {
  Result r = Fetch(U("/status/407"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 407u);
  EXPECT_FALSE(r.hasData);
  ASSERT_TRUE(dltest::WaitForLog("Web proxy STILL wants authentication"));
  std::string log = dltest::ReadLog();
  EXPECT_NE(
      log.find(
          "Web proxy wants authentication - will send username/password then trying request again"),
      std::string::npos);
  EXPECT_NE(log.find("*** No proxy username/password configured ***"), std::string::npos);
  EXPECT_NE(log.find("407 (proxy requires authentication): Raw HTTP headers:"), std::string::npos);
}

SYSTEMTIME Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME t = {};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  return t;
}

// The test page is dated Sat, 03 Sep 2011 05:28:32 GMT.
TEST_F(HttpDownload, NewerThanTest) {
  struct Case {
    const char* name;
    const char* path;
    SYSTEMTIME newerThan;
    bool expectNotNewer;
    std::string body;
  };
  const Case cases[] = {
      {"same time", "/lastmod", Utc(2011, 9, 3, 5, 28, 32), true, ""},
      {"later copy", "/lastmod", Utc(2012, 1, 1, 0, 0, 0), true, ""},
      {"older copy", "/lastmod", Utc(2011, 9, 3, 5, 27, 0), false, "dated"},
      {"no Last-Modified", "/hello", Utc(2030, 1, 1, 0, 0, 0), false, "Hello, world"},
  };
  CDownloadHandler handler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE notNewer = 0;
    Request req;
    req.url = U(c.path);
    req.newerThan = &c.newerThan;
    req.notNewer = &notNewer;
    Result r = Fetch(handler, req);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(notNewer != 0, c.expectNotNewer);
    EXPECT_EQ(r.body, c.body);
    if (c.expectNotNewer) {
      EXPECT_FALSE(r.hasData);
    }
  }
  EXPECT_TRUE(
      dltest::WaitForLog("Download is not any newer - not downloading \"127.0.0.1/lastmod\""));

  // Without a flag to report it in, there is no test: the page comes whatever its date.
  SYSTEMTIME later = Utc(2012, 1, 1, 0, 0, 0);
  Request req;
  req.url = U("/lastmod");
  req.newerThan = &later;
  Result r = Fetch(handler, req);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "dated");
}

// A page beyond the limit ends with 203 and its first part.
TEST_F(HttpDownload, PageBeyondTheLimit) {
  const size_t size = NV_DOWNLOAD_PAGE_LIMIT + 100000;
  Result r = Fetch(U("/big?n=" + std::to_string(size)));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 203u);
  ASSERT_TRUE(r.hasData);
  EXPECT_GE(r.length, NV_DOWNLOAD_PAGE_LIMIT);
  EXPECT_LT(r.length, size);
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.body, Pattern(size).substr(0, r.length));
}

// A time-out below the minimum runs with 10 s, after which the waiting call ends the transfer.
TEST_F(HttpDownload, SilentServerTimesOutAfterTenSeconds) {
  Request req;
  req.url = U("/stall-headers");
  req.timeout = 1000;
  Result r = Fetch(req);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 0u);
  EXPECT_FALSE(r.hasData);
  EXPECT_GE(r.elapsed, 10000);
  EXPECT_LT(r.elapsed, 14000);
  EXPECT_TRUE(dltest::WaitForLog("DownloadPage - Timeout after 1"));
}

// Run on the calling thread, the connection's own time-outs bound the call; nothing is reported
// as read, although the server had sent the start of the page.
TEST_F(HttpDownload, InlineCallOnStalledPageEndsAtItsTimeout) {
  Request req;
  req.url = U("/stall");
  req.timeout = 10000;
  req.runInline = 1;
  Result r = Fetch(req);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 0u);
  EXPECT_FALSE(r.hasData);
  EXPECT_GE(r.elapsed, 9000);
  EXPECT_LT(r.elapsed, 14000);
}

TEST_F(HttpDownload, AbortBeforeTheStartNeverContactsTheNetwork) {
  CStopFlag flag;
  flag.Set();
  Request req;
  req.url = U("/hello");
  req.abortFlag = &flag;
  Result r = Fetch(req);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 410u);
  EXPECT_FALSE(r.hasData);

  g_bAbortDownload.Set();
  Result again = Fetch(U("/hello"));
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.status, 410u);
  // Nothing was even tried.
  dltest::WaitForLog("DownloadThread", 300);
  EXPECT_EQ(dltest::ReadLog().find("DownloadThread"), std::string::npos);
}

// A stalled download ends within one wait slice of an abort, long before its time-out.
class AbortDuringStall : public HttpDownload {
 protected:
  // Starts the stalled download with a time-out of 60 s, runs the action 300 ms into the wait,
  // and returns how long the call went on after that.
  DWORD StallAndAbort(std::function<void()> action, Result* r, const CStopFlag* flag = nullptr) {
    dltest::TimerWindow timer;
    timer.After(300, std::move(action));
    Request req;
    req.url = U("/stall");
    req.timeout = 60000;
    req.abortFlag = flag;
    *r = Fetch(req);
    EXPECT_TRUE(timer.Fired());
    return GetTickCount() - timer.FiredAt();
  }
};

TEST_F(AbortDuringStall, CallersFlag) {
  CStopFlag flag;
  Result r;
  DWORD after = StallAndAbort([&flag] { flag.Set(); }, &r, &flag);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 410u);
  EXPECT_FALSE(r.hasData);
  EXPECT_LT(after, 1500u);
}

TEST_F(AbortDuringStall, UpdatersAbortFlag) {
  Result r;
  DWORD after = StallAndAbort([] { g_bAbortDownload.Set(); }, &r);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 410u);
  EXPECT_LT(after, 1500u);
}

TEST_F(AbortDuringStall, AbortDownloadBroadcast) {
  Result r;
  DWORD after = StallAndAbort([] { BroadcastAbortDownload(); }, &r);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 410u);
  EXPECT_LT(after, 1000u);
  // The message counts as one of the updater's abort requests.
  EXPECT_EQ(GetAbortRequestCount(), 1);
  EXPECT_TRUE(g_bAbortDownload.IsSet());
  EXPECT_TRUE(
      dltest::WaitForLog("CDownloadHandler::DownloadPage::m_NV_Msg_ShutdownNow or "
                         "m_NV_Msg_AbortDownload message received"));
}

TEST_F(AbortDuringStall, QuitMessage) {
  Result r;
  DWORD after = StallAndAbort([] { PostQuitMessage(0); }, &r);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 410u);
  EXPECT_LT(after, 1000u);
  EXPECT_TRUE(dltest::WaitForLog("CDownloadHandler::DownloadPage::WM_QUIT message received"));
}

// While a page waits for its server, the caller's messages are run as they come (posted ones
// and those sent from another thread), and the page then goes on to its end.
TEST_F(HttpDownload, MessagesRunWhileAPageWaitsAndThePageGoesOn) {
  dltest::TimerWindow timer;
  timer.After(200, [] {});
  std::atomic<DWORD> sentAnsweredAt{0};
  std::thread sender([&timer, &sentAnsweredAt] {
    Sleep(300);
    SendMessageW(timer.Window(), WM_USER + 7, 0, 0);
    sentAnsweredAt = GetTickCount();
  });
  // The page takes long beside the two messages' times, so that a loaded machine's late timer
  // still comes well before its end.
  Request req;
  req.url = U("/slow?ms=3000");
  Result r = Fetch(req);
  const DWORD end = GetTickCount();
  sender.join();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, "slow");
  ASSERT_TRUE(timer.Fired());
  EXPECT_GT(end - timer.FiredAt(), 800u);
  ASSERT_NE(sentAnsweredAt.load(), 0u);
  EXPECT_GT(end - sentAnsweredAt.load(), 700u);
}

// After an abort the call ends at once; what its transfer had read never reaches the caller's
// variables, nor needs the handler afterwards.
TEST_F(HttpDownload, AbortedPageNeverTouchesTheCaller) {
  WCHAR* data = nullptr;
  DWORD length = 77, status = 77;
  BYTE notNewer = 5;
  int elapsed = -1;
  SYSTEMTIME old = Utc(2000, 1, 1, 0, 0, 0);
  std::u16string url = nvtext::FromUtf8(U("/slow?ms=1500"));
  bool ok = true;
  {
    dltest::TimerWindow timer;
    timer.After(200, [] { BroadcastAbortDownload(); });
    auto handler = std::make_unique<CDownloadHandler>();
    CDownloadPageRequest request(Deadline::In(60000));
    request.url = url.c_str();
    request.newerThan = &old;
    request.notNewer = &notNewer;
    request.accessType = kAccessTypeDirect;
    request.timeoutMs = 20000;
    request.data = &data;
    request.length = &length;
    request.status = &status;
    request.elapsedMs = &elapsed;
    ok = handler->DownloadPage(request);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(status, 410u);
  // The transfer ended and said so in the log.
  ASSERT_TRUE(
      dltest::WaitForLog("DownloadThread http://127.0.0.1:" + std::to_string(port_) + "/slow"));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(status, 410u);
  EXPECT_EQ(notNewer, 5);
}

// TLS follows the scheme, on any port, and the certificate is checked.
TEST(HttpsDownload, SelfSignedCertificateIsRefused) {
  dltest::EnableDebugLog();
  std::string cert, key;
  ASSERT_TRUE(peers::MakeSelfSignedCertificate(peers::TempDir(), &cert, &key));
  peers::Peer tls;
  int tlsPort = 0;
  ASSERT_TRUE(peers::StartHttpsServer(&tls, &tlsPort, cert, key));
  Result r = Fetch(dltest::Url(tlsPort, "/hello", "https"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 0u);
  EXPECT_FALSE(r.hasData);

  // An https address speaks TLS even where the server does not.
  peers::Peer plain;
  int plainPort = 0;
  ASSERT_TRUE(peers::StartHttpServer(&plain, &plainPort));
  EXPECT_TRUE(Fetch(dltest::Url(plainPort, "/hello")).ok);
  Result mixed = Fetch(dltest::Url(plainPort, "/hello", "https"));
  EXPECT_FALSE(mixed.ok);
  EXPECT_EQ(mixed.status, 0u);
}

// The address is normalised before use; credentials in it reach the server but never the log.
TEST_F(HttpDownload, AddressIsNormalisedAndItsPasswordNeverLogged) {
  CDownloadHandler handler;
  Request req;
  req.url = dltest::Url(port_, "/x/../hello");
  Result r = Fetch(handler, req);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "Hello, world");
  EXPECT_EQ(nvtext::ToUtf8(handler.GetURL().GetText()), U("/hello"));

  req.url = "http://user:secret@127.0.0.1:" + std::to_string(port_) + "/./auth";
  r = Fetch(handler, req);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, "welcome");
  ASSERT_TRUE(dltest::WaitForLog("DownloadThread http://user:*******@127.0.0.1"));
  std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("OptimiseURL changed"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(HttpDownload, UserAgentAndRequestHeaders) {
  Request req;
  req.url = U("/headers");
  req.agent = u"Given Agent/1.0";
  Result r = Fetch(req);
  ASSERT_TRUE(r.ok);
  EXPECT_NE(r.body.find("User-Agent: Given Agent/1.0"), std::string::npos);
  EXPECT_NE(r.body.find("Pragma: no-cache"), std::string::npos);
  EXPECT_NE(r.body.find("Accept: */*"), std::string::npos);

  // No agent given: the browser-name kind of the connection in use (not cellular here).
  req.agent = u"";
  r = Fetch(req);
  ASSERT_TRUE(r.ok);
  // The suite names itself with its version.
  EXPECT_NE(r.body.find("User-Agent: Nimbova/2.3.1\n"), std::string::npos) << r.body;
  EXPECT_EQ(nvtext::ToUtf8(CDownloadHandler::GetBrowserName(0).GetText()), "Nimbova/2.3.1");

  DownloadOptions().SetBrowserNameIndex(false, 2, false);
  r = Fetch(req);
  ASSERT_TRUE(r.ok);
  EXPECT_NE(r.body.find("User-Agent: Browser\n"), std::string::npos);
}

// Every HTTP request is counted per server, and what moved goes into the download counters.
TEST_F(HttpDownload, CountsIntoStatisticsAndCounters) {
  ASSERT_EQ(GetDownloadCounterLatest(false), 0u);
  EXPECT_TRUE(Fetch(U("/big?n=51200")).ok);
  EXPECT_FALSE(Fetch(U("/status/500")).ok);
  EXPECT_FALSE(Fetch(U("/status/403")).ok);
  auto slotOf = [](const std::string& url) {
    return g_DownloadStatistics.GetSlot(
        g_DownloadStatistics.FindSlot(nvtext::FromUtf8(url).c_str()));
  };
  struct Case {
    const char* path;
    LONG succeeded, failed;
  };
  const Case cases[] = {{"/big?n=51200", 1, 0}, {"/status/500", 0, 1}, {"/status/403", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CDownloadStatistics::Slot slot = slotOf(U(c.path));
    EXPECT_EQ(slot.started, 1);
    EXPECT_EQ(slot.succeeded, c.succeeded);
    EXPECT_EQ(slot.failed, c.failed);
    EXPECT_EQ(slot.cannotConnect, 0);
  }

  std::string nobody = dltest::Url(peers::RefusingLoopbackPort(), "/hello");
  EXPECT_FALSE(Fetch(nobody).ok);
  CDownloadStatistics::Slot slot = slotOf(nobody);
  EXPECT_EQ(slot.started, 1);
  EXPECT_EQ(slot.failed, 1);
  EXPECT_EQ(slot.cannotConnect, 1);

  // The page and the headers of every request and answer.
  DWORD latest = GetDownloadCounterLatest(false);
  EXPECT_GT(latest, 51200u);
  EXPECT_LT(latest, 51200u + 4000u);
  EXPECT_EQ(GetDownloadCounterTotal(false), latest);
  EXPECT_EQ(GetDownloadCounterLatest(true), 0u);
  std::u16string stamp;
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LastNetworkAccess", &stamp));
}

TEST_F(HttpDownload, PostSendsTheFormData) {
  Request req;
  req.url = U("/echo");
  req.post = 1;
  req.postData = u"a=1&b=2";
  Result r = Fetch(req);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, "a=1&b=2");
}

TEST_F(HttpDownload, AddressThatDoesNotCrack) {
  Result r = Fetch("http://ab/c");  // 11 characters
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 0u);
  r = Fetch(dltest::Url(port_, "/hello").replace(0, 4, "gopher"));  // any other scheme is HTTP
  EXPECT_TRUE(r.ok);
  r = Fetch("http://127.0.0.1:99999/hello");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 0u);
  // Nobody listens there.
  r = Fetch(dltest::Url(peers::RefusingLoopbackPort(), "/hello"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 0u);
}

}  // namespace

// An error answer is no page, but its start is kept: the service's words about why, which the
// template runs hand on to the log and the location's status. The next answer clears it.
TEST_F(HttpDownload, AnErrorAnswersWordsAreKeptAndHandedToTheTemplateRun) {
  CDownloadHandlerPageFetcher fetcher;
  WCHAR* data = nullptr;
  DWORD length = 0, status = 0, elapsed = 0;
  const std::u16string refused = nvtext::FromUtf8(U("/status/500"));
  EXPECT_FALSE(
      fetcher.DownloadPage(refused.c_str(), true, Deadline::In(60000), nullptr, &data, &length, &status, &elapsed));
  EXPECT_EQ(status, 500u);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string(data, length), u"status 500");
  delete[] data;
  data = nullptr;

  const std::u16string hello = nvtext::FromUtf8(U("/hello"));
  EXPECT_TRUE(
      fetcher.DownloadPage(hello.c_str(), true, Deadline::In(60000), nullptr, &data, &length, &status, &elapsed));
  EXPECT_EQ(std::u16string(data, length), u"Hello, world");
  delete[] data;
  data = nullptr;
  // The handler keeps them for any caller.
  CDownloadHandler handler;
  Request req;
  req.url = U("/status/404");
  Result r = Fetch(handler, req);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(handler.GetErrorBody(), "status 404");
}
