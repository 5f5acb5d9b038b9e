// The notification event store: the registry text in both forms, loading with its limits,
// expiry, the choice of the event to show, headlines and deletion with the shell's bubble.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/notifications/NotificationEvents.h"
#include "core/registry/Registry.h"
#include "core/time/Calendar.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/shell/notification.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

void NoPause(DWORD) {}

class NotificationStore : public ::testing::Test {
 protected:
  void SetUp() override { SetNotificationPause(NoPause); }
};

void Store(int id, const std::u16string& text) {
  const std::u16string name = nvtext::FromUtf8(std::to_string(id));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, name.c_str(), text.c_str()));
}

bool Stored(int id) {
  std::u16string text;
  return RegReadString(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, nvtext::FromUtf8(std::to_string(id)).c_str(),
                       &text);
}

// The UTC time now moved by some hours, in the stored form.
std::u16string StampIn(double hours) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  AddToSystemTime(&t, 0, 0, 0, 0, (int)(hours * 60), 0);
  WCHAR text[32];
  _snwprintf(text, 32, u"%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return text;
}

std::u16string Event(const std::u16string& when, const std::u16string& expires, int kind, const std::u16string& tail) {
  return when + u":" + expires + u":" + nvtext::FromUtf8(std::to_string(kind)) + u":0:-1:-1:-1:" + tail;
}

TEST_F(NotificationStore, EventTextsReadInBothForms) {
  struct Case {
    const char16_t* text;
    bool loads;
    int kind;
    int lParam;
    int key;
    const char16_t* title;
    const char16_t* body;
  };
  const Case cases[] = {
      {u"20090314143000:20090314173000:7:2:3:0:-1:Bern|Storm warning", true, 7, 2, 3, u"Bern", u"Storm warning"},
      // The older form without the kind.
      {u"20090314143000:00000000000000:2:3:0:-1:Bern|Gale", true, -1, 2, 3, u"Bern", u"Gale"},
      // Without "|" everything after the numbers is the text.
      {u"20090314143000:00000000000000:5:0:-1:-1:-1:M 6.8 - Near Coast", true, 5, 0, -1, u"", u"M 6.8 - Near Coast"},
      // A colon in the title stays in the title.
      {u"20090314143000:00000000000000:7:2:3:0:-1:Station: LSZH|Fog", true, 7, 2, 3, u"Station: LSZH", u"Fog"},
      {u"20090314143000:00000000000000:7:2:3:0:-1:Title only|", false, 7, 2, 3, u"Title only", u""},
      {u"no numbers here", false, -1, 0, -1, u"", u""},
      // A number beyond an int is a damaged text, not another kind or key.
      {u"20090314143000:00000000000000:4294967303:2:3:0:-1:Bern|Storm", false, -1, 0, -1, u"", u""},
      {u"20090314143000:00000000000000:7:2:4294967299:0:-1:Bern|Storm", false, -1, 0, -1, u"", u""},
      {u"20090314143000:00000000000000:2:3:0:-99999999999:Bern|Gale", false, -1, 0, -1, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    CNotificationEvent event;
    EXPECT_EQ(event.ParseText(c.text), c.loads);
    if (!c.loads && c.body[0] == 0 && c.title[0] == 0) continue;
    EXPECT_EQ(event.m_Kind, c.kind);
    EXPECT_EQ(event.m_lParam, c.lParam);
    EXPECT_EQ(event.m_Key, c.key);
    EXPECT_EQ(std::u16string(event.m_Title.GetText()), c.title);
    EXPECT_EQ(std::u16string(event.m_Text.GetText()), c.body);
    EXPECT_EQ(event.m_EventTime.wYear, 2009);
    EXPECT_EQ(event.m_EventTime.wHour, 14);
  }
}

// Only the names events are saved under load: one beyond an id's range would wrap onto an id
// another event holds, and the two would share a slot's id.
TEST_F(NotificationStore, ValueNamesBeyondAnIdsRangeDoNotLoad) {
  Store(1, Event(StampIn(-1), u"00000000000000", 7, u"A|alert"));
  const std::u16string wrapped = Event(StampIn(-2), u"00000000000000", 7, u"B|alert");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, u"4294967297",
                                      wrapped.c_str()));
  Store(5, Event(StampIn(-3), u"00000000000000", 5, u"C|quake"));
  CNotificationEvents store;
  store.Load();
  int loaded = 0;
  for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i) loaded += store.GetAt(i) != nullptr;
  EXPECT_EQ(loaded, 2);
  ASSERT_TRUE(store.FindEventById(1));
  EXPECT_EQ(std::u16string(store.FindEventById(1)->m_Title.GetText()), u"A");
  EXPECT_TRUE(store.FindEventById(5));
}

