// The GPS receiver on a serial port, played by a pseudo-terminal: reading lines, looking for
// the receiver on the device's ports, and reading a fix within a time limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/signalling/StopFlag.h"
#include "fetch/gps/GPSPort.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/pseudo_terminal.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

using nvtest::NmeaSentence;

const std::string kGga =
    NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string kRmcA = NmeaSentence("GPRMC,123519,A,5130.000,N,00007.800,W,0.0,0.0,141226,,");
const std::string kRmcB = NmeaSentence("GPRMC,123520,A,5131.000,N,00007.800,W,0.0,0.0,141226,,");
const std::string kNoFix = NmeaSentence("GPGGA,123519,,,,,0,00,,,M,,M,,");

struct Fix {
  double latitude = -99.0, longitude = -99.0, altitude = -1.0;
  SYSTEMTIME time{};
};

bool Read(const char16_t* port, Fix* fix, DWORD limitMs, bool setClock = false,
          const CStopFlag* stop = nullptr) {
  CStopFlag never;
  CGPSPort gps;
  return GetPosition(&gps, port, &fix->latitude, &fix->longitude, &fix->altitude, &fix->time,
                     setClock, Deadline::In(limitMs), stop ? stop : &never);
}

TEST(GpsPort, LinesEndAtCrOrLfAndAt190Characters) {
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(3);
  CGPSPort port;
  ASSERT_TRUE(port.Open(u"COM3:"));
  ASSERT_TRUE(pty.Write("abc\r\n" + std::string(200, 'x') + "\r\n"));
  const Deadline deadline = Deadline::In(600000);
  EXPECT_EQ(nvtext::ToUtf8(port.ReadLine(deadline)), "abc\r\n");
  EXPECT_EQ(nvtext::ToUtf8(port.ReadLine(deadline)), "\r\n");  // the LF after the CR
  EXPECT_EQ(nvtext::ToUtf8(port.ReadLine(deadline)), std::string(190, 'x') + "\r\n");
  EXPECT_EQ(nvtext::ToUtf8(port.ReadLine(deadline)), std::string(10, 'x') + "\r\n");
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.Open(u"COM4:"));  // no such port
}

// A receiver that sends a byte now and then and never ends its line: a line of 190 bytes once
// took almost three minutes, whatever the limit, as the limit was looked at only between lines.
// Each read now waits no longer than the deadline leaves, so the line, and the reading, end
// with it.
TEST(GpsPort, ADrippingReceiverEndsTheReadingAtItsDeadline) {
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(4);
  pty.Play({"$"}, 300);
  CGPSPort port;
  ASSERT_TRUE(port.Open(u"COM4:"));
  const DWORD start = GetTickCount();
  const std::string line = nvtext::ToUtf8(port.ReadLine(Deadline::In(1500)));
  const DWORD took = GetTickCount() - start;
  port.Close();
  // A handful of bytes, not 190; the drip would take 57 s for the whole line.
  EXPECT_LT(line.size(), 60u) << line;
  EXPECT_GE(took, 1400u);
  EXPECT_LT(took, 30000u);

  Fix fix;
  const DWORD before = GetTickCount();
  EXPECT_FALSE(Read(u"COM4:", &fix, 1500));
  EXPECT_LT(GetTickCount() - before, 30000u);
  EXPECT_EQ(fix.latitude, -99.0);
  // Once the deadline has passed, nothing more is read.
  ASSERT_TRUE(port.Open(u"COM4:"));
  const Deadline passed = Deadline::In(0);
  BYTE byte = 1;
  EXPECT_EQ(port.ReadByte(&byte, passed), 0);
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(port.ReadError(), 0u);
  EXPECT_EQ(nvtext::ToUtf8(port.ReadLine(passed)), "\r\n");
}

