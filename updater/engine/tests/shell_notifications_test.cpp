// The updater's notification events: a repeated event updates the stored one, an expired one is
// dropped, bubbles stop after eleven in a run while events are still stored, texts from the web
// cannot add mark-up to a bubble, and without the bubble option events are stored and announced
// without a bubble.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/notifications/NotificationEvents.h"
#include "core/registry/Registry.h"
#include "core/tests/support/environment_testutil.h"
#include "core/time/Calendar.h"
#include "fetch/notify/DownloadFailures.h"
#include "fetch/notify/ShellNotifications.h"
#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/shell/notification.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "updater/engine/shell/UpdaterCommand.h"

namespace {

const CLSID kClass = NV_NOTIFICATION_CLASS;

void NoPause(DWORD) {}

SYSTEMTIME UtcIn(int minutes) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  t.wSecond = 0;
  t.wMilliseconds = 0;
  AddToSystemTime(&t, 0, 0, 0, 0, minutes, 0);
  return t;
}

int StoredCount() {
  CNotificationEvents store;
  store.Load();
  int n = 0;
  for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i) n += store.GetAt(i) != nullptr;
  return n;
}

std::string RunFile(const char* name) {
  std::ifstream in(nvdev::RunDir() + "/" + name);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class UpdaterNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNotificationPause(NoPause);
    SetOptions(NV_NOTIFY_OPTIONS_DEFAULT | NV_NOTIFY_SOUND);
    store_.Clear();
    store_.m_ShellNotificationsAdded = 0;
  }
  void SetOptions(DWORD options) {
    ASSERT_TRUE(
        RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options", options));
    LoadCommandNotificationOptions();
  }
  bool Add(LPCWSTR title, LPCWSTR text, int kind, const SYSTEMTIME& when, const SYSTEMTIME& expires,
           int key = -1) {
    return AddEvent(&store_, title, text, kind, when, expires, 0, key, -1, -1);
  }
  CNotificationEvents store_;
};

TEST_F(UpdaterNotifications, AnEventOfTheSameKindAndTimeIsUpdatedNotAdded) {
  const SYSTEMTIME quake = UtcIn(-30);
  const SYSTEMTIME never = {};
  ASSERT_TRUE(Add(u"Earthquake", u"M 6.9 - first report", NV_EVENT_KIND_EARTHQUAKE, quake, never));
  ASSERT_TRUE(Add(u"Earthquake", u"M 7.1 - revised", NV_EVENT_KIND_EARTHQUAKE, quake, never));
  EXPECT_EQ(StoredCount(), 1);
  // Also in a later run, which starts from the stored events.
  CNotificationEvents later;
  later.Load();
  ASSERT_TRUE(AddEvent(&later, u"Earthquake", u"M 7.2 - final", NV_EVENT_KIND_EARTHQUAKE, quake,
                       never, 0, -1, -1, -1));
  CNotificationEvents check;
  check.Load();
  ASSERT_NE(check.GetAt(0), nullptr);
  EXPECT_EQ(std::u16string(check.GetAt(0)->m_Text.GetText()), u"M 7.2 - final");
  EXPECT_EQ(StoredCount(), 1);
  // The bubble follows the update.
  std::u16string html;
  ASSERT_TRUE(nvshell::GetNotificationTexts(kClass, (DWORD)check.GetAt(0)->m_Id, nullptr, &html));
  EXPECT_NE(html.find(u"M 7.2 - final"), std::u16string::npos);

  // Alerts match by location; another location's alert is a new event.
  ASSERT_TRUE(Add(u"Bern", u"Storm", NV_EVENT_KIND_ALERT, UtcIn(-5), never, 3));
  ASSERT_TRUE(Add(u"Bern", u"Gale", NV_EVENT_KIND_ALERT, UtcIn(-1), never, 3));
  ASSERT_TRUE(Add(u"Zurich", u"Fog", NV_EVENT_KIND_ALERT, UtcIn(-1), never, 4));
  EXPECT_EQ(StoredCount(), 3);
}

