// The download options: what loads from the registry with which defaults, the stored proxy
// passwords, the learned speed with the time-out derived from it, and the timing report.
#include <gtest/gtest.h>

#include <cstdio>

#include <climits>
#include <string>

#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "core/records/DownloadOptions.h"
#include "fetch/tests/support/download_testutil.h"

namespace {

std::string U8(LPCWSTR text) { return text ? nvtext::ToUtf8(text) : "(null)"; }

void StoreDword(LPCWSTR name, DWORD value, LPCWSTR key = NV_REGISTRY_KEY) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key, name, value));
}

void StoreText(LPCWSTR name, const std::u16string& value) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, value.c_str()));
}

TEST(DownloadOptions, DefaultsWithNothingStored) {
  CDownloadOptions options;
  // Before loading: a direct connection and the full time-out.
  EXPECT_EQ(options.m_SelectedProxy, NV_PROXY_ENTRY_DIRECT);
  EXPECT_EQ(options.m_AverageTimePerByte, 10.0);
  EXPECT_EQ(options.m_ShortestCurrentConditions, (DWORD)INT_MAX);

  options.LoadDownloadOptions();
  EXPECT_EQ(options.m_SelectedProxy, NV_PROXY_ENTRY_DEVICE);
  EXPECT_EQ(options.GetAccessType(), 0u);
  EXPECT_EQ(U8(options.GetProxy()), "");
  EXPECT_TRUE(options.m_AutomaticProxySelection);
  EXPECT_TRUE(options.m_MultiThreadedDownloads);
  EXPECT_EQ(options.m_MaximumDownloadThreads, 4);
  EXPECT_FALSE(options.m_DeviceKeepAlive);
  EXPECT_EQ(options.m_DownloadTimeout, 120000u);
  EXPECT_EQ(options.m_BrowserNameIndexCellular, 1);
  EXPECT_EQ(options.m_BrowserNameIndexOther, 1);
  // Without any named proxy, two examples are offered.
  EXPECT_EQ(U8(options.m_Proxies[2].m_Proxy), nvtext::ToUtf8(NV_EXAMPLE_PROXY_1));
  EXPECT_EQ(U8(options.m_Proxies[3].m_Proxy), nvtext::ToUtf8(NV_EXAMPLE_PROXY_2));
  EXPECT_EQ(U8(options.m_Proxies[4].m_Proxy), "");
  EXPECT_EQ(U8(options.m_Proxies[5].m_Proxy), "");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(options.m_Proxies[i].m_Proxy, nullptr);
    EXPECT_EQ(options.m_Proxies[i].m_UserName, nullptr);
  }
}

TEST(DownloadOptions, StoredValues) {
  StoreDword(u"WebProxyAutomaticSelection", 0);
  StoreDword(u"WebProxySelected", 3);
  StoreDword(u"DeviceKeepAlive", 7);
  StoreDword(u"DownloadTimeout_ms", 30000);
  StoreDword(u"BrowserNameIndexCellular", 2, NV_REGISTRY_KEY u"\\Update\\Cellular");
  StoreDword(u"BrowserNameIndexNonCellular", 3, NV_REGISTRY_KEY u"\\Update\\Other");
  StoreText(u"WebProxy3", u"10.1.2.3:3128");
  StoreText(u"WebUsername3", u"alice");
  StoreText(u"WebPassword3", dltest::EncodePassword(u"s3cr"));  // 8 digits
  StoreText(u"WebPassword5", dltest::EncodePassword(u"orphan"));  // no user name: not read

  CDownloadOptions options;
  options.LoadDownloadOptions();
  EXPECT_FALSE(options.m_AutomaticProxySelection);
  EXPECT_TRUE(options.m_DeviceKeepAlive);
  EXPECT_EQ(options.m_DownloadTimeout, 30000u);
  EXPECT_EQ(options.m_BrowserNameIndexCellular, 2);
  EXPECT_EQ(options.m_BrowserNameIndexOther, 3);
  EXPECT_EQ(options.GetCurrentBrowserNameIndex(), 3);

  EXPECT_EQ(options.m_SelectedProxy, 3);
  EXPECT_EQ(options.GetAccessType(), 3u);
  EXPECT_EQ(U8(options.GetProxy()), "10.1.2.3:3128");
  EXPECT_EQ(U8(options.GetProxyUserName()), "alice");
  EXPECT_EQ(U8(options.GetProxyPassword()), "s3cr");
  EXPECT_TRUE(options.m_Proxies[3].m_HasPassword);
  // A configured proxy means no examples.
  EXPECT_EQ(options.m_Proxies[2].m_Proxy, nullptr);
  EXPECT_EQ(options.m_Proxies[5].m_Password, nullptr);
  EXPECT_FALSE(options.m_Proxies[5].m_HasPassword);

  // Loading again replaces the entries.
  StoreText(u"WebUsername3", u"bob");
  options.LoadDownloadOptions();
  EXPECT_EQ(U8(options.GetProxyUserName()), "bob");
}

