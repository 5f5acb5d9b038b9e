// CGPSPort: a GPS receiver on a serial port, talking NMEA 0183 at 4800 baud. The port is open
// only while a receiver is looked for and while a position is read; every path closes it. Lines
// are read byte by byte under the port's time-outs (100 ms between bytes, at most a second per
// read), so a silent port costs about a second per line attempt. Every read takes the deadline
// of the task it serves and waits no longer than what is left of it: a receiver that sends a
// byte now and then without ever ending its line cannot hold a task past its limit.
#pragma once

#include <memory>
#include <string>

#include "core/signalling/StopFlag.h"
#include "platform/kernel/deadline.h"
#include "fetch/gps/GpsClock.h"
#include "fetch/gps/NMEAParser.h"
#include "platform/base/types.h"
#include "platform/serial/serial.h"

class CGPSPort {
 public:
  CGPSPort();
  ~CGPSPort();
  CGPSPort(const CGPSPort&) = delete;
  CGPSPort& operator=(const CGPSPort&) = delete;

  // Closes any open port, opens the named one ("COM5:") for reading and writing, exclusively,
  // and writes its line settings and time-outs. False (closed) when it cannot be opened, its
  // settings or time-outs cannot be read, or the time-outs cannot be written.
  [[nodiscard]] bool Open(LPCWSTR portName);
  void Close();
  [[nodiscard]] bool IsOpen() const { return m_Port != nullptr; }

  // One line of up to 190 characters, ended by CR, LF, a failed or empty read, the length or
  // the deadline, with CR LF appended. An empty line is just CR LF. A line cut at the length is
  // no sentence (they are far shorter): the read then takes at least as long as the bytes take
  // on the receiver's wire at 4800 baud, so that a port that floods the reader with bytes
  // without a line end costs it no more than a real receiver could send.
  std::u16string ReadLine(const Deadline& deadline);
  // Whether the last line read was cut at the length, without a line end.
  [[nodiscard]] bool LastLineWasCut() const { return m_LastLineCut; }
  // 1 when one byte was read (into *byte), else 0 (and *byte 0). The read waits at most the
  // port's time-outs and never past the deadline; once it has passed nothing is read.
  int ReadByte(BYTE* byte, const Deadline& deadline);
  // Why the last read of a byte failed at once (a receiver that went away, a closed port):
  // 0 when it read a byte or ran into its time-outs, else the error code.
  [[nodiscard]] DWORD ReadError() const { return m_ReadError; }
  // How often the port was opened and how many reads failed at once, for the log and for tests
  // that check a port that has gone away is not tried again in a tight loop.
  [[nodiscard]] unsigned OpenCount() const { return m_Opens; }
  [[nodiscard]] unsigned FailedReadCount() const { return m_FailedReads; }

  CNMEAParser m_Parser;
  // Kept with the port so that a large clock move waits for a second fix of the same receiver.
  CGpsClock m_Clock;

 private:
  // Gives the next read at most waitMs in all (the port's own total, or less near a deadline).
  bool LimitReadWait(DWORD waitMs);

  HANDLE m_Port = nullptr;
  // The read time-outs as written to the port; the total constant changes near a deadline.
  COMMTIMEOUTS m_Timeouts{};
  DWORD m_ReadError = 0;
  bool m_LastLineCut = false;
  unsigned m_Opens = 0;
  unsigned m_FailedReads = 0;
};

// Looks for a receiver on "COM0:" to "COM59:": the first port on which a sentence is recognised
// within five seconds. The name goes to *portName. A set stop flag ends the search.
[[nodiscard]] bool FindGPSPort(CGPSPort* port, std::u16string* portName,
                               const CStopFlag* stop = nullptr);

// Reads a position from the receiver on the named port until the deadline or the stop flag: a GGA fix ends the reading at once and gives the altitude (when above 0); the other
// kinds only record their position, the last one before the limit being returned. Latitude
// North-positive, longitude West-positive. A port that fails at once (it does not open, or its
// reads fail: the receiver went away) is tried again only after about the receiver's sentence
// interval, a pause that the stop flag and the deadline end; a port that does not open returns
// false after it. With setClock the device clock is set from the first
// fix of the call that may set it (and from every GGA fix that may; see CGpsClock). False, the
// outputs as they were, without a fix.
[[nodiscard]] bool GetPosition(CGPSPort* port, LPCWSTR portName, double* latitude,
                               double* longitude, double* altitude, SYSTEMTIME* fixTime,
                               bool setClock, const Deadline& deadline, const CStopFlag* stop);