TEST_F(NotificationStore, SaveWritesTheKindCarryingFormAndLoadReadsItBack) {
  CNotificationEvent event;
  EXPECT_FALSE(event.Save());  // id 0 is not stored
  event.m_Id = 12;
  event.m_EventTime = {2009, 3, 0, 14, 14, 30, 0, 0};
  event.m_ExpiryTime = {2009, 3, 0, 14, 17, 30, 0, 0};
  event.m_Kind = 7;
  event.m_lParam = 2;
  event.m_Key = 3;
  event.m_Number3 = 0;
  event.m_Title.Set(u"Bern");
  event.m_Text.Set(u"Storm warning");
  ASSERT_TRUE(event.Save());
  std::u16string text;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, u"12", &text));
  EXPECT_EQ(text, u"20090314143000:20090314173000:7:2:3:0:-1:Bern|Storm warning");

  CNotificationEvent back;
  ASSERT_TRUE(back.Load(12));
  EXPECT_EQ(back.m_Id, 12);
  EXPECT_EQ(back.m_ExpiryTime.wHour, 17);
  EXPECT_EQ(std::u16string(back.m_Text.GetText()), u"Storm warning");
  EXPECT_FALSE(back.Load(13));

  // A text too long for the store is cut to its limit, never past it.
  event.m_Text.Set(std::u16string(2000, u'x').c_str());
  ASSERT_TRUE(event.Save());
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, u"12", &text));
  EXPECT_EQ(text.size(), (size_t)NV_EVENT_TEXT_MAX);

  // An empty text deletes the value.
  event.m_Text.Clear();
  EXPECT_TRUE(event.Save());
  EXPECT_FALSE(Stored(12));
}

// A "|" ends the title when an event is read back, so one inside a title or text is stored as
// "/": "Stoke | Trent" stays the title and the text stays whole.
TEST_F(NotificationStore, ABarInATitleOrTextIsStoredAsASlash) {
  const struct {
    const char16_t* title;
    const char16_t* text;
    const char16_t* titleBack;
    const char16_t* textBack;
  } cases[] = {
      {u"Stoke | Trent", u"Gale warning", u"Stoke / Trent", u"Gale warning"},
      {u"Stoke-on-Trent", u"Gale | then rain", u"Stoke-on-Trent", u"Gale / then rain"},
      {u"|", u"||", u"/", u"//"},
      {u"Bern: city", u"Storm", u"Bern: city", u"Storm"},
  };
  int id = 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.title));
    CNotificationEvent event;
    event.m_Id = ++id;
    event.m_EventTime = {2026, 6, 0, 21, 14, 30, 0, 0};
    event.m_Kind = 7;
    event.m_Title.Set(c.title);
    event.m_Text.Set(c.text);
    ASSERT_TRUE(event.Save());
    CNotificationEvent back;
    ASSERT_TRUE(back.Load(id));
    EXPECT_EQ(std::u16string(back.m_Title.GetText()), c.titleBack);
    EXPECT_EQ(std::u16string(back.m_Text.GetText()), c.textBack);
    EXPECT_EQ(back.m_Kind, 7);
  }
}

