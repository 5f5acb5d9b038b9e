// The pseudo-terminal of the serial tests, on the host's pty devices.
#include "platform/testing/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace nvtest {

// Any early return leaves slave_ at -1, so ok() is false, and the destructor closes whatever was
// opened.
PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The port side cannot be opened until it has been granted and unlocked.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return;
  path_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return;
  termios t;
  if (tcgetattr(slave_, &t) == 0) {
    // Raw mode turns off echo, line buffering and CR/LF translation; with echo on, played bytes
    // would come back through ReadWritten.
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
  }
  int flags = fcntl(master_, F_GETFL);
  // With this a full buffer makes Write fail instead of holding up the player, and ReadWritten
  // returns when nothing is left.
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  // The player writes to master_, so it is joined before the descriptor is closed.
  StopPlaying();
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PseudoTerminal::MapAsPort(int number) const {
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform\\SerialPorts", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  const std::u16string name = nvtext::FromUtf8("COM" + std::to_string(number));
  const std::u16string value = nvtext::FromUtf8(path_);
  // The size is in bytes and counts the terminator: "/dev/pts/3" has 10 characters, giving (10 +
  // 1) * 2 = 22.
  RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

bool PseudoTerminal::Write(const std::string& bytes) const {
  ssize_t n = write(master_, bytes.data(), bytes.size());
  // A partial write is also reported as false, although its first bytes have gone out.
  return n == static_cast<ssize_t>(bytes.size());
}

void PseudoTerminal::Play(std::vector<std::string> chunks, int paceMs, bool repeat) {
  // Assigning over a thread still joinable would end the program, and stop_ may be cleared only
  // once the old player has seen it.
  StopPlaying();
  stop_ = false;
  player_ = std::thread([this, chunks = std::move(chunks), paceMs, repeat] {
    do {
      for (const std::string& chunk : chunks) {
        if (stop_) return;
        (void)Write(chunk);
        // The pause is not cut short, so StopPlaying may wait about paceMs for the thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
      }
    } while (repeat && !stop_);
  });
}

void PseudoTerminal::StopPlaying() {
  stop_ = true;
  if (player_.joinable()) player_.join();
}

void PseudoTerminal::CloseFarEnd() {
  StopPlaying();
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the same number again, which may by then belong to another
  // file.
  master_ = -1;
}

std::string PseudoTerminal::ReadWritten() const {
  std::string all;
  char buffer[512];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    // Stops when the buffer is empty or on an error. Reading consumes the bytes, so the next call
    // returns only newer ones.
    if (n <= 0) break;
    all.append(buffer, static_cast<size_t>(n));
  }
  return all;
}

std::string NmeaSentence(const std::string& body) {
  unsigned sum = 0;
  // The checksum is the XOR of the characters between "$" and "*": for "AB", 0x41 ^ 0x42 = 0x03,
  // giving "$AB*03" and CR LF.
  for (unsigned char c : body) sum ^= c;
  char tail[8];
  snprintf(tail, sizeof tail, "*%02X\r\n", sum & 0xFF);
  return "$" + body + tail;
}

}  // namespace nvtest
