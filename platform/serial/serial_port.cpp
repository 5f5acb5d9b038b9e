// Serial ports on termios: the port map, opening, line settings, time-outs and the reads and
// writes with the handheld's time-out rules, built from poll so that a stop request cuts a read
// short.
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/file_errors.h"
#include "platform/files/handles/handle_ref.h"
#include "platform/kernel/kobject.h"
#include "platform/kernel/thread_wake.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

using nvfs::FailWith;

namespace nvser {
namespace {

using Clock = std::chrono::steady_clock;

struct Speed {
  DWORD rate;
  speed_t code;
};
// The rates a port accepts, paired with the host's constants. A rate missing here makes
// SetCommState fail, so supporting another one takes only a new pair.
const Speed kSpeeds[] = {{110, B110},     {300, B300},     {600, B600},       {1200, B1200},
                         {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
                         {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};

std::optional<speed_t> SpeedCode(DWORD rate) {
  for (const Speed& s : kSpeeds)
    if (s.rate == rate) return s.code;
  return std::nullopt;
}

// A host speed outside the table has no number to report, so the caller's fallback, the rate last
// recorded, stands in.
DWORD SpeedRate(speed_t code, DWORD fallback) {
  for (const Speed& s : kSpeeds)
    if (s.code == code) return s.rate;
  return fallback;
}

// The host device that the device's serial port map names for the port; empty when none.
std::string MappedDevice(int number) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Platform\\SerialPorts", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return {};
  std::u16string name = u"COM" + nvtext::FromUtf8(std::to_string(number));
  WCHAR value[512] = {};
  // The size offered is one unit less than the array, 1022 of 1024 bytes. The last unit therefore
  // stays zero and the text is terminated even if the stored value is not.
  DWORD type = 0, size = sizeof value - sizeof(WCHAR);
  LONG r =
      RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ) return {};
  return nvtext::ToUtf8(value);
}

// A port is raw: bytes pass as they come, and reads never wait in the driver (poll does that).
void MakeRaw(termios* t) {
  cfmakeraw(t);
  // CREAD turns the receiver on, and CLOCAL makes the driver ignore the carrier line, so a device
  // that does not raise it can still be read.
  t->c_cflag |= CREAD | CLOCAL;
  t->c_cc[VMIN] = 0;
  t->c_cc[VTIME] = 0;
}

// Updates dcb in place, so it must already hold the port's last settings: fields without a host
// counterpart are left as they are, and the rate and the stop bits fall back on the old values.
void FillFromHost(const termios& t, DCB* dcb) {
  dcb->DCBlength = sizeof(DCB);
  dcb->BaudRate = SpeedRate(cfgetospeed(&t), dcb->BaudRate);
  switch (t.c_cflag & CSIZE) {
    case CS5:
      dcb->ByteSize = 5;
      break;
    case CS6:
      dcb->ByteSize = 6;
      break;
    case CS7:
      dcb->ByteSize = 7;
      break;
    default:
      dcb->ByteSize = 8;
      break;
  }
  // CMSPAR makes the parity bit constant, and PARODD then picks its value: set for mark, clear for
  // space. Without CMSPAR the same flag picks odd or even.
  if (!(t.c_cflag & PARENB))
    dcb->Parity = NOPARITY;
  else if (t.c_cflag & CMSPAR)
    dcb->Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  else
    dcb->Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  // The host has a single flag for more than one stop bit, so it cannot tell 1.5 from 2. After a
  // caller sets ONE5STOPBITS, the recorded value is what lets GetCommState report 1.5 again.
  if (t.c_cflag & CSTOPB)
    dcb->StopBits = dcb->StopBits == ONE5STOPBITS ? ONE5STOPBITS : TWOSTOPBITS;
  else
    dcb->StopBits = ONESTOPBIT;
  dcb->fOutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
  dcb->fOutX = (t.c_iflag & IXON) ? 1 : 0;
  dcb->fInX = (t.c_iflag & IXOFF) ? 1 : 0;
  dcb->XonChar = static_cast<char>(t.c_cc[VSTART]);
  dcb->XoffChar = static_cast<char>(t.c_cc[VSTOP]);
}

// Everything that can be refused is tested before the first change, so t is untouched when the
// result is false. The settings reach the port only when the caller passes t to tcsetattr.
[[nodiscard]] bool ApplyToHost(const DCB& dcb, termios* t) {
  std::optional<speed_t> speed = SpeedCode(dcb.BaudRate);
  if (!speed || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
      dcb.StopBits > TWOSTOPBITS) {
    return false;
  }
  cfsetispeed(t, *speed);
  cfsetospeed(t, *speed);
  const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // The range test above keeps the index within 0 to 3; a ByteSize of 7 gives index 2, CS7.
  t->c_cflag = (t->c_cflag & ~CSIZE) | sizes[dcb.ByteSize - 5];
  // Clears all the flags decided below, so that nothing of the previous setting survives, such as
  // CMSPAR when mark parity gives way to odd.
  t->c_cflag &= ~(PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  if (dcb.Parity != NOPARITY) t->c_cflag |= PARENB;
  if (dcb.Parity == ODDPARITY || dcb.Parity == MARKPARITY) t->c_cflag |= PARODD;
  if (dcb.Parity == MARKPARITY || dcb.Parity == SPACEPARITY) t->c_cflag |= CMSPAR;
  if (dcb.StopBits != ONESTOPBIT) t->c_cflag |= CSTOPB;
  // One host flag covers hardware flow control in both directions, so asking for either side turns
  // on both.
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t->c_cflag |= CRTSCTS;
  t->c_iflag &= ~(IXON | IXOFF);
  // IXON makes the host pause its sending when the far end sends the stop character; IXOFF makes
  // it send that character itself when its input fills up.
  if (dcb.fOutX) t->c_iflag |= IXON;
  if (dcb.fInX) t->c_iflag |= IXOFF;
  t->c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  t->c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  return true;
}

// The modem lines follow the DTR and RTS controls where the device has them (a pseudo-terminal
// has none, which is no error).
void ApplyModemLines(int fd, const DCB& dcb) {
  // Each request sets or clears just the bit it is given, so the two lines do not disturb each
  // other. The handshake and toggle modes match no case and leave their line as it is.
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  if (dcb.fDtrControl == DTR_CONTROL_ENABLE) ioctl(fd, TIOCMBIS, &dtr);
  if (dcb.fDtrControl == DTR_CONTROL_DISABLE) ioctl(fd, TIOCMBIC, &dtr);
  if (dcb.fRtsControl == RTS_CONTROL_ENABLE) ioctl(fd, TIOCMBIS, &rts);
  if (dcb.fRtsControl == RTS_CONTROL_DISABLE) ioctl(fd, TIOCMBIC, &rts);
}

// The limits of one read, as points in time; none where the rule sets no limit.
struct ReadLimits {
  std::optional<Clock::time_point> total;
  std::optional<std::chrono::milliseconds> interval;
  bool returnAtOnce = false;     // give what is there, never wait
  bool returnOnAnyByte = false;  // the first bytes end the read
};

// Turns the time-out fields into limits for one read of count bytes. The two special patterns with
// MAXDWORD must be tested first, because the general sum would treat their values as ordinary
// milliseconds.
ReadLimits LimitsFor(const COMMTIMEOUTS& t, DWORD count, Clock::time_point start) {
  ReadLimits limits;
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
      t.ReadTotalTimeoutConstant == 0) {
    limits.returnAtOnce = true;
    return limits;
  }
  // This pattern returns as soon as any bytes arrive and otherwise waits for the constant: with
  // 2000 there, a silent port ends the read after two seconds.
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
      t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD) {
    limits.returnOnAnyByte = true;
    limits.total = start + std::chrono::milliseconds(t.ReadTotalTimeoutConstant);
    return limits;
  }
  // Computed in 64 bits, since the product can exceed a DWORD. A multiplier of 10, 100 bytes and a
  // constant of 500 give 1500 ms.
  const uint64_t total =
      uint64_t{t.ReadTotalTimeoutMultiplier} * count + t.ReadTotalTimeoutConstant;
  if (total) limits.total = start + std::chrono::milliseconds(total);
  // MAXDWORD together with ordinary totals sets no interval limit, so the total alone ends the
  // read.
  if (t.ReadIntervalTimeout && t.ReadIntervalTimeout != MAXDWORD)
    limits.interval = std::chrono::milliseconds(t.ReadIntervalTimeout);
  return limits;
}

// Milliseconds until the nearest limit (-1: none); 0 when one has passed.
int WaitFor(const ReadLimits& limits, bool haveBytes, Clock::time_point lastByte) {
  std::optional<Clock::time_point> until = limits.total;
  // The interval counts only once a byte has come. With 900 ms left of the total, an interval of
  // 50 ms and the last byte 20 ms ago, the wait is 30 ms.
  if (haveBytes && limits.interval) {
    Clock::time_point gap = lastByte + *limits.interval;
    if (!until || gap < *until) until = gap;
  }
  if (!until) return -1;
  // The cast drops fractions, so less than a whole millisecond left already counts as passed.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
  // poll takes an int, so a longer wait is cut to INT32_MAX; the reading loop then works out the
  // rest anew.
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

}  // namespace

// Accepts "COM" in any case, one to three digits up to 255 and an optional single colon: "com12:"
// gives 12. On false, number is not written.
bool IsPortName(const char16_t* name, int* number) {
  if (!name) return false;
  std::u16string text(name);
  if (!text.empty() && text.back() == u':') text.pop_back();
  // Three letters and one to three digits. This also bounds the sum below to 999, so it cannot
  // overflow.
  if (text.size() < 4 || text.size() > 6) return false;
  // Setting bit 0x20 turns an ASCII capital into its small letter, 0x43 'C' into 0x63 'c'.
  if ((text[0] | 0x20) != u'c' || (text[1] | 0x20) != u'o' || (text[2] | 0x20) != u'm')
    return false;
  int n = 0;
  for (size_t i = 3; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    n = n * 10 + (text[i] - u'0');
  }
  if (n > 255) return false;
  *number = n;
  return true;
}

HANDLE OpenPort(int number, bool read, bool write) {
  const std::string device = MappedDevice(number);
  struct stat st;
  if (device.empty() || stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
    return FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // The device is opened for both directions whatever the caller asked; read and write are merely
  // recorded in the port. O_NOCTTY keeps the device from becoming the program's controlling
  // terminal, and O_NONBLOCK keeps both the open and later reads from waiting in the driver.
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return FailWith(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED,
                    INVALID_HANDLE_VALUE);
  // Makes the port exclusive among openers that take this lock, including a second open in the
  // same program. The lock ends when the descriptor is closed.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return FailWith(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
  }
  termios t;
  // Also serves as the test for a real terminal device: a character device such as /dev/null fails
  // here.
  if (tcgetattr(fd, &t) != 0) {
    close(fd);
    return FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  MakeRaw(&t);
  tcsetattr(fd, TCSANOW, &t);
  // A port starts with what arrives after it is opened, as the handheld's driver does.
  tcflush(fd, TCIFLUSH);
  auto* port = new SerialObject;
  port->fd = fd;
  port->canRead = read;
  port->canWrite = write;
  // Defaults for fields that the host settings do not supply. They are recorded and no modem line
  // is changed here; FillFromHost then adds the speed, framing and flow control found on the
  // device.
  port->dcb.fBinary = 1;
  port->dcb.fDtrControl = DTR_CONTROL_ENABLE;
  port->dcb.fRtsControl = RTS_CONTROL_ENABLE;
  port->dcb.XonLim = 2048;
  port->dcb.XoffLim = 512;
  FillFromHost(t, &port->dcb);
  HANDLE h = nvk::NewHandle(port);
  if (!h) return FailWith(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
  SetLastError(ERROR_SUCCESS);
  return h;
}

// Reads first and polls only when the port is empty, so bytes already waiting are taken even if a
// limit has just passed. Each round goes through the same order: stop request, read, far end gone,
// limits, wait.
BOOL ReadPort(SerialObject* port, void* buffer, DWORD count, DWORD* got) {
  *got = 0;
  if (count == 0) return TRUE;
  COMMTIMEOUTS timeouts;
  {
    // Works from a copy, so the lock is not held while waiting, and SetCommTimeouts during a read
    // affects the next one.
    std::lock_guard<std::mutex> lock(port->settingsLock);
    timeouts = port->timeouts;
  }
  const Clock::time_point start = Clock::now();
  const ReadLimits limits = LimitsFor(timeouts, count, start);
  Clock::time_point lastByte = start;
  const int wake = nvk::DrainedThreadWakeFd();
  // Registered before the first stop test in the loop. A request that comes between that test and
  // poll then still makes the wake descriptor readable and ends the wait, even one without a
  // limit.
  nvk::StopCallbackGuard guard(&nvk::WakeFdCallback,
                               reinterpret_cast<void*>(static_cast<intptr_t>(wake)));
  // A raw port reads 0 bytes whenever nothing is waiting, so 0 alone says nothing; after poll
  // told of a hang-up it means the far end is gone and nothing more will come.
  bool hangUpSeen = false;
  for (;;) {
    // A stop fails the read even when some bytes have arrived; they stay in the buffer and are
    // counted in *got.
    if (nvk::CurrentThreadStopRequested()) return FailWith(ERROR_OPERATION_ABORTED, FALSE);
    ssize_t n = ::read(port->fd, static_cast<char*>(buffer) + *got, count - *got);
    if (n > 0) {
      *got += static_cast<DWORD>(n);
      lastByte = Clock::now();
      if (*got == count || limits.returnOnAnyByte) return TRUE;
      continue;
    }
    const bool gone = (n < 0 && errno != EAGAIN && errno != EINTR) || (n == 0 && hangUpSeen);
    // The bytes that came before the far end went are the caller's; the next read fails.
    if (gone) return *got > 0 ? TRUE : FailWith(ERROR_BROKEN_PIPE, FALSE);
    if (limits.returnAtOnce) return TRUE;
    const int wait = WaitFor(limits, *got > 0, lastByte);
    // A limit that passes is a success, so a caller has to look at *got, which may be 0.
    if (wait == 0) return TRUE;
    struct pollfd fds[2] = {{port->fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int ready = ::poll(fds, 2, wait);
    if (ready < 0 && errno != EINTR) return FailWith(ERROR_READ_FAULT, FALSE);
    // A hang-up is noted but does not end the read, since bytes may still be queued. The next
    // rounds collect them, and the first empty read after that means the far end is gone.
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) hangUpSeen = true;
  }
}

BOOL WritePort(SerialObject* port, const void* buffer, DWORD count, DWORD* put) {
  *put = 0;
  COMMTIMEOUTS timeouts;
  {
    std::lock_guard<std::mutex> lock(port->settingsLock);
    timeouts = port->timeouts;
  }
  // Here 0 means no limit. A multiplier of 2, 50 bytes and a constant of 100 give 200 ms for the
  // whole write.
  const uint64_t totalMs =
      uint64_t{timeouts.WriteTotalTimeoutMultiplier} * count + timeouts.WriteTotalTimeoutConstant;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(totalMs);
  const int wake = nvk::DrainedThreadWakeFd();
  nvk::StopCallbackGuard guard(&nvk::WakeFdCallback,
                               reinterpret_cast<void*>(static_cast<intptr_t>(wake)));
  while (*put < count) {
    if (nvk::CurrentThreadStopRequested()) return FailWith(ERROR_OPERATION_ABORTED, FALSE);
    ssize_t n = ::write(port->fd, static_cast<const char*>(buffer) + *put, count - *put);
    if (n > 0) {
      *put += static_cast<DWORD>(n);
      continue;
    }
    // A full output queue (EAGAIN) or an interrupting signal is no failure; the code goes on to
    // wait for room.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return FailWith(ERROR_WRITE_FAULT, FALSE);
    int wait = -1;
    if (totalMs) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      // Running out of time succeeds with a short count, so a caller must compare *put with what
      // it asked for. The limit is looked at only when the driver takes no more bytes.
      if (left <= 0) return TRUE;
      wait = static_cast<int>(std::min<int64_t>(left, INT32_MAX));
    }
    struct pollfd fds[2] = {{port->fd, POLLOUT, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, wait) < 0 && errno != EINTR) return FailWith(ERROR_WRITE_FAULT, FALSE);
  }
  return TRUE;
}

BOOL SerialObject::Read(void* buffer, DWORD count, DWORD* done) {
  return ReadPort(this, buffer, count, done);
}

BOOL SerialObject::Write(const void* buffer, DWORD count, DWORD* done) {
  return WritePort(this, buffer, count, done);
}

// Gives the file layer the two functions by which it recognises and opens port names. The opener
// gets the name alone, so it has to parse the number again.
nvfs::DeviceOpener PortOpener() {
  nvfs::DeviceOpener opener;
  opener.isDevice = [](const char16_t* name) {
    int number = 0;
    return IsPortName(name, &number);
  };
  opener.open = [](const char16_t* name, bool read, bool write) {
    int number = 0;
    if (!IsPortName(name, &number)) return FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    return OpenPort(number, read, write);
  };
  return opener;
}

}  // namespace nvser

using nvser::SerialObject;

BOOL GetCommState(HANDLE hFile, LPDCB lpDCB) {
  if (!lpDCB) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  nvfs::Ref<SerialObject> port(hFile);
  if (!port) return FALSE;
  termios t;
  if (tcgetattr(port->fd, &t) != 0) return FailWith(ERROR_GEN_FAILURE, FALSE);
  std::lock_guard<std::mutex> lock(port->settingsLock);
  // Host settings are merged into the recorded block under the lock, so the caller gets the
  // device's present state along with the flags that exist only in the record.
  nvser::FillFromHost(t, &port->dcb);
  *lpDCB = port->dcb;
  return TRUE;
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB) {
  if (!lpDCB) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  nvfs::Ref<SerialObject> port(hFile);
  if (!port) return FALSE;
  termios t;
  // Starts from the port's present settings, so the raw mode and the non-waiting reads set up by
  // OpenPort are kept.
  if (tcgetattr(port->fd, &t) != 0) return FailWith(ERROR_GEN_FAILURE, FALSE);
  if (!nvser::ApplyToHost(*lpDCB, &t)) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  if (tcsetattr(port->fd, TCSANOW, &t) != 0) return FailWith(ERROR_GEN_FAILURE, FALSE);
  nvser::ApplyModemLines(port->fd, *lpDCB);
  std::lock_guard<std::mutex> lock(port->settingsLock);
  // Recorded only after the host has taken the settings, so a failed call leaves the old block in
  // place. The length is then set here, whatever the caller put in it.
  port->dcb = *lpDCB;
  port->dcb.DCBlength = sizeof(DCB);
  return TRUE;
}

BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  if (!lpCommTimeouts) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  nvfs::Ref<SerialObject> port(hFile);
  if (!port) return FALSE;
  std::lock_guard<std::mutex> lock(port->settingsLock);
  *lpCommTimeouts = port->timeouts;
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  if (!lpCommTimeouts) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  nvfs::Ref<SerialObject> port(hFile);
  if (!port) return FALSE;
  std::lock_guard<std::mutex> lock(port->settingsLock);
  // Stored without any check, as each combination of values has a meaning in LimitsFor. Reads and
  // writes already running keep the copy they took at their start.
  port->timeouts = *lpCommTimeouts;
  return TRUE;
}