TEST(DownloadOptions, DownloadThreadLimits) {
  struct Case {
    const char* name;
    int multi;  // -1: not stored
    int maximum;
    bool expectMulti;
    int expectMaximum;
  };
  const Case cases[] = {
      {"nothing stored", -1, -1, true, 4},
      {"off with 6", 0, 6, false, 1},
      {"maximum 0", -1, 0, true, 1},
      {"on with 8", 1, 8, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have stored neither.
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"MultiThreadedDownloads");
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"MultiThreadedMaximumThreads");
    if (c.multi >= 0) StoreDword(u"MultiThreadedDownloads", (DWORD)c.multi);
    if (c.maximum >= 0) StoreDword(u"MultiThreadedMaximumThreads", (DWORD)c.maximum);
    CDownloadOptions options;
    options.LoadDownloadOptions();
    EXPECT_EQ(options.m_MultiThreadedDownloads != 0, c.expectMulti);
    EXPECT_EQ(options.m_MaximumDownloadThreads, c.expectMaximum);
  }
}

TEST(DownloadOptions, SelectionOutsideTheTableMeansDeviceSettings) {
  StoreDword(u"WebProxySelected", 7);
  CDownloadOptions options;
  options.LoadDownloadOptions();
  EXPECT_EQ(options.m_SelectedProxy, NV_PROXY_ENTRY_DEVICE);
  EXPECT_FALSE(options.SelectProxyEntry(6, true));
  EXPECT_FALSE(options.SelectProxyEntry(-1, true));
  EXPECT_EQ(options.m_SelectedProxy, NV_PROXY_ENTRY_DEVICE);

  ASSERT_TRUE(options.SelectProxyEntry(2, true));
  EXPECT_EQ(options.GetAccessType(), 3u);
  EXPECT_EQ(U8(options.GetProxy()), nvtext::ToUtf8(NV_EXAMPLE_PROXY_1));
  DWORD stored = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxySelected", &stored));
  EXPECT_EQ(stored, 2u);
}

TEST(DownloadOptions, DecodingStoredPasswords) {
  const std::u16string key = NV_PROXY_PASSWORD_KEY_DEFAULT;
  ASSERT_EQ(key.size(), (size_t)NV_PROXY_PASSWORD_KEY_LENGTH);

  std::unique_ptr<WCHAR[]> four =
      DecodeProxyPassword(dltest::EncodePassword(u"pw12").c_str(), key.c_str());
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(U8(four.get()), "pw12");

  // 200 digits give at most 64 characters.
  std::u16string longPassword;
  for (int i = 0; i < 100; ++i) longPassword.push_back((char16_t)(u'a' + i % 26));
  std::unique_ptr<WCHAR[]> capped =
      DecodeProxyPassword(dltest::EncodePassword(longPassword, key + key).c_str(), key.c_str());
  ASSERT_NE(capped, nullptr);
  EXPECT_EQ(nvtext::ToUtf8(capped.get()), nvtext::ToUtf8(longPassword.substr(0, 64)));

  // Digits that do not read leave their character 0, which ends the text there.
  std::u16string stored = dltest::EncodePassword(u"abcd");
  stored[4] = u'z';
  std::unique_ptr<WCHAR[]> broken = DecodeProxyPassword(stored.c_str(), key.c_str());
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(U8(broken.get()), "ab");
  EXPECT_EQ(broken[3], (WCHAR)(u'd'));

  EXPECT_EQ(DecodeProxyPassword(nullptr, key.c_str()), nullptr);
}