TEST_F(UpdaterNotifications, ExpiredEmptyAndRoomlessEventsAreDropped) {
  const SYSTEMTIME never = {};
  EXPECT_FALSE(Add(u"Old", u"gone", NV_EVENT_KIND_ALERT, UtcIn(-120), UtcIn(-1)));
  EXPECT_FALSE(Add(u"Empty", u"", NV_EVENT_KIND_ALERT, UtcIn(-1), never));
  EXPECT_EQ(StoredCount(), 0);
  EXPECT_EQ(nvshell::CountNotifications(), 0);
  SetOptions(NV_NOTIFY_OPTIONS_DEFAULT & ~NV_NOTIFY_SHELL);
  for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i)
    ASSERT_TRUE(Add(u"Quake", u"text", NV_EVENT_KIND_EARTHQUAKE, UtcIn(-100 + i), never));
  EXPECT_FALSE(Add(u"Quake", u"one too many", NV_EVENT_KIND_EARTHQUAKE, UtcIn(-1), never));
  EXPECT_EQ(StoredCount(), NV_MAX_NOTIFICATION_EVENTS);
}

TEST_F(UpdaterNotifications, TheTwelfthBubbleOfARunIsNotShownButItsEventIsStored) {
  const SYSTEMTIME never = {};
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(Add(u"Quake", u"text", NV_EVENT_KIND_EARTHQUAKE, UtcIn(-100 + i), never));
  EXPECT_EQ(StoredCount(), 12);
  EXPECT_EQ(nvshell::CountNotifications(), 11);
  // Each new event sounded (the sound option is on).
  const std::string sounds = RunFile("sound.log");
  int beeps = 0;
  for (size_t at = sounds.find("\t0x30\n"); at != std::string::npos;
       at = sounds.find("\t0x30\n", at + 1))
    ++beeps;
  EXPECT_EQ(beeps, 12);
}

TEST_F(UpdaterNotifications, BubbleHtmlKeepsLineBreaksAndShowsWebMarkupAsText) {
  struct Case {
    const char16_t* text;
    const char16_t* html;
  };
  const Case cases[] = {
      {u"Storm\nGale", u"<html><body><p>Storm<br/>Gale</p></body></html>"},
      {u"M 7<br/>Coast", u"<html><body><p>M 7<br/>Coast</p></body></html>"},
      {u"<script>x</script> & \"y\"",
       u"<html><body><p>&lt;script&gt;x&lt;/script&gt; &amp; &quot;y&quot;</p></body></html>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::u16string(BuildNotificationHtml(c.text).GetText()), c.html);

  ASSERT_TRUE(Add(u"Bern", u"Line one\nLine two", NV_EVENT_KIND_ALERT, UtcIn(-1), SYSTEMTIME{}));
  std::u16string html;
  ASSERT_TRUE(nvshell::GetNotificationTexts(kClass, (DWORD)store_.GetAt(0)->m_Id, nullptr, &html));
  EXPECT_EQ(html, u"<html><body><p>Line one<br/>Line two</p></body></html>");
}

TEST_F(UpdaterNotifications, WithoutTheBubbleOptionEventsAreStoredWithoutBubbles) {
  SetOptions(NV_NOTIFY_OPTIONS_DEFAULT & ~NV_NOTIFY_SHELL);
  ASSERT_TRUE(Add(u"Bern", u"Storm", NV_EVENT_KIND_ALERT, UtcIn(-1), SYSTEMTIME{}));
  EXPECT_EQ(StoredCount(), 1);
  EXPECT_EQ(nvshell::CountNotifications(), 0);
  EXPECT_EQ(RunFile("sound.log"), "");  // the default options have no sound
}

TEST_F(UpdaterNotifications, OneShotNoticesAndTheIdsTheyUse) {
  envtest::InstallEnglishLibrary();
  DataPaths().Load();
  ResetFailureNotification();
  NotifyProxyAuthentication(&store_);
  NotifyProxyAuthentication(&store_);
  EXPECT_EQ(StoredCount(), 1);
  DWORD next = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"NextID", &next));
  EXPECT_EQ(next, 2u);
  // The overrun notice has no such limit; as kind 10 it updates its own earlier event.
  NotifyUpdateOverrun(&store_);
  NotifyUpdateOverrun(&store_);
  EXPECT_EQ(StoredCount(), 2);
}