// An altitude is a height of the ground or not far above it: a number past that (an infinity,
// 1e300, which the options stored cut) is not taken, while the fix's position is.
TEST(GpsPort, AnAltitudeOutOfRangeIsNotTaken) {
  struct Case {
    const char* altitude;
    double taken;  // -1: the output as it was
  } cases[] = {{"545.4", 545.4}, {"1e300", -1.0}, {"inf", -1.0}, {"nan", -1.0},
               {"50001", -1.0},  {"-1001", -1.0}, {"-20", -1.0}, {"49999.5", 49999.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.altitude);
    nvtest::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    pty.MapAsPort(1);
    pty.Play({NmeaSentence(std::string("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,") +
                           c.altitude + ",M,46.9,M,,")},
             20);
    Fix fix;
    ASSERT_TRUE(Read(u"COM1:", &fix, 600000));
    EXPECT_NEAR(fix.latitude, 48.1173, 1e-6);
    EXPECT_EQ(fix.altitude, c.taken);
  }
}

TEST(GpsPort, AGgaFixEndsTheReadingAtOnceWithItsAltitude) {
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(1);
  pty.Play({kNoFix, "garbage\r\n", kGga}, 20);
  SYSTEMTIME clock{};
  clock.wYear = 2026;
  clock.wMonth = 12;
  clock.wDay = 14;
  clock.wHour = 9;
  ASSERT_TRUE(SetSystemTime(&clock));
  Fix fix;
  // A limit far beyond the test's length: the GGA fix ends the reading.
  ASSERT_TRUE(Read(u"COM1:", &fix, 600000, true));
  EXPECT_NEAR(fix.latitude, 48.1173, 1e-6);
  EXPECT_NEAR(fix.longitude, -11.516666, 1e-6);
  EXPECT_NEAR(fix.altitude, 545.4, 1e-9);
  EXPECT_EQ(fix.time.wHour, 12);
  EXPECT_EQ(fix.time.wMinute, 35);
  // The device clock was set to the fix.
  SYSTEMTIME now;
  GetSystemTime(&now);
  EXPECT_EQ(now.wDay, 14);
  EXPECT_EQ(now.wHour, 12);
  EXPECT_EQ(now.wMinute, 35);
}

TEST(GpsPort, OtherKindsGiveTheLastPositionAtTheLimit) {
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(2);
  pty.Play({kRmcA, kRmcB}, 20);
  Fix fix;
  ASSERT_TRUE(Read(u"COM2:", &fix, 700));
  EXPECT_GT(fix.latitude, 51.49);
  EXPECT_LT(fix.latitude, 51.53);
  EXPECT_NEAR(fix.longitude, 0.13, 1e-9);
  EXPECT_EQ(fix.altitude, -1.0);  // only a GGA fix gives one
  EXPECT_EQ(fix.time.wYear, 2026);
}

TEST(GpsPort, NoFixLeavesTheOutputsAsTheyWere) {
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(2);
  pty.Play({kNoFix, NmeaSentence("GPRMC,123519,V,5130.000,N,00007.800,W,0.0,0.0,141226,,")}, 20);
  Fix fix;
  EXPECT_FALSE(Read(u"COM2:", &fix, 400));
  EXPECT_EQ(fix.latitude, -99.0);
  EXPECT_EQ(fix.altitude, -1.0);
  // A set stop flag, a limit of 0 or a missing port read nothing.
  CStopFlag stop;
  stop.Set();
  EXPECT_FALSE(Read(u"COM2:", &fix, 600000, false, &stop));
  EXPECT_FALSE(Read(u"COM2:", &fix, 0));
  EXPECT_FALSE(Read(u"COM9:", &fix, 1000));
}

// A receiver that went away (its terminal closed, so its port no longer opens) was asked again
// at once by the updater, which asks until its limit has passed: a whole processor for the
// limit's length. Each attempt now waits about the receiver's sentence interval first.
TEST(GpsPort, APortThatWentAwayIsTriedAgainOnlyAfterAPause) {
  {
    nvtest::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    pty.MapAsPort(7);
  }
  CGPSPort port;
  CStopFlag never;
  Fix fix;
  // One add, one deadline, asked until it has passed: whether a call tries again itself or its
  // caller does, the opens are paced.
  const DWORD limitMs = 3000;
  const Deadline add = Deadline::In(limitMs);
  unsigned attempts = 0;
  while (!add.Passed()) {
    EXPECT_FALSE(GetPosition(&port, u"COM7:", &fix.latitude, &fix.longitude, &fix.altitude,
                             &fix.time, false, add, &never));
    ++attempts;
  }
  EXPECT_GE(port.OpenCount(), attempts);
  EXPECT_LE(port.OpenCount(), limitMs / 1000 + 2);
  EXPECT_EQ(fix.latitude, -99.0);
}

