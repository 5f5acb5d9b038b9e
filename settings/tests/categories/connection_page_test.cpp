// The connection page on a fixture device: the switches stored in the update options at once,
// the proxy table (choice, text, sign-in; the stored password never shown), the counters and
// the numbers its Apply takes or brings into their range.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "category_test_support.h"
#include "settings/pages/categories/ConnectionPage.h"

using namespace nvcategories;

namespace {

// Slot numbers handed to the page's GetControl through the fixture's helpers. Just the slots these
// tests touch are named, hence the gaps; each must match the page's own numbering, or a test
// clicks or reads a different control.
enum {
  kConnectionManager = 0,
  kCellularApart = 2,
  kProxyList = 6,
  kProxyLabel = 7,
  kProxyEdit = 8,
  kAuthentication = 9,
  kUserEdit = 11,
  kPasswordEdit = 13,
  kOtherToday = 17,
  kResetToday = 18,
  kTimeout = 23,
  kMultiThreaded = 24,
  kThreads = 26,
};

// The two adjacent literals join at compile time, which works because NV_REGISTRY_KEY is itself a
// literal.
#define UPDATE NV_REGISTRY_KEY u"\\Update"

std::string StoredPassword(const char16_t* name) {
  std::u16string stored;
  if (!ReadSettingString(nullptr, NV_REGISTRY_KEY, name, &stored)) return "<none>";
  const std::u16string key = ProxyPasswordKey();
  auto decoded = DecodeProxyPassword(stored.c_str(), key.c_str());
  return decoded ? nvtext::ToUtf8(decoded.get()) : "<undecodable>";
}

}  // namespace

class ConnectionPageTest : public CategoryPageTest {
 protected:
  // Entry 3 is stored and selected before a test calls Open, because Open loads the records from
  // the registry. The password is encoded with the same key that StoredPassword decodes with.
  void SetUp() override {
    CategoryPageTest::SetUp();
    const std::u16string key = ProxyPasswordKey();
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"WebProxy3", u"p3.example:8080"));
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"WebUsername3", u"ann"));
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"WebPassword3",
                                   EncodeProxyPassword(u"secret", key.c_str()).get()));
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"WebProxySelected", 3));
  }
  // Sends the key press straight to the control, on the window thread that owns it and with the
  // focus set there first.
  void Enter(int slot) {
    ui_.Run([&] {
      HWND control = page_->GetControl(slot);
      SetFocus(control);
      SendMessageW(control, WM_KEYDOWN, VK_RETURN, 0);
    });
  }
};

TEST_F(ConnectionPageTest, TheSwitchesStoreTheUpdateTypeWhenThePageCloses) {
  // Both switches are stored inverted: with the word 0 both boxes open ticked, and unticking them
  // sets 0x2000 and 0x400.
  ASSERT_TRUE(WriteSettingDword(nullptr, UPDATE, u"UpdateType", 0));
  Open<CConnectionPage>();
  EXPECT_TRUE(Checked(kConnectionManager));
  EXPECT_TRUE(Checked(kCellularApart));
  Click(kConnectionManager);
  Click(kCellularApart);
  EXPECT_EQ(StoredDword(u"UpdateType", UPDATE), 0u) << "nothing before the Close";
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"UpdateType", UPDATE) & 0x2000u, 0x2000u) << "set means the manager is off";
  EXPECT_EQ(StoredDword(u"UpdateType", UPDATE) & 0x400u, 0x400u);
  Click(kCellularApart);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"UpdateType", UPDATE) & 0x400u, 0u);
}

TEST_F(ConnectionPageTest, ShowsTheSelectedProxyButNeverItsPassword) {
  Open<CConnectionPage>();
  EXPECT_EQ(Selection(kProxyList), 3);
  EXPECT_EQ(ItemText(kProxyList, 3), "p3.example:8080");
  // SetUp stores nothing for entry 2, so the list shows the placeholder.
  EXPECT_EQ(ItemText(kProxyList, 2), "<Unconfigured>");
  EXPECT_EQ(ControlText(kProxyEdit), "p3.example:8080");
  EXPECT_EQ(ControlText(kUserEdit), "ann");
  EXPECT_TRUE(Checked(kAuthentication));
  EXPECT_EQ(ControlText(kPasswordEdit), "") << "the stored password is not shown";

  // Closing without typing one keeps the stored password.
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredPassword(u"WebPassword3"), "secret");
  EXPECT_EQ(StoredText(u"WebUsername3"), "ann");

  // A typed one replaces it.
  Type(kPasswordEdit, u"new");
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredPassword(u"WebPassword3"), "new");
}

TEST_F(ConnectionPageTest, ChoosingNoProxyStoresTheChoiceAndDisablesTheEntry) {
  Open<CConnectionPage>();
  const DWORD before = StoredDword(u"WebProxySelected");
  Choose(kProxyList, 1);
  EXPECT_EQ(StoredDword(u"WebProxySelected"), before) << "stored when the page closes";
  for (int slot : {kProxyLabel, kProxyEdit, kAuthentication}) EXPECT_FALSE(Enabled(slot)) << slot;
  EXPECT_EQ(ControlText(kProxyEdit), "");
  ASSERT_TRUE(Apply());
  // The stored value is the list index itself: item 1 is the choice of no proxy, as 3 was the
  // seeded entry.
  EXPECT_EQ(StoredDword(u"WebProxySelected"), 1u);
}