TEST_F(NotificationStore, LoadTakesAtMostTwentyAndStopsAtAValueThatDoesNotRead) {
  for (int id = 1; id <= 25; ++id) Store(id, Event(StampIn(-1), u"00000000000000", 5, u"T|quake " + nvtext::FromUtf8(std::to_string(id))));
  CNotificationEvents store;
  store.Load();
  int loaded = 0;
  for (int i = 0; i < 25; ++i) loaded += store.GetAt(i) != nullptr;
  EXPECT_EQ(loaded, 20);

  // In the registry's order: a name that is no number is skipped; the values after one that
  // does not read are not loaded.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY), ERROR_SUCCESS);
  Store(1, Event(StampIn(-1), u"00000000000000", 5, u"T|first"));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, u"name", u"x"));
  Store(2, Event(StampIn(-1), u"00000000000000", 5, u"T|second"));
  Store(3, u"garbage");
  Store(4, Event(StampIn(-1), u"00000000000000", 5, u"T|after"));
  store.Load();
  loaded = 0;
  for (int i = 0; i < 20; ++i) loaded += store.GetAt(i) != nullptr;
  EXPECT_EQ(loaded, 2);
  EXPECT_NE(store.FindEventById(2), nullptr);
  EXPECT_EQ(store.FindEventById(4), nullptr);
  EXPECT_EQ(store.FindEventById(3), nullptr);
}

TEST_F(NotificationStore, ExpiredEventsGoOnLoadAndTheOnesWithoutExpiryStay) {
  Store(1, Event(StampIn(-3), StampIn(-1.0 / 60), 7, u"A|expired a minute ago"));
  Store(2, Event(StampIn(-3), u"00000000000000", 7, u"B|never expires"));
  Store(3, Event(StampIn(-3), StampIn(2), 7, u"C|expires later"));
  CNotificationEvents store;
  store.Load();
  EXPECT_EQ(store.FindEventById(1), nullptr);
  EXPECT_FALSE(Stored(1));
  EXPECT_NE(store.FindEventById(2), nullptr);
  EXPECT_NE(store.FindEventById(3), nullptr);
}

TEST_F(NotificationStore, TheEventToShow) {
  // Two that expire: the one that expires later, even with a newer event without expiry.
  Store(1, Event(StampIn(-5), StampIn(1), 5, u"A|expires soon"));
  Store(2, Event(StampIn(-5), StampIn(4), 5, u"B|expires later"));
  Store(3, Event(StampIn(-0.5), u"00000000000000", 5, u"C|newest"));
  CNotificationEvents store;
  store.Load();
  ASSERT_NE(store.GetNextEvent(), nullptr);
  EXPECT_EQ(store.GetNextEvent()->m_Id, 2);

  // Without expiring events: the newest one in the past; one dated in the future is never it.
  EXPECT_TRUE(store.DeleteEventById(1));
  EXPECT_TRUE(store.DeleteEventById(2));
  Store(4, Event(StampIn(-2), u"00000000000000", 5, u"D|older"));
  Store(5, Event(StampIn(3), u"00000000000000", 5, u"E|future"));
  store.Load();
  ASSERT_NE(store.GetNextEvent(), nullptr);
  EXPECT_EQ(store.GetNextEvent()->m_Id, 3);
  EXPECT_TRUE(store.DeleteEventById(3));
  EXPECT_TRUE(store.DeleteEventById(4));
  ASSERT_NE(store.FindEventById(5), nullptr);
  EXPECT_EQ(store.GetNextEvent(), nullptr);
}