TEST(GpsPort, TheReceiverIsLookedForOnPorts0To59) {
  struct Case {
    int port;
    bool found;
  } cases[] = {{0, true}, {59, true}, {60, false}};
  // Only the ports of this test.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Platform\\SerialPorts");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    nvtest::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    pty.MapAsPort(c.port);
    pty.Play({kRmcA}, 20);
    CGPSPort port;
    std::u16string name = u"unchanged";
    EXPECT_EQ(FindGPSPort(&port, &name), c.found);
    EXPECT_EQ(nvtext::ToUtf8(name), c.found ? "COM" + std::to_string(c.port) + ":" : "unchanged");
    EXPECT_FALSE(port.IsOpen());
    // The next case maps another port; this one's entry goes with its terminal.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Platform\\SerialPorts", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const std::u16string value = nvtext::FromUtf8("COM" + std::to_string(c.port));
    RegDeleteValueW(key, value.c_str());
    RegCloseKey(key);
  }
}

SYSTEMTIME Now() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return now;
}

void SetClock(WORD year, WORD month, WORD day, WORD hour) {
  SYSTEMTIME clock{};
  clock.wYear = year;
  clock.wMonth = month;
  clock.wDay = day;
  clock.wHour = hour;
  ASSERT_TRUE(SetSystemTime(&clock));
}

TEST(GpsPort, AFixTimeThatIsNotRealNeverSetsTheClock) {
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"a time of day out of its ranges",
       NmeaSentence("GPGGA,256199,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,")},
      {"31 February", NmeaSentence("GPRMC,123519,A,5130.000,N,00007.800,W,0.0,0.0,310226,,")},
      {"before the suite was built",
       NmeaSentence("GPRMC,123519,A,5130.000,N,00007.800,W,0.0,0.0,141225,,")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nvtest::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    pty.MapAsPort(1);
    pty.Play({c.line, c.line}, 20);
    SetClock(2026, 12, 14, 9);
    Fix fix;
    // The position is still good; only the clock keeps its time.
    ASSERT_TRUE(Read(u"COM1:", &fix, 500, true));
    EXPECT_NE(fix.latitude, -99.0);
    const SYSTEMTIME now = Now();
    EXPECT_EQ(now.wYear, 2026);
    EXPECT_EQ(now.wDay, 14);
    EXPECT_EQ(now.wHour, 9);
  }
}

TEST(GpsPort, AClockMoveOfMoreThanADayWaitsForASecondFixThatAgrees) {
  const std::string far = NmeaSentence("GPRMC,123519,A,5130.000,N,00007.800,W,0.0,0.0,010327,,");
  const std::string farther =
      NmeaSentence("GPRMC,123519,A,5130.000,N,00007.800,W,0.0,0.0,010527,,");
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    WORD month;  // of the clock afterwards: 12 unchanged
  } cases[] = {
      {"one fix alone", {far}, 12},
      {"two fixes that disagree", {far, farther}, 12},
      {"two fixes that agree", {far, far}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nvtest::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    pty.MapAsPort(1);
    // Played once, the fixes must not come before the reading opens the port (an opened port
    // starts with what arrives afterwards): they follow a pause of empty chunks, and the
    // reading waits long enough for them on a busy machine.
    std::vector<std::string> stream(15, std::string());
    stream.insert(stream.end(), c.lines.begin(), c.lines.end());
    pty.Play(stream, 20, false);
    SetClock(2026, 12, 14, 9);
    Fix fix;
    ASSERT_TRUE(Read(u"COM1:", &fix, 3000, true));
    EXPECT_EQ(Now().wMonth, c.month);
  }
}

}  // namespace