// The key of the stored passwords is a setting; one that cannot be a key is not used.
TEST(DownloadOptions, PasswordKeySetting) {
  std::u16string ownKey;
  for (int i = 0; i < NV_PROXY_PASSWORD_KEY_LENGTH; ++i) ownKey.push_back((char16_t)(u'A' + i % 50));
  StoreText(NV_PROXY_PASSWORD_KEY_VALUE, ownKey);
  StoreText(u"WebProxy2", u"10.0.0.2:80");
  StoreText(u"WebUsername2", u"u");
  StoreText(u"WebPassword2", dltest::EncodePassword(u"keyed", ownKey));
  StoreDword(u"WebProxySelected", 2);
  CDownloadOptions options;
  options.LoadDownloadOptions();
  EXPECT_EQ(U8(options.GetProxyPassword()), "keyed");

  StoreText(NV_PROXY_PASSWORD_KEY_VALUE, u"short");
  StoreText(u"WebPassword2", dltest::EncodePassword(u"default"));
  options.LoadDownloadOptions();
  EXPECT_EQ(U8(options.GetProxyPassword()), "default");
}

TEST(DownloadOptions, AdaptiveTimeout) {
  CDownloadOptions options;
  options.LoadDownloadOptions();
  // The first downloads of a run get the whole time-out.
  EXPECT_EQ(options.GetAdaptiveTimeout(0), 120000u);
  EXPECT_EQ(options.GetAdaptiveTimeout(0xFFFFFFFFu), 120000u);

  options.m_AverageTimePerByte = 0.05;
  EXPECT_EQ(options.GetAdaptiveTimeout(0), 13000u);       // 0.05 x 2 x 30000 + 10000
  EXPECT_EQ(options.GetAdaptiveTimeout(100000), 20000u);  // 0.05 x 2 x 100000 + 10000
  EXPECT_EQ(options.GetAdaptiveTimeout(2000000), 120000u);
  options.m_DownloadTimeout = 15000;
  EXPECT_EQ(options.GetAdaptiveTimeout(100000), 15000u);
}

TEST(DownloadOptions, LearningFromDownloads) {
  CDownloadOptions options;
  options.RecordDownloadResult(0, 1000);
  options.RecordDownloadResult(1000, 0);
  EXPECT_EQ(options.m_DownloadCount, 0);
  EXPECT_EQ(options.m_AverageTimePerByte, 10.0);

  options.RecordDownloadResult(1000, 10000);  // 0.1 ms per byte
  EXPECT_DOUBLE_EQ(options.m_AverageTimePerByte, (10.0 + 0.1) * 0.5);
  options.m_AverageTimePerByte = 0.1;
  options.RecordDownloadResult(500, 10000);  // 0.05
  EXPECT_DOUBLE_EQ(options.m_AverageTimePerByte, 0.075);

  // Twenty times slower than the average: moves it by a thousandth of the difference only.
  double before = options.m_AverageTimePerByte;
  double slow = before * 20.0;
  options.RecordDownloadResult((DWORD)(slow * 20000), 20000);
  EXPECT_NEAR(options.m_AverageTimePerByte, before + (slow - before) * 0.001, 1e-9);

  EXPECT_EQ(options.m_DownloadCount, 3);
  EXPECT_EQ(options.m_TotalTime, 1000u + 500u + 30000u);
  EXPECT_EQ(options.m_TotalSize, 40000u);
  EXPECT_EQ(options.m_ShortestTransfer, 500u);
  EXPECT_EQ(options.m_LongestTransfer, 30000u);
  EXPECT_EQ(options.m_SmallestTransfer, 10000u);
  EXPECT_EQ(options.m_LargestTransfer, 20000u);
  EXPECT_DOUBLE_EQ(options.m_FastestRate, 0.05);
  EXPECT_DOUBLE_EQ(options.m_SlowestRate, 1.5);
}

