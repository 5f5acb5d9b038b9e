// The download engine's address handling: cracking, normalising, Base64 of proxy credentials
// and the user-agent texts.
#include <gtest/gtest.h>

#include <string>

#include "core/registry/Registry.h"
#include "fetch/download/DownloadHandler.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

std::string U8(const SharedString& s) { return nvtext::ToUtf8(s.GetText()); }

TEST(DownloadUrl, Cracking) {
  struct Case {
    const char16_t* url;
    bool ok;
    DWORD service;
    WORD port;
    bool secure;
    const char* host;
    const char* user;
    const char* password;
    const char* path;
  };
  const Case cases[] = {
      {u"http://example.com/a/b?x=1", true, 3, 80, false, "example.com", "", "", "/a/b?x=1"},
      {u"HTTPS://example.com/secure", true, 3, 443, true, "example.com", "", "", "/secure"},
      {u"https://example.com:8443/x", true, 3, 8443, true, "example.com", "", "", "/x"},
      {u"http://example.com:443/x", true, 3, 443, false, "example.com", "", "", "/x"},
      {u"ftp://user:pw@ftp.example.com/pub/file.zip", true, 1, 21, false, "ftp.example.com", "user", "pw",
       "/pub/file.zip"},
      {u"ftp://anon@ftp.example.com:2121/f", true, 1, 2121, false, "ftp.example.com", "anon", "", "/f"},
      {u"gopher://example.com/x", true, 3, 80, false, "example.com", "", "", "/x"},
      {u"Ftp://h.example.com/f", true, 1, 21, false, "h.example.com", "", "", "/f"},
      {u"httpsx://example.com/x", true, 3, 80, false, "example.com", "", "", "/x"},
      {u"ftps://example.com/x", true, 3, 80, false, "example.com", "", "", "/x"},
      {u"www.example.com/page.html", true, 3, 80, false, "www.example.com", "", "", "/page.html"},
      {u"http://www.example.com", true, 3, 80, false, "www.example.com", "", "", "/"},
      {u"http://www.example.com?q=1", true, 3, 80, false, "www.example.com", "", "", "/?q=1"},
      {u"http://[::1]:8080/v6", true, 3, 8080, false, "::1", "", "", "/v6"},
      {u"http://ab/c", false, 0, 0, false, "", "", "", ""},              // 11 characters
      {u"http:///nothing/here", false, 0, 0, false, "", "", "", ""},      // no host
      {u"http://user:pw@/nothing", false, 0, 0, false, "", "", "", ""},   // nothing after the user
      {u"http://example.com:http/x", false, 0, 0, false, "", "", "", ""},  // no port number
      {u"http://example.com:70000/x", false, 0, 0, false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.url));
    CDownloadURLParts parts;
    ASSERT_EQ(CDownloadHandler::CrackDownloadURL(c.url, &parts), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(parts.service, c.service);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.secure, c.secure);
    EXPECT_EQ(U8(parts.host), c.host);
    EXPECT_EQ(U8(parts.user), c.user);
    EXPECT_EQ(U8(parts.password), c.password);
    EXPECT_EQ(U8(parts.path), c.path);
  }
  CDownloadURLParts parts;
  EXPECT_FALSE(CDownloadHandler::CrackDownloadURL(nullptr, &parts));
  std::u16string longHost = u"http://" + std::u16string(2049, u'h') + u"/x";
  EXPECT_FALSE(CDownloadHandler::CrackDownloadURL(longHost.c_str(), &parts));
}

// Dot segments go from the path only; the host and the query keep their dots; "&amp;" after
// the host becomes "&".
TEST(DownloadUrl, Normalising) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"http://h.example/a/b/../c", u"http://h.example/a/c"},
      {u"http://h.example/./x", u"http://h.example/x"},
      {u"http://h.example/q?a=1&amp;b=2", u"http://h.example/q?a=1&b=2"},
      {u"http://h.example/q?a=1&amp;amp;b=2", u"http://h.example/q?a=1&b=2"},
      {u"http://h.example/a/./b/../../c/./d", u"http://h.example/c/d"},
      {u"http://h.example/../../x", u"http://h.example/x"},
      {u"http://h.example/a/..", u"http://h.example/"},
      {u"http://h.example/a/b/..?next=../up/./", u"http://h.example/a/?next=../up/./"},
      {u"http://h..example/x/../y", u"http://h..example/y"},
      {u"http://user:p..w@h.example/a/../b", u"http://user:p..w@h.example/b"},
      {u"h.example/a/../b#frag/../x", u"h.example/b#frag/../x"},
      {u"http://h.example/file..name/x", u"http://h.example/file..name/x"},
      {u"..", u".."},
      {u"http://h.example", u"http://h.example"},
      // A dot segment ends where the path ends, before a query or a fragment.
      {u"http://h.example/a/.?x=1", u"http://h.example/a/?x=1"},
      {u"http://h.example/a/b/..#f", u"http://h.example/a/#f"},
      {u"http://h.example/.hidden/..x/.", u"http://h.example/.hidden/..x/"},
      {u"http://h.example/a?q=/./&amp;", u"http://h.example/a?q=/./&"},
      {u"http://h.example/a/b", u"http://h.example/a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.in));
    SharedString url(c.in);
    CDownloadHandler::OptimiseURL(&url);
    EXPECT_EQ(U8(url), nvtext::ToUtf8(c.out));
  }
}

TEST(DownloadUrl, Base64OfCredentials) {
  struct Case {
    const char16_t* in;
    const char* out;
  };
  const Case cases[] = {
      {u"", ""},
      {u"f", "Zg=="},
      {u"fo", "Zm8="},
      {u"foo", "Zm9v"},
      {u"foobar", "Zm9vYmFy"},
      {u"user:secret", "dXNlcjpzZWNyZXQ="},
      {u"\u00e9\u00ff", "w6nDvw=="},  // the text's UTF-8 bytes, not Latin-1
      {u"\u0141\u20ac", "xYHigqw="},  // nor the low byte of each character
  };
  for (const Case& c : cases) EXPECT_EQ(U8(CDownloadHandler::EncodeBase64(c.in)), c.out);
}

TEST(DownloadUrl, BrowserNames) {
  EXPECT_EQ(U8(CDownloadHandler::GetBrowserName(2)), "Browser");
  // Without the device's custom agent, kind 3 is kind 2.
  EXPECT_EQ(U8(CDownloadHandler::GetBrowserName(3)), "Browser");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, u"Security\\Internet Explorer\\User Agent", u"Custom",
                                      u"Device Agent/2.0"));
  EXPECT_EQ(U8(CDownloadHandler::GetBrowserName(3)), "Device Agent/2.0");

  // Every other kind gives the suite's own agent with its version.
  for (int kind : {0, 1, 7}) EXPECT_EQ(U8(CDownloadHandler::GetBrowserName(kind)), "Nimbova/2.3.1") << kind;
}

}  // namespace
