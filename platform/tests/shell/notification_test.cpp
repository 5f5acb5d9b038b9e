// Shell notification bubbles kept on the device: added, found, updated field by field and taken
// away, with every change in run/notifications.log; MessageBeep's sound in run/sound.log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/device/device.h"
#include "platform/shell/notification.h"
#include "platform/testing/testing.h"

namespace {

const CLSID kClass = {0x5C44DD0E, 0xBDA3, 0x4859, {0xBB, 0xAD, 0x91, 0x5E, 0x75, 0x73, 0xCC, 0xB6}};

std::string RunFile(const char* name) {
  std::ifstream in(nvdev::RunDir() + "/" + name);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

SHNOTIFICATIONDATA Bubble(DWORD id, LPCWSTR title, LPCWSTR html) {
  SHNOTIFICATIONDATA data = {};
  data.cbStruct = sizeof data;
  data.dwID = id;
  data.npPriority = SHNP_INFORM;
  data.csDuration = 60;
  data.clsid = kClass;
  data.pszTitle = title;
  data.pszHTML = html;
  data.lParam = 7;
  return data;
}

TEST(ShellNotification, AddFindUpdateRemove) {
  SHNOTIFICATIONDATA data = Bubble(3, u"Storm", u"<p>Gale\nwarning</p>");
  ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
  EXPECT_EQ(nvshell::CountNotifications(), 1);

  SHNOTIFICATIONDATA found = {};
  ASSERT_EQ(SHNotificationGetData(&kClass, 3, &found), ERROR_SUCCESS);
  EXPECT_EQ(found.lParam, 7);
  EXPECT_EQ(found.csDuration, 60u);
  EXPECT_EQ(found.npPriority, SHNP_INFORM);
  EXPECT_EQ(found.pszTitle, nullptr);
  EXPECT_EQ(SHNotificationGetData(&kClass, 4, &found), ERROR_NOT_FOUND);

  // Only the fields the mask names change.
  SHNOTIFICATIONDATA change = Bubble(3, u"Calm", u"ignored");
  ASSERT_EQ(SHNotificationUpdate(SHNUM_TITLE, &change), ERROR_SUCCESS);
  std::u16string title, html;
  ASSERT_TRUE(nvshell::GetNotificationTexts(kClass, 3, &title, &html));
  EXPECT_EQ(title, u"Calm");
  EXPECT_EQ(html, u"<p>Gale\nwarning</p>");

  SHNOTIFICATIONDATA other = Bubble(9, u"x", u"y");
  EXPECT_EQ(SHNotificationUpdate(SHNUM_TITLE, &other), ERROR_NOT_FOUND);
  EXPECT_EQ(SHNotificationRemove(&kClass, 3), ERROR_SUCCESS);
  EXPECT_EQ(SHNotificationRemove(&kClass, 3), ERROR_NOT_FOUND);
  EXPECT_EQ(nvshell::CountNotifications(), 0);

  const std::string log = RunFile("notifications.log");
  EXPECT_NE(log.find("\tadd\t{5C44DD0E-BDA3-4859-BBAD-915E7573CCB6}\t3\tStorm\t<p>Gale\\nwarning</p>\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\tupdate\t"), std::string::npos);
  EXPECT_NE(log.find("\tremove\t"), std::string::npos);
}

TEST(ShellNotification, RefusesARecordOfTheWrongSize) {
  SHNOTIFICATIONDATA data = Bubble(1, u"a", u"b");
  data.cbStruct = 12;
  EXPECT_EQ(SHNotificationAdd(&data), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SHNotificationAdd(nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(nvshell::CountNotifications(), 0);
}

TEST(MessageBeepSound, IsWrittenToTheSoundLog) {
  EXPECT_TRUE(MessageBeep(0x30));
  EXPECT_NE(RunFile("sound.log").find("\t0x30\n"), std::string::npos);
}

}  // namespace