TEST(DownloadOptions, CurrentConditionsExtremes) {
  CDownloadOptions options;
  options.RecordDownloadTime(0, u"Nowhere", 9);
  EXPECT_EQ(options.m_LongestCurrentConditions, 0u);
  options.RecordDownloadTime(4000, u"Oslo", 1);
  options.RecordDownloadTime(9000, u"Lima", 2);
  options.RecordDownloadTime(2500, u"Perth", 3);
  EXPECT_EQ(options.m_LongestCurrentConditions, 9000u);
  EXPECT_EQ(U8(options.m_LongestLocationName.GetText()), "Lima");
  EXPECT_EQ(options.m_LongestLocationIndex, 2);
  EXPECT_EQ(options.m_ShortestCurrentConditions, 2500u);
  EXPECT_EQ(U8(options.m_ShortestLocationName.GetText()), "Perth");
  EXPECT_EQ(options.m_ShortestLocationIndex, 3);
}

TEST(DownloadOptions, BrowserNameIndexIsStoredOnRequest) {
  CDownloadOptions options;
  EXPECT_EQ(options.SetBrowserNameIndex(true, 2, true), 2);
  EXPECT_EQ(options.SetBrowserNameIndex(false, 3, false), 3);
  DWORD value = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update\\Cellular", u"BrowserNameIndexCellular",
                           &value));
  EXPECT_EQ(value, 2u);
  EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update\\Other", u"BrowserNameIndexNonCellular",
                            &value));
  EXPECT_EQ(options.GetBrowserNameIndex(true), 2);
  EXPECT_EQ(options.GetBrowserNameIndex(false), 3);
}

TEST(DownloadOptions, TimingReport) {
  dltest::EnableDebugLog();
  CDownloadOptions options;
  options.RecordDownloadResult(1500, 3000);
  options.RecordDownloadResult(62250, 1000);
  options.LogDownloadTimingReport();  // two downloads: no report
  options.RecordDownloadResult(2000, 2000);
  options.m_ForecastDownloadTime = 125000;
  options.m_CurrentConditionsDownloadTime = 4000;
  options.RecordDownloadTime(3000, u"Oslo", 1);
  options.RecordDownloadTime(65000, u"Lima", 2);
  options.LogDownloadTimingReport();
  ASSERT_TRUE(dltest::WaitForLog("Shortest: Oslo (1) took 0:03 min:sec"));
  std::string log = dltest::ReadLog();
  const char* lines[] = {
      "Report for 3 downloads:",
      "Largest Download Size  : 3000bytes",
      "Longest Download Time  : 1:02 min:sec",
      "Slowest Download Rate  : 16.064257bytes/s",
      "Smallest Download Size : 1000bytes",
      "Shortest Download Time : 0:01.500 min:sec",
      "Fastest  Download Rate : 2000.000000bytes/s",
      "Total Download Size    : 6000bytes",
      "Total Download Time    : 1:05 min:sec",
      "Average Download Rate  : 91.254753bytes/s",
      "Total Forecast Download took 2:05 min:sec",
      "Total Current Conditions Download took 0:04 min:sec",
      "Longest : Lima (2) took 1:05 min:sec",
      "Shortest: Oslo (1) took 0:03 min:sec",
  };
  size_t at = 0;
  for (const char* line : lines) {
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(log.find("Report for 2 downloads"), std::string::npos);
  EXPECT_EQ(log.find("Total Image Download"), std::string::npos);
  EXPECT_EQ(log.find("Total Historical Download"), std::string::npos);
}

}  // namespace

