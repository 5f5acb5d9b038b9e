// Shell notification bubbles kept on the device: added, found, updated field by field and taken
// away, with every change in run/notifications.log; MessageBeep's sound in run/sound.log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/device/device.h"
#include "platform/shell/notification.h"
#include "platform/testing/testing.h"

namespace {

const CLSID kClass = {0x5C44DD0E, 0xBDA3, 0x4859, {0xBB, 0xAD, 0x91, 0x5E, 0x75, 0x73, 0xCC, 0xB6}};

// A log that does not exist reads as an empty string, so the find checks on it simply fail.
std::string RunFile(const char* name) {
  std::ifstream in(nvdev::RunDir() + "/" + name);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The record keeps the two pointers as given, so the texts must outlive it; the tests pass
// literals.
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
  // The lookup leaves the texts out; they are read with GetNotificationTexts below.
  EXPECT_EQ(found.pszTitle, nullptr);
  EXPECT_EQ(SHNotificationGetData(&kClass, 4, &found), ERROR_NOT_FOUND);

  // Only the fields the mask names change.
  SHNOTIFICATIONDATA change = Bubble(3, u"Calm", u"ignored");
  // The change also carries another HTML text, but the mask names only the title, so the stored
  // HTML must survive.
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
  // Fields are separated by tabs, and the line break in the HTML is written as a backslash and an
  // n, which keeps each record on one line.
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

namespace {

// A device on the host's desktop hands its bubbles to the host's notify-send, texts as plain
// arguments after "--"; a headless one does not.
TEST(ShellNotification, ShownOnTheHostDesktopThroughNotifySend) {
  const std::string dir = nvtest::DeviceRoot() + "/host-path";
  std::filesystem::create_directories(dir);
  setenv("PATH", dir.c_str(), 1);
  const std::string fifo = dir + "/reply";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("NV_TEST_REPLY", fifo.c_str(), 1);
  {
    // The inner block closes the stream, so the script is completely written before it is made
    // executable and run.
    std::ofstream s(dir + "/notify-send");
    // The script replies with the number of its arguments and then each argument on a line of its
    // own.
    s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$NV_TEST_REPLY\"\n";
  }
  chmod((dir + "/notify-send").c_str(), 0755);
  // Opened before a bubble is added, because the script's open for writing blocks until there is a
  // reader. O_NONBLOCK lets this open return although no writer exists yet.
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);

  SHNOTIFICATIONDATA headless = Bubble(1, u"Quiet", u"text");
  ASSERT_EQ(SHNotificationAdd(&headless), ERROR_SUCCESS);

  setenv("NIMBOVA_DISPLAY", "sdl", 1);
  // The title starts with a dash to show that it is not taken for an option, and $(id) must arrive
  // unexpanded. The markup becomes plain text: &amp; turns into & and <br/> into a line break, so
  // the body fills two lines of the reply though it is one of four arguments.
  SHNOTIFICATIONDATA data = Bubble(2, u"-v Bern", u"<html><body><p>Storm &amp; hail<br/>$(id)</p></body></html>");
  ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
  std::string got;
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    // Gives up after 5 seconds without an event. A read of 0 bytes means the writer has closed,
    // and it ends the loop only once something has arrived.
    if (poll(&p, 1, 5000) <= 0) break;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, (size_t)n);
    else if (n == 0 && !got.empty()) break;
  }
  close(fd);
  // Only the second bubble reached the host.
  EXPECT_EQ(got, "4\n--app-name=Nimbova\n--\n-v Bern\nStorm & hail\n$(id)\n");
}

}  // namespace
