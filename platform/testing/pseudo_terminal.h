// Test support: a pseudo-terminal standing in for a serial device (a GPS receiver). The test
// keeps the terminal's device side open in raw mode, so bytes written before the code under
// test opens its port are not mangled, maps it as a port of the device ("COMn"), and plays
// recorded streams into it from a thread of its own, line after line at a given pace, for as
// long as the test runs.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace nvtest {

class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  [[nodiscard]] bool ok() const { return master_ >= 0 && slave_ >= 0; }
  [[nodiscard]] const std::string& DevicePath() const { return path_; }
  // Names the terminal as the device's port "COMn" (HKEY_LOCAL_MACHINE "Platform\SerialPorts").
  void MapAsPort(int number) const;

  // Writes the bytes now; false when the terminal's buffer is full.
  bool Write(const std::string& bytes) const;
  // Plays the chunks one after the other, pausing paceMs after each, and starts again at the
  // first after the last (when repeat) until StopPlaying or the end of the terminal. Chunks
  // that find the buffer full are dropped, as a receiver's bytes are when nobody listens.
  void Play(std::vector<std::string> chunks, int paceMs, bool repeat = true);
  void StopPlaying();
  // Closes the receiver's side, as when a receiver is unplugged: the port side hangs up.
  void CloseFarEnd();
  // Everything written to the port side so far (the code under test's writes).
  std::string ReadWritten() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::thread player_;
  std::atomic<bool> stop_{false};
};

// The NMEA sentence with its checksum and CR LF: "GPGGA,..." becomes "$GPGGA,...*hh\r\n".
std::string NmeaSentence(const std::string& body);

}  // namespace nvtest