TEST(DownloadOptions, EncodedPasswordsReadBack) {
  const std::u16string key = NV_PROXY_PASSWORD_KEY_DEFAULT;
  EXPECT_EQ(std::u16string(EncodeProxyPassword(u"pw12", key.c_str()).get()),
            dltest::EncodePassword(u"pw12"));
  EXPECT_EQ(std::u16string(EncodeProxyPassword(u"", key.c_str()).get()), u"");
  EXPECT_EQ(EncodeProxyPassword(nullptr, key.c_str()), nullptr);

  const std::u16string seventy(70, u'p');
  std::u16string stored = EncodeProxyPassword(seventy.c_str(), key.c_str()).get();
  EXPECT_EQ(stored.size(), 128u);
  EXPECT_EQ(std::u16string(DecodeProxyPassword(stored.c_str(), key.c_str()).get()),
            seventy.substr(0, 64));

  // A character above U+00FF reads back whole.
  stored = EncodeProxyPassword(u"\u0141", key.c_str()).get();
  EXPECT_EQ(std::u16string(DecodeProxyPassword(stored.c_str(), key.c_str()).get()), u"\u0141");
}

TEST(DownloadOptions, NonLatinPasswordsRoundTripAndTheOlderFormStillReads) {
  const std::u16string key = NV_PROXY_PASSWORD_KEY_DEFAULT;
  // Cyrillic, Greek with Latin-1, CJK, a character outside the basic plane, and a password of
  // 64 two-byte characters (128 bytes stored).
  const std::u16string passwords[] = {u"\u043f\u0430\u0440\u043e\u043b\u044c",
                                      u"\u00e9t\u00e9-\u03a9", u"\u5bc6\u7801123",
                                      u"a\U0001F511b", std::u16string(64, u'\u0416')};
  for (const std::u16string& password : passwords) {
    const std::u16string stored = EncodeProxyPassword(password.c_str(), key.c_str()).get();
    EXPECT_TRUE(stored.rfind(NV_PROXY_PASSWORD_UTF8_MARK, 0) == 0 ||
                stored.rfind(NV_PROXY_PASSWORD_UTF8_REPEATED_MARK, 0) == 0)
        << nvtext::ToUtf8(password);
    EXPECT_EQ(std::u16string(DecodeProxyPassword(stored.c_str(), key.c_str()).get()), password)
        << nvtext::ToUtf8(password);
  }
  // The older form of a Latin-1 password (one byte per character) reads as it always did.
  EXPECT_EQ(std::u16string(
                DecodeProxyPassword(dltest::EncodePassword(u"caf\u00e9").c_str(), key.c_str()).get()),
            u"caf\u00e9");

  // Through the registry: the save stores the marked form, the load gives the password back.
  CDownloadOptions options;
  options.m_Proxies[2].SetUserName(u"\u0430\u043d\u043d\u0430");
  options.m_Proxies[2].SetPassword(passwords[0].c_str());
  options.m_Proxies[3].SetUserName(u"old");
  options.m_Proxies[3].SetPassword(u"x");
  for (int n = 2; n <= 3; ++n) ASSERT_TRUE(options.StoreProxyEntry(n));
  // An entry stored by an older version keeps its password.
  StoreText(u"WebPassword3", dltest::EncodePassword(u"\u00fcber"));
  CDownloadOptions loaded;
  loaded.LoadDownloadOptions();
  EXPECT_EQ(std::u16string(loaded.m_Proxies[2].m_Password), passwords[0]);
  EXPECT_EQ(std::u16string(loaded.m_Proxies[2].m_UserName), u"\u0430\u043d\u043d\u0430");
  EXPECT_EQ(std::u16string(loaded.m_Proxies[3].m_Password), u"\u00fcber");
}

namespace {

// Lower-case hexadecimal digits of bytes, each XORed with the key's character at its position,
// none past the key's end (the UTF-8 form as earlier versions stored it).
std::u16string HexMixedOnce(const std::string& bytes, const std::u16string& key) {
  std::u16string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned value = ((unsigned char)bytes[i] ^ (i < key.size() ? key[i] : 0)) & 0xFF;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", value);
    out += nvtext::FromUtf8(digits);
  }
  return out;
}

}  // namespace

