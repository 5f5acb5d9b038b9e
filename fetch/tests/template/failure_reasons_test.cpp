// What a location's status says when its page could not be had, against loopback servers that
// misbehave: each failure names what happened, a status is the server's only when it sent one,
// and no part of a page ever stands in for a reason.
#include <gtest/gtest.h>

#include <string>

#include "core/base/ProgramEnvironment.h"
#include "fetch/download/TemplateFetcher.h"
#include "fetch/template/FeedRunner.h"
#include "platform/files/files.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"
#include "template_run_test.h"

using namespace tmpltest;

namespace {

// Fetches the location's code as the address of its one page; it adds no day, so a page that
// arrives gives "no data found in the answer".
const char kScript[] = "main {\n  open_url(CityCode, \"page\");\n}\n";

class FailureReasons : public ::testing::Test {
 protected:
  void SetUp() override {
    DataPaths().Load();
    ASSERT_TRUE(peers::StartHttpServer(&m_plain, &m_plainPort));
    m_script = WriteScript(kScript, u"reasons.cwf");
  }

  // The reason the forecast of a location whose code is url is stored with.
  std::string ReasonFor(const std::string& url) {
    CTestLocation location;
    location.forecastSource = 3;
    location.settings[TEMPLATE_SETTING_FORECAST_FILE] = m_script;
    location.settings[TEMPLATE_SETTING_FORECAST_CODE] = nvtext::FromUtf8(url);
    int status = 0;
    EXPECT_FALSE(DownloadForecastUsingTemplate(&location, &m_fetcher, &status, false, false, Deadline::In(120000)));
    return nvtext::ToUtf8(location.downloadFailures[TEMPLATE_KIND_FORECAST]);
  }

  std::string Plain(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_plainPort) + path;
  }

  peers::Peer m_plain;
  int m_plainPort = 0;
  std::u16string m_script;
  CDownloadHandlerPageFetcher m_fetcher;
};

}  // namespace

TEST_F(FailureReasons, EachFailureNamesWhatHappened) {
  std::string cert, key;
  ASSERT_TRUE(peers::MakeSelfSignedCertificate(peers::TempDir(), &cert, &key));
  peers::Peer secure;
  int securePort = 0;
  ASSERT_TRUE(peers::StartHttpsServer(&secure, &securePort, cert, key));

  const struct {
    const char* what;
    std::string url;
    const char* reason;
  } cases[] = {
      {"nobody listens", "http://127.0.0.1:" + std::to_string(peers::RefusingLoopbackPort()) + "/x",
       "connection refused"},
      {"the body ends early", Plain("/short?announce=5000&send=2221"), "cut off after 2221 bytes"},
      {"a redirect to itself", Plain("/redirect-loop"), "too many redirects"},
      {"TLS to a plain server", "https://127.0.0.1:" + std::to_string(m_plainPort) + "/hello",
       "TLS failed (not a TLS server)"},
      {"a self-signed certificate", "https://127.0.0.1:" + std::to_string(securePort) + "/hello",
       "TLS failed (certificate not trusted)"},
      {"a file of the device", "file:///etc/passwd", "address refused (only http, https and ftp)"},
      {"an empty page", Plain("/empty"), "an empty answer"},
      {"an answer that is not HTTP", Plain("/not-http"), "not an HTTP answer"},
      // The server's own status, with its words, as before.
      {"the server's error", Plain("/status/500"), "HTTP 500: status 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReasonFor(c.url), c.reason);
  }
}

// A page over the limit is told as such: no status the server never sent, and none of the page.
TEST_F(FailureReasons, APageOverTheLimitIsTooLargeWithoutItsBody) {
  const std::string reason = ReasonFor(Plain("/big?n=" + std::to_string(NV_DOWNLOAD_PAGE_LIMIT + 10000)));
  EXPECT_EQ(reason, "too large (limit 4194304 characters)");
}
