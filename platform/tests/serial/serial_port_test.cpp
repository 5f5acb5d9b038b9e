// Serial ports over a pseudo-terminal: names and the device's port map, exclusive opens, line
// settings, the read time-out rules, writes, and a blocked read ended by a stop request.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/serial/serial.h"
#include "platform/serial/serial_port.h"
#include "platform/testing/pseudo_terminal.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

HANDLE OpenCom(const char16_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

void MapPortTo(int number, const std::string& path) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform\\SerialPorts", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string name = nvtext::FromUtf8("COM" + std::to_string(number));
  const std::u16string value = nvtext::FromUtf8(path);
  ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetTimeouts(HANDLE port, DWORD interval, DWORD multiplier, DWORD constant) {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = interval;
  t.ReadTotalTimeoutMultiplier = multiplier;
  t.ReadTotalTimeoutConstant = constant;
  ASSERT_TRUE(SetCommTimeouts(port, &t));
}

std::string Read(HANDLE port, DWORD count, BOOL* ok = nullptr) {
  std::string buffer(count, '\0');
  DWORD got = 0;
  BOOL result = ReadFile(port, buffer.data(), count, &got, nullptr);
  if (ok) *ok = result;
  buffer.resize(got);
  return buffer;
}

TEST(SerialPort, PortNames) {
  struct Case {
    const char16_t* name;
    bool port;
    int number;
  } cases[] = {{u"COM3:", true, 3},   {u"com3", true, 3},      {u"COM0:", true, 0}, {u"COM59:", true, 59},
               {u"COM255:", true, 255}, {u"COM256:", false, 0}, {u"COM:", false, 0}, {u"COMx:", false, 0},
               {u"\\COM3:", false, 0}, {u"COM3:x", false, 0}};
  for (const Case& c : cases) {
    int number = -1;
    EXPECT_EQ(nvser::IsPortName(c.name, &number), c.port) << nvtext::ToUtf8(c.name);
    if (c.port) {
      EXPECT_EQ(number, c.number);
    }
  }
}

TEST(SerialPort, OnlyMappedCharacterDevicesOpenAndOnlyOnce) {
  // Not in the map.
  EXPECT_EQ(OpenCom(u"COM1:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // A plain file is no port, nor is a missing device.
  const std::string plain = nvtest::DeviceRoot() + "/not-a-port";
  std::ofstream(plain) << "x";
  MapPortTo(2, plain);
  EXPECT_EQ(OpenCom(u"COM2:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  MapPortTo(3, "/dev/nimbova-missing-port");
  EXPECT_EQ(OpenCom(u"COM3:"), INVALID_HANDLE_VALUE);
  // A port is never made.
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(4);
  EXPECT_EQ(CreateFileW(u"COM4:", GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);

  HANDLE first = OpenCom(u"COM4:");
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenCom(u"com4"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(first);
  HANDLE again = OpenCom(u"COM4:");
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
  // A file handle is no port.
  DCB dcb{};
  HANDLE file = CreateFileW(u"\\file.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(GetCommState(file, &dcb));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  CloseHandle(file);
}

TEST(SerialPort, LineSettingsRoundTrip) {
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(5);
  HANDLE port = OpenCom(u"COM5:");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
  dcb.BaudRate = CBR_4800;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fAbortOnError = 1;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  ASSERT_TRUE(SetCommState(port, &dcb));
  DCB back{};
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, (DWORD)CBR_4800);
  EXPECT_EQ(back.ByteSize, 8);
  EXPECT_EQ(back.Parity, NOPARITY);
  EXPECT_EQ(back.StopBits, TWOSTOPBITS);
  EXPECT_EQ(back.fAbortOnError, 1u);  // kept though the host has no place for it
  EXPECT_EQ(back.fDtrControl, (DWORD)DTR_CONTROL_DISABLE);

  // Settings the host cannot take change nothing.
  struct Bad {
    DWORD baud;
    BYTE size, parity, stop;
  } bad[] = {{12345, 8, NOPARITY, ONESTOPBIT}, {CBR_9600, 9, NOPARITY, ONESTOPBIT},
             {CBR_9600, 8, 7, ONESTOPBIT},    {CBR_9600, 8, NOPARITY, 3}};
  for (const Bad& b : bad) {
    DCB wrong = back;
    wrong.BaudRate = b.baud;
    wrong.ByteSize = b.size;
    wrong.Parity = b.parity;
    wrong.StopBits = b.stop;
    EXPECT_FALSE(SetCommState(port, &wrong));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, (DWORD)CBR_4800);
  CloseHandle(port);
}

TEST(SerialPort, ReadsFollowTheTimeOutRules) {
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(6);
  // Bytes from before the open are not the port's.
  ASSERT_TRUE(pty.Write("stale"));
  HANDLE port = OpenCom(u"COM6:");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);

  // What is there, at once, with an interval of MAXDWORD and no totals.
  SetTimeouts(port, MAXDWORD, 0, 0);
  EXPECT_EQ(Read(port, 10), "");
  ASSERT_TRUE(pty.Write("abc"));
  // A whole count read ends without waiting for any limit.
  SetTimeouts(port, 0, 0, 0);
  EXPECT_EQ(Read(port, 3), "abc");
  // A total limit ends a read that gets fewer bytes: success with what came.
  ASSERT_TRUE(pty.Write("de"));
  SetTimeouts(port, 0, 0, 50);
  BOOL ok = FALSE;
  EXPECT_EQ(Read(port, 10, &ok), "de");
  EXPECT_TRUE(ok);
  // The interval limit ends it once the bytes stop coming.
  ASSERT_TRUE(pty.Write("fgh"));
  SetTimeouts(port, 20, 0, 0);
  EXPECT_EQ(Read(port, 10), "fgh");
  // MAXDWORD, MAXDWORD and a constant: the first bytes end the read.
  ASSERT_TRUE(pty.Write("i"));
  SetTimeouts(port, MAXDWORD, MAXDWORD, 5000);
  EXPECT_EQ(Read(port, 10), "i");
  // Bytes are bytes: CR, LF and high values pass unchanged.
  ASSERT_TRUE(pty.Write(std::string("\r\n\xff\x00", 4)));
  SetTimeouts(port, 0, 0, 50);
  EXPECT_EQ(Read(port, 4), std::string("\r\n\xff\x00", 4));

  // Writes reach the far end.
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(port, "hello", 5, &put, nullptr));
  EXPECT_EQ(put, 5u);
  EXPECT_EQ(pty.ReadWritten(), "hello");
  CloseHandle(port);
}

// A receiver unplugged: its port once read nothing until each read's limits ran out, while poll
// told at once that it was readable, so its reader spun a processor. Now every read fails at
// once, so that the reader closes the port and waits before it opens it again.
TEST(SerialPort, APortWhoseFarEndClosedFailsItsReadsAtOnce) {
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(8);
  HANDLE port = OpenCom(u"COM8:");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(pty.Write("ab"));
  SetTimeouts(port, 0, 0, 50);
  EXPECT_EQ(Read(port, 2), "ab");
  pty.CloseFarEnd();
  // Limits far beyond the test's own: a read that waited for them would fail the test by time.
  SetTimeouts(port, 100, 10, 600000);
  for (int attempt = 0; attempt < 2; ++attempt) {
    BOOL ok = TRUE;
    EXPECT_EQ(Read(port, 4, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BROKEN_PIPE);
  }
  CloseHandle(port);
}

struct BlockedRead {
  HANDLE port;
  BOOL ok = TRUE;
  DWORD error = 0;
  HANDLE started;
};

DWORD ReadForEver(LPVOID arg) {
  auto* b = static_cast<BlockedRead*>(arg);
  char buffer[4];
  DWORD got = 0;
  SetEvent(b->started);
  b->ok = ReadFile(b->port, buffer, sizeof buffer, &got, nullptr);
  b->error = GetLastError();
  return 0;
}

TEST(SerialPort, AStopRequestEndsABlockedRead) {
  nvtest::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsPort(7);
  BlockedRead b;
  b.port = OpenCom(u"COM7:");
  ASSERT_NE(b.port, INVALID_HANDLE_VALUE);
  SetTimeouts(b.port, 0, 0, 0);  // no limit at all
  b.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, ReadForEver, &b, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(b.started, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(TerminateThread(thread, 1));
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.error, (DWORD)ERROR_OPERATION_ABORTED);
  CloseHandle(thread);
  CloseHandle(b.started);
  CloseHandle(b.port);
}

}  // namespace
