// Downloads through a real proxy: tinyproxy with Basic authentication in front of our test
// server, with the credentials given to the call or taken from the stored proxy entries.
#include <gtest/gtest.h>

#include <string>

#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "fetch/download/DownloadHandler.h"
#include "core/records/DownloadOptions.h"
#include "fetch/tests/support/download_testutil.h"

using dltest::Fetch;
using dltest::Request;
using dltest::Result;

namespace {

const char16_t kProxyUser[] = u"nvuser";
const char16_t kProxyPassword[] = u"Pr0xy-Pass";

class ProxyDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    dltest::EnableDebugLog();
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_));
    ASSERT_TRUE(peers::StartTinyproxy(&proxy_, &proxyPort_, "nvuser", "Pr0xy-Pass"));
    proxyText_ = u"127.0.0.1:" + nvtext::FromUtf8(std::to_string(proxyPort_));
  }
  Request ThroughProxy(const std::string& path, const std::u16string& user, const std::u16string& password) {
    Request r;
    r.url = dltest::Url(port_, path);
    r.access = 3;
    r.proxy = proxyText_;
    r.user = user;
    r.password = password;
    return r;
  }

  peers::Peer server_, proxy_;
  int port_ = 0, proxyPort_ = 0;
  std::u16string proxyText_;
};

TEST_F(ProxyDownload, WithCredentials) {
  Result r = Fetch(ThroughProxy("/hello", kProxyUser, kProxyPassword));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, "Hello, world");

  // The newer-than test goes through the proxy as well.
  SYSTEMTIME later = {};
  later.wYear = 2020;
  later.wMonth = 1;
  later.wDay = 1;
  BYTE notNewer = 0;
  Request head = ThroughProxy("/lastmod", kProxyUser, kProxyPassword);
  head.newerThan = &later;
  head.notNewer = &notNewer;
  r = Fetch(head);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(notNewer, 1);

  // The log names the proxy, masks the credentials and never shows the password.
  std::string line = "Using proxy 127.0.0.1:" + std::to_string(proxyPort_) + " (\"n*******\":\"*******\")";
  ASSERT_TRUE(dltest::WaitForLog(line));
  EXPECT_EQ(dltest::ReadLog().find("Pr0xy-Pass"), std::string::npos);
}

// A proxy's refusal is reported as it came. With no credentials at all tinyproxy asks for them
// with 407, twice; credentials it does not accept it refuses with 401.
TEST_F(ProxyDownload, RefusedCredentials) {
  struct Case {
    const char* name;
    std::u16string user, password;
    DWORD status;
    std::string logLine;
  };
  const Case cases[] = {
      {"none at all", u"", u"", 407, "Web proxy STILL wants authentication"},
      {"wrong password", kProxyUser, u"wrong", 401, "HTTP Result 401"},
      {"user only", kProxyUser, u"", 401,
       "Using proxy 127.0.0.1:" + std::to_string(proxyPort_) + " (\"n*******\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Fetch(ThroughProxy("/hello", c.user, c.password));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.hasData);
    EXPECT_TRUE(dltest::WaitForLog(c.logLine));
  }
  std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("*** No proxy username/password configured ***"), std::string::npos);
  EXPECT_NE(log.find("*** ERROR *** Unable to send proxy username - not set!"), std::string::npos);
  EXPECT_EQ(log.find("wrong"), std::string::npos);
}

// A caller takes the access type, proxy and credentials of the selected entry.
TEST_F(ProxyDownload, SelectedStoredEntry) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxy4", proxyText_.c_str()));
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebUsername4", kProxyUser));
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebPassword4",
                             dltest::EncodePassword(kProxyPassword, NV_PROXY_PASSWORD_KEY_DEFAULT).c_str()));
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxySelected", 4));
  CDownloadOptions options;
  options.LoadDownloadOptions();
  ASSERT_EQ(options.GetAccessType(), 3u);

  Request r;
  r.url = dltest::Url(port_, "/hello");
  r.access = (int)options.GetAccessType();
  r.proxy = options.GetProxy();
  r.user = options.GetProxyUserName();
  r.password = options.GetProxyPassword();
  r.timeout = options.GetAdaptiveTimeout(0);
  Result result = Fetch(r);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.body, "Hello, world");

  // Entry 1 goes direct: the proxy is not needed any more.
  proxy_.Stop();
  ASSERT_TRUE(options.SelectProxyEntry(1, false));
  EXPECT_EQ(options.GetAccessType(), 1u);
  r.access = (int)options.GetAccessType();
  r.proxy = options.GetProxy();
  EXPECT_TRUE(Fetch(r).ok);
}

}  // namespace

// Credentials beyond ASCII reach the proxy as UTF-8 in the Basic header: our server, standing as
// the proxy, echoes the header it received. Letters of Latin-1 and beyond it both go as UTF-8.
TEST_F(ProxyDownload, CredentialsBeyondAsciiTravelAsUtf8) {
  const struct {
    const char* user;
    const char* password;
    const char* base64;  // of the UTF-8 bytes of "user:password"
  } cases[] = {{"j\xC3\xBCrgen", "p\xC3\xA4sswort\xC3\xBF", "asO8cmdlbjpww6Rzc3dvcnTDvw=="},
               {"bob", "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C\xE2\x82\xAC",
                "Ym9iOtCf0LDRgNC+0LvRjOKCrA=="}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    Request r = ThroughProxy("/headers", nvtext::FromUtf8(c.user), nvtext::FromUtf8(c.password));
    r.proxy = u"127.0.0.1:" + nvtext::FromUtf8(std::to_string(port_));
    const Result result = Fetch(r);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.status, 200u);
    EXPECT_NE(result.body.find(std::string("Proxy-Authorization: Basic ") + c.base64 + "\n"), std::string::npos)
        << result.body;
  }
}