TEST_F(NotificationStore, Headlines) {
  CNotificationEvents store;
  CNotificationEvent alert;
  ASSERT_TRUE(alert.ParseText(u"20090314143000:00000000000000:7:2:3:0:-1:Bern|Storm"));
  EXPECT_EQ(std::u16string(store.GetEventTitle(&alert).GetText()), u"Bern");
  CNotificationEvent quake;
  ASSERT_TRUE(quake.ParseText(u"20090314143000:00000000000000:5:0:-1:-1:-1:Quake|M 7"));
  const std::u16string headline = store.GetEventTitle(&quake).GetText();
  ASSERT_GT(headline.size(), 7u);
  EXPECT_EQ(headline.substr(headline.size() - 7), u": Quake");
  CNotificationEvent old;
  ASSERT_TRUE(old.ParseText(u"20070314143000:00000000000000:0:-1:-1:-1:Old|text"));
  EXPECT_EQ(std::u16string(store.GetEventTitle(&old).GetText()), u"Old");
  EXPECT_TRUE(store.GetEventTitle(nullptr).IsEmpty());
}

TEST_F(NotificationStore, NextIdAndDeletion) {
  EXPECT_EQ(GetNextNotificationId(), 1);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"NextID", 0));
  EXPECT_EQ(GetNextNotificationId(), 1);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"NextID", 41));
  EXPECT_EQ(CNotificationEvents().m_NextId, 41);

  Store(7, Event(StampIn(-1), u"00000000000000", 7, u"A|alert"));
  const CLSID clsid = NV_NOTIFICATION_CLASS;
  SHNOTIFICATIONDATA bubble = {};
  bubble.cbStruct = sizeof bubble;
  bubble.dwID = 7;
  bubble.clsid = clsid;
  ASSERT_EQ(SHNotificationAdd(&bubble), ERROR_SUCCESS);
  CNotificationEvents store;
  store.Load();
  EXPECT_FALSE(store.DeleteEventByIndex(20));
  EXPECT_FALSE(store.DeleteEventByIndex(5));
  EXPECT_TRUE(store.DeleteEventByIndex(0));
  EXPECT_FALSE(Stored(7));
  SHNOTIFICATIONDATA found = {};
  EXPECT_EQ(SHNotificationGetData(&clsid, 7, &found), ERROR_NOT_FOUND);
}

}  // namespace

namespace {

TEST_F(NotificationStore, TheNoteIsARedFrameAroundALightYellowNote) {
  Store(4, u"20090314143000:00000000000000:7:2:3:0:-1:Bern|Storm warning for the whole afternoon and evening");
  CNotificationEvents store;
  store.Load();
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(store.DrawEvent(screen, 0, 0, 240, 320, 99), nullptr);
  std::unique_ptr<TMyHdc> note = store.DrawEvent(screen, 0, 0, 240, 320, 4);
  ReleaseDC(nullptr, screen);
  ASSERT_NE(note, nullptr);
  // 240 less the 30 pixels of margin, at the screen's 96 DPI.
  EXPECT_EQ(note->GetWidth(), 210);
  // Two lines of headline and text at least, wrapped to the width.
  EXPECT_GT(note->GetHeight(), 20);
  HDC dc = note->GetDC();
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, note->GetHeight() - 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 205, note->GetHeight() / 2), RGB(252, 246, 221));
  // Some black text inside.
  int dark = 0;
  for (int y = 0; y < note->GetHeight(); ++y)
    for (int x = 0; x < note->GetWidth(); ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      dark += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
    }
  EXPECT_GT(dark, 20);
}

}  // namespace

TEST(NotificationOptions, AMissingWordIsTheDefaultStoredForEveryProgram) {
  DWORD stored = 0;
  ASSERT_FALSE(RegReadDword(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options", &stored));
  EXPECT_EQ(LoadNotificationOptions(nullptr), 0x1010Eu);
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options", &stored));
  EXPECT_EQ(stored, 0x1010Eu);
  ASSERT_TRUE(SaveNotificationOptions(nullptr, 0x30100u));
  EXPECT_EQ(LoadNotificationOptions(nullptr), 0x30100u);
  EXPECT_EQ(ReadNotificationOptions(), 0x30100u);
}