TEST_F(ConnectionPageTest, AProxyTextIsStoredByEnterAndAnEmptyOneBecomesUnconfigured) {
  Open<CConnectionPage>();
  // Type only replaces the control's text; the Enter after it is what commits the text to the
  // selected entry.
  Type(kProxyEdit, u"");
  Enter(kProxyEdit);
  EXPECT_EQ(ItemText(kProxyList, 3), "<Unconfigured>");
  EXPECT_EQ(Selection(kProxyList), 3);

  // Typed without Enter, so Apply stores what the last Enter left in the entry, which is the
  // placeholder text itself.
  Type(kProxyEdit, u"other.example:3128");
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredText(u"WebProxy3"), "<Unconfigured>") << "Apply does not read the proxy text";
}

TEST_F(ConnectionPageTest, UntickingTheSignInErasesNameAndPassword) {
  Open<CConnectionPage>();
  // The stored name "ann" made the box open ticked, so this click unticks it.
  Click(kAuthentication);
  EXPECT_FALSE(Enabled(kUserEdit));
  EXPECT_EQ(ControlText(kUserEdit), "");
  ASSERT_TRUE(Apply());
  EXPECT_NE(StoredText(u"WebUsername3"), "ann");
  EXPECT_NE(StoredPassword(u"WebPassword3"), "secret");
}

// Some proxies ask for a name alone: viewing the page keeps it, and one typed alone is stored.
TEST_F(ConnectionPageTest, ASignInNameWithoutAPasswordIsKept) {
  // Removes the password SetUp stored, leaving a name alone.
  ASSERT_TRUE(RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebPassword3"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"WebUsername3", u"bob"));
  Open<CConnectionPage>();
  EXPECT_TRUE(Checked(kAuthentication));
  EXPECT_EQ(ControlText(kUserEdit), "bob");
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredText(u"WebUsername3"), "bob");
  EXPECT_EQ(StoredPassword(u"WebPassword3"), "<none>");

  // A name typed alone for another entry is stored and shown again.
  Choose(kProxyList, 2);
  // Entry 2 has no name or password yet, so its box starts clear and this click ticks it.
  Click(kAuthentication);
  Type(kUserEdit, u"carol");
  Enter(kUserEdit);
  ASSERT_TRUE(Apply());
  // The page is destroyed on its window thread; the next Open then loads the records again, so
  // "carol" must come from the registry.
  ui_.Run([&] { page_.reset(); });
  EXPECT_EQ(StoredText(u"WebUsername2"), "carol");
  EXPECT_EQ(StoredPassword(u"WebPassword2"), "<none>");
  Open<CConnectionPage>();
  EXPECT_EQ(Selection(kProxyList), 2);
  EXPECT_TRUE(Checked(kAuthentication));
  EXPECT_EQ(ControlText(kUserEdit), "carol");
}

// A time-out or a thread count outside its range is brought into it, and the person is told the
// range (as the Images page tells its sizes): put back without a word, it looked stored.
TEST_F(ConnectionPageTest, TimeOutAndThreadsOutsideTheirRangeAreBroughtIntoItAndTold) {
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"MultiThreadedDownloads", 0));
  Open<CConnectionPage>();
  EXPECT_EQ(ControlText(kThreads), "1") << "one thread while several are off";
  EXPECT_FALSE(Enabled(kThreads));
  // The thread count can be edited only with this box ticked, so it is ticked once before the
  // cases run.
  Click(kMultiThreaded);
  EXPECT_TRUE(Enabled(kThreads));
  // The time-out is typed in seconds and stored in milliseconds: 59 is raised to 60 and stored as
  // 60000, 90000 is lowered to 86400 and stored as 86400000. Threads are held to 1 to 8, so 9
  // becomes 8 and 0 becomes 1. The values 60 and 8 lie on the limits and must pass untold.
  const struct {
    const char16_t* timeout;
    const char16_t* threads;
    DWORD storedTimeout;
    DWORD storedThreads;
    bool timeoutTold;
    bool threadsTold;
  } cases[] = {{u"59", u"9", 60000, 8, true, true},
               {u"60", u"4", 60000, 4, false, false},
               {u"90000", u"0", 86400000, 1, true, true},
               {u"90", u"8", 90000, 8, false, false}};
  const std::string boxes = nvtest::DeviceRoot() + "/run/msgbox.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.timeout) + " " + nvtext::ToUtf8(c.threads));
    // Cleared for each case, or a range told in an earlier one would count again. With no box
    // shown, the text read below is empty.
    std::filesystem::remove(boxes);
    Type(kTimeout, c.timeout);
    Type(kThreads, c.threads);
    ASSERT_TRUE(Apply());
    // StoredDword gives 0xDEADBEEF for a missing value. No case expects the 120000 put in its
    // place, so a time-out that was not stored still fails.
    DWORD timeout = StoredDword(u"DownloadTimeout_ms");
    if (timeout == 0xDEADBEEF) timeout = 120000;  // the default is not stored
    EXPECT_EQ(timeout, c.storedTimeout);
    EXPECT_EQ(StoredDword(u"MultiThreadedMaximumThreads"), c.storedThreads);
    std::ifstream in(boxes);
    const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compared both ways: a box shown for a value within its range fails just as a missing one
    // does.
    EXPECT_EQ(told.find("60 to 86400 seconds") != std::string::npos, c.timeoutTold) << told;
    EXPECT_EQ(told.find("1 to 8 threads") != std::string::npos, c.threadsTold) << told;
  }
  EXPECT_EQ(StoredDword(u"MultiThreadedDownloads"), 1u);
}

TEST_F(ConnectionPageTest, TheCountersShowAndReset) {
  // 204800 bytes divided by 1024 are the 200.000 Kb shown; the value must be stored before Open
  // loads it.
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"DownloadCounterToday", 204800));
  Open<CConnectionPage>();
  EXPECT_EQ(ControlText(kOtherToday), "Today: 200.000 Kb");
  Click(kResetToday);
  EXPECT_EQ(ControlText(kOtherToday), "Today: 0 bytes");
}