// The storage warning, the proxy's request for a password and the run's failed downloads are
// all of the failure kind; each keeps a slot and a bubble of its own, and a later run's failures
// take the place of the earlier failures only.
TEST_F(UpdaterNotifications, EachNoticeOfTheFailureKindKeepsItsOwnSlot) {
  envtest::InstallEnglishLibrary();
  DataPaths().Load();
  ResetFailureNotification();
  ShowLowStorageWarning(&GetUpdaterNotificationEvents());
  NotifyProxyAuthentication(&GetUpdaterNotificationEvents());
  NotifyFailure(u"Maps for New York (USNY0996)");
  NotifyGatheredFailures();
  EXPECT_EQ(StoredCount(), 3);
  EXPECT_EQ(nvshell::CountNotifications(), 3);

  ResetFailureNotification();  // the next run
  NotifyFailure(u"Forecast for London (UKXX0085)");
  NotifyGatheredFailures();
  EXPECT_EQ(StoredCount(), 3);
  EXPECT_EQ(nvshell::CountNotifications(), 3);
  CNotificationEvents stored;
  stored.Load();
  int storage = 0, failures = 0;
  for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i) {
    const CNotificationEvent* event = stored.GetAt(i);
    if (!event) continue;
    const std::string text = nvtext::ToUtf8(event->m_Text.GetText());
    storage += text.find("nearly full") != std::string::npos;
    failures += text == "Download failed: Forecast for London (UKXX0085)";
  }
  EXPECT_EQ(storage, 1);
  EXPECT_EQ(failures, 1);
}

// A download told as failed by an earlier run that stores after all takes itself out of that
// run's notification: the bubble names the rest, and goes when nothing is left. The heading and
// the names are the language library's, as the run told them.
TEST_F(UpdaterNotifications, AWithdrawnFailureTakesItselfOutOfAnEarlierRunsBubble) {
  envtest::InstallEnglishLibrary();
  DataPaths().Load();
  ResetFailureNotification();
  NotifyFailure(u"Maps for New York (USNY0996)");
  NotifyFailure(u"Forecast for London (UKXX0085)");
  NotifyGatheredFailures();
  auto told = [] {
    CNotificationEvents stored;
    stored.Load();
    std::u16string title, html;
    for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i) {
      const CNotificationEvent* event = stored.GetAt(i);
      if (event && event->m_Kind == NV_EVENT_KIND_FAILURE &&
          nvshell::GetNotificationTexts(kClass, (DWORD)event->m_Id, &title, &html))
        return nvtext::ToUtf8(html);
    }
    return std::string();
  };
  ASSERT_NE(told().find("(2):<br/>Maps for New York"), std::string::npos) << told();

  ResetFailureNotification();  // the next run
  WithdrawFailure(u"Maps for New York (USNY0996)");
  EXPECT_EQ(told(), "<html><body><p>Download failed: Forecast for London (UKXX0085)</p></body></html>");
  EXPECT_EQ(StoredCount(), 1);
  WithdrawFailure(u"Forecast for London (UKXX0085)");
  EXPECT_EQ(StoredCount(), 0);
  EXPECT_EQ(nvshell::CountNotifications(), 0) << "the bubble outlived its failures";
}

