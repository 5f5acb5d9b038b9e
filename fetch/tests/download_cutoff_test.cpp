// Downloads cut short, against a loopback server that stalls or ends a page early: a stalled
// page fetched on the calling thread ends when another thread closes its handles, and the
// download counters add what arrived, never what a page announced.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "core/update/DownloadCounters.h"
#include "fetch/download/DownloadHandler.h"
#include "fetch/download/TemplateFetcher.h"
#include "fetch/tests/support/download_testutil.h"

namespace {

// An answer of the server's bookkeeping, fetched on the calling thread.
std::string Ask(int port, const std::string& path) {
  dltest::Request r;
  r.url = dltest::Url(port, path);
  r.runInline = 1;
  return dltest::Fetch(r).body;
}

class CutOff : public ::testing::Test {
 protected:
  void SetUp() override {
    dltest::EnableDebugLog();
    ASSERT_TRUE(peers::StartHttpServer(&m_server, &m_port));
  }
  void TearDown() override { m_server.Stop(); }

  std::string U(const std::string& path) const { return dltest::Url(m_port, path); }

  peers::Peer m_server;
  int m_port = 0;
};

struct Closer {
  int port;
  CDownloadHandlerPageFetcher* fetcher;
  bool sawStall = false;
};

DWORD CloseOnceStalled(LPVOID parameter) {
  Closer* closer = static_cast<Closer*>(parameter);
  closer->sawStall = Ask(closer->port, "/stalls/began/1") == "ok";
  closer->fetcher->CloseInternetHandles();
  return 0;
}

// The page stalls for five seconds, shorter than the fetch's own time-out (ten seconds at the
// least): a fetch that ended only when the server closed would find the stall ended.
TEST_F(CutOff, AStalledInlinePageEndsWhenAnotherThreadClosesItsHandles) {
  CDownloadHandlerPageFetcher fetcher;
  Closer closer{m_port, &fetcher};
  HANDLE thread = CreateThread(nullptr, 0, CloseOnceStalled, &closer, 0, nullptr);
  ASSERT_NE(thread, nullptr);

  std::u16string url = nvtext::FromUtf8(U("/stall-for?ms=5000"));
  WCHAR* data = nullptr;
  DWORD length = 0, status = 0, elapsed = 0;
  bool ok = fetcher.DownloadPage(url.c_str(), true, Deadline::In(60000), nullptr, &data, &length, &status, &elapsed);
  std::string state = Ask(m_port, "/stalls");

  EXPECT_EQ(WaitForSingleObject(thread, 30000), (DWORD)WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_TRUE(closer.sawStall);
  EXPECT_FALSE(ok);
  EXPECT_EQ(status, (DWORD)NV_DOWNLOAD_STATUS_ABORTED);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);
  delete[] data;
  EXPECT_EQ(state, "begun=1 ended=0");

  // Stopped, the fetcher refuses further pages until it is cleared; then it serves again.
  EXPECT_FALSE(fetcher.DownloadPage(url.c_str(), true, Deadline::In(60000), nullptr, &data, &length, &status, &elapsed));
  EXPECT_EQ(status, (DWORD)NV_DOWNLOAD_STATUS_ABORTED);
  fetcher.SetStop(false);
  std::u16string small = nvtext::FromUtf8(U("/short?announce=4&send=4"));
  EXPECT_TRUE(fetcher.DownloadPage(small.c_str(), true, Deadline::In(60000), nullptr, &data, &length, &status, &elapsed));
  EXPECT_EQ(length, 4u);
  delete[] data;
}

// The server announces a length and closes after far fewer bytes; only what came is counted
// (the page's bytes and a few hundred bytes of headers).
TEST_F(CutOff, CountersAddTheBytesReceivedNotTheAnnouncedLength) {
  struct Case {
    const char* announce;
    BYTE runInline;
  };
  const Case cases[] = {
      {"6442450943", 0}, {"6442450943", 1}, {"2147483648", 0}, {"1000000", 1}, {"100000", 0},
  };
  const DWORD sent = 65536;
  DWORD before = GetDownloadCounterLatest(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.announce) + (c.runInline ? " inline" : " pumping messages"));
    dltest::Request r;
    r.url = U("/short?announce=" + std::string(c.announce) + "&send=" + std::to_string(sent));
    r.runInline = c.runInline;
    dltest::Result result = dltest::Fetch(r);
    EXPECT_FALSE(result.ok);
    DWORD latest = GetDownloadCounterLatest(false);
    EXPECT_GE(latest - before, sent);
    EXPECT_LT(latest - before, sent + 2000u);
    EXPECT_EQ(GetDownloadCounterTotal(false), latest);
    before = latest;
  }
}

// 1 GiB of zeros sent compressed on the way (about 1 MB on the wire) was decoded whole: 38 s of
// processor and 166 MB. The decoded bytes count against the page's limit as they come, so the
// page ends too large once the limit has come, inline or not, at the cost of the limit only.
TEST_F(CutOff, ACompressedPageIsDecodedNoFurtherThanTheLimit) {
  for (BYTE runInline : {BYTE{1}, BYTE{0}}) {
    SCOPED_TRACE(runInline ? "inline" : "pumping messages");
    dltest::Request r;
    r.url = U("/gzip-zeros?mib=1024");
    r.runInline = runInline;
    r.timeout = 120000;
    const std::clock_t before = std::clock();
    dltest::Result result = dltest::Fetch(r);
    const double seconds = double(std::clock() - before) / CLOCKS_PER_SEC;
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, (DWORD)NV_DOWNLOAD_STATUS_TOO_LARGE);
    EXPECT_GE(result.length, NV_DOWNLOAD_PAGE_LIMIT);
    EXPECT_LE(result.length, NV_DOWNLOAD_PAGE_LIMIT + 8192u);
    // Decoding a few megabytes takes a small part of this, under any load.
    EXPECT_LT(seconds, 10.0);
  }
}

}  // namespace