// Passwords whose UTF-8 runs past the key: no byte of the stored form is the password's own,
// each reads back, and one stored earlier (its bytes past the key as they were) reads as before.
TEST(DownloadOptions, TheMaskCoversEveryByteOfALongPassword) {
  const std::u16string key = NV_PROXY_PASSWORD_KEY_DEFAULT;
  const std::u16string passwords[] = {std::u16string(64, u'\u0416'),           // 128 bytes
                                      std::u16string(40, u'\u20ac'),           // 120 bytes
                                      u"x" + std::u16string(33, u'\u00e9')};   // 67 bytes
  for (const std::u16string& password : passwords) {
    SCOPED_TRACE(nvtext::ToUtf8(password));
    const std::string bytes = nvtext::ToUtf8(password);
    ASSERT_GT(bytes.size(), key.size());
    const std::u16string stored = EncodeProxyPassword(password.c_str(), key.c_str()).get();
    const std::u16string mark = NV_PROXY_PASSWORD_UTF8_REPEATED_MARK;
    ASSERT_EQ(stored.rfind(mark, 0), 0u);
    const std::u16string digits = stored.substr(mark.size());
    ASSERT_EQ(digits.size(), 2 * bytes.size());
    for (size_t i = key.size(); i < bytes.size(); ++i) {
      char plain[3];
      std::snprintf(plain, sizeof plain, "%02x", (unsigned char)bytes[i]);
      EXPECT_NE(digits.substr(2 * i, 2), nvtext::FromUtf8(plain)) << "byte " << i << " unmixed";
    }
    EXPECT_EQ(std::u16string(DecodeProxyPassword(stored.c_str(), key.c_str()).get()), password);

    const std::u16string older = NV_PROXY_PASSWORD_UTF8_MARK + HexMixedOnce(bytes, key);
    EXPECT_EQ(std::u16string(DecodeProxyPassword(older.c_str(), key.c_str()).get()), password);
  }
  // Within the key's length the form stays the one every version reads.
  const std::u16string shortOne = std::u16string(33, u'\u00e9');
  EXPECT_EQ(std::u16string(EncodeProxyPassword(shortOne.c_str(), key.c_str()).get()),
            NV_PROXY_PASSWORD_UTF8_MARK + HexMixedOnce(nvtext::ToUtf8(shortOne), key));
}

TEST(DownloadOptions, SaveSide) {
  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, u"WebProxy5", u"kept:1"));
  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, u"WebUsername4", u"old"));
  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, u"WebPassword4", u"00"));
  CDownloadOptions options;
  SetOwnedString(&options.m_Proxies[2].m_Proxy, u"p2:8080");
  SetOwnedString(&options.m_Proxies[2].m_UserName, u"ann");
  SetOwnedString(&options.m_Proxies[2].m_Password, u"secret");
  options.m_Proxies[2].m_HasPassword = 1;
  SetOwnedString(&options.m_Proxies[3].m_Proxy, u"p3:8080");
  SetOwnedString(&options.m_Proxies[3].m_UserName, u"bob");  // a name without a password
  SetOwnedString(&options.m_Proxies[4].m_Proxy, u"p4:8080");
  for (int n = 2; n <= 4; ++n) ASSERT_TRUE(options.StoreProxyEntry(n));

  CDownloadOptions loaded;
  loaded.LoadDownloadOptions();
  EXPECT_EQ(std::u16string(loaded.m_Proxies[2].m_Password), u"secret");
  EXPECT_EQ(std::u16string(loaded.m_Proxies[3].m_UserName), u"bob");
  EXPECT_EQ(loaded.m_Proxies[4].m_UserName, nullptr) << "an entry without credentials clears them";
  EXPECT_EQ(loaded.m_Proxies[4].m_Password, nullptr);
  EXPECT_EQ(std::u16string(loaded.m_Proxies[5].m_Proxy), u"kept:1")
      << "an entry without a proxy keeps the stored one";
  DWORD value = 0;
  EXPECT_FALSE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"DownloadTimeout_ms", &value))
      << "the default time-out is not stored";
}