// A notification's text read back as it was composed; what only its count named stays counted.
TEST(FailedDownloads, ATextIsReadBackAndToldAgainWithoutAWithdrawnFailure) {
  const struct {
    const char16_t* text;
    const char16_t* withdrawn;
    const char16_t* after;
  } cases[] = {
      {u"Download failed: A", u"A", u""},
      {u"Download failed (2):\nA\nB", u"A", u"Download failed: B"},
      {u"Download failed (6):\nA\nB\nC\nand 3 more", u"B", u"Download failed (5):\nA\nC\nand 3 more"},
      {u"Download failed (4):\nA\nB\nC\nD", u"E", u"Download failed (4):\nA\nB\nC\nD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    auto told = CDownloadFailures::Read(u"Download failed", c.text, u"and %d more");
    ASSERT_TRUE(told.has_value());
    std::erase(told->named, std::u16string(c.withdrawn));
    EXPECT_EQ(CDownloadFailures::Retell(u"Download failed", *told, u"and %d more"), c.after);
  }
  EXPECT_FALSE(CDownloadFailures::Read(u"Download failed", u"A proxy asks for a password", u"and %d more"));
}

// A stored NextID at the largest id gives its event that id and starts the numbering again at 1,
// passing an id an event still holds; one beyond an id's range counts as missing. An increment
// past the largest int would be undefined and store a negative id.
TEST_F(UpdaterNotifications, IdsStartAgainAtOneAfterTheLargest) {
  const auto storedNext = [] {
    DWORD next = 0;
    EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"NextID", &next));
    return next;
  };
  const auto idOfKind = [](int kind) {
    CNotificationEvents store;
    store.Load();
    for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i)
      if (store.GetAt(i) && store.GetAt(i)->m_Kind == kind) return store.GetAt(i)->m_Id;
    return 0;
  };
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"NextID", 1));
  ASSERT_TRUE(Add(u"Bern", u"Storm", NV_EVENT_KIND_ALERT, UtcIn(-1), SYSTEMTIME{}, 1));
  ASSERT_EQ(idOfKind(NV_EVENT_KIND_ALERT), 1);

  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"NextID", 0x7FFFFFFF));
  ASSERT_TRUE(Add(u"Earthquake", u"M 6.9", NV_EVENT_KIND_EARTHQUAKE, UtcIn(-30), SYSTEMTIME{}));
  EXPECT_EQ(idOfKind(NV_EVENT_KIND_EARTHQUAKE), 0x7FFFFFFF);
  EXPECT_EQ(storedNext(), 1u);
  ASSERT_TRUE(Add(u"Overrun", u"Too long", NV_EVENT_KIND_OVERRUN, UtcIn(-1), SYSTEMTIME{}));
  EXPECT_EQ(idOfKind(NV_EVENT_KIND_OVERRUN), 2) << "1 is still the alert's";
  EXPECT_EQ(storedNext(), 3u);

  for (const DWORD beyond : {0x80000000u, 0xFFFFFFFFu}) {
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"NextID", beyond));
    EXPECT_EQ(GetNextNotificationId(), 1);
  }
  EXPECT_EQ(StoredCount(), 3);
}

// The run's failed downloads make one text: one failure on the heading's line, a few each on a
// line of their own under their number, many as the first three and the number of the rest. A
// failure noted twice counts once, one withdrawn (it stored after all) not at all.
TEST(FailedDownloads, OneTextNamesEveryFailureOrTheirNumberWithTheFirstFew) {
  const std::vector<std::u16string> six = {u"A", u"B", u"C", u"D", u"E", u"F"};
  const struct {
    size_t count;
    const char16_t* text;
  } cases[] = {
      {0, u""},
      {1, u"Download failed: A"},
      {4, u"Download failed (4):\nA\nB\nC\nD"},
      {6, u"Download failed (6):\nA\nB\nC\nand 3 more"},
  };
  for (const auto& c : cases) {
    const std::vector<std::u16string> some(six.begin(), six.begin() + (long)c.count);
    EXPECT_EQ(CDownloadFailures::Compose(u"Download failed", some, u"and %d more"), c.text) << c.count;
  }
  CDownloadFailures failures;
  for (const char16_t* what : {u"A", u"B", u"A", u"C"}) failures.Note(what);
  failures.Withdraw(u"B");
  EXPECT_EQ(failures.Take(), (std::vector<std::u16string>{u"A", u"C"}));
  EXPECT_TRUE(failures.Take().empty()) << "the next run gathers afresh";
}

}  // namespace
