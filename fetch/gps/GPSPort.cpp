// The serial side of the GPS receiver: port settings, reading lines, looking for the receiver
// on the device's ports and reading a fix.
#include "fetch/gps/GPSPort.h"

#include "core/log/DebugLog.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/serial/serial.h"
#include "platform/text/wtext.h"

namespace {

constexpr int kLineLimit = 190;
// What a line of kLineLimit bytes takes on the receiver's wire: 4800 baud, 11 bits a byte
// (start, eight data bits, two stop bits).
constexpr DWORD kCutLineWireMs = kLineLimit * 11 * 1000 / 4800;
constexpr DWORD kProbeMs = 5000;
constexpr int kPortCount = 60;
// The most one read of a byte waits (the port's read total constant).
constexpr DWORD kReadTotalMs = 1000;

bool Stopped(const CStopFlag* stop) { return stop && stop->IsSet(); }

// A receiver sends its sentences about once a second: a port that failed at once is tried
// again after that long, never in a tight loop. The pause is cut into slices so that the stop
// flag ends it within one (the platform's Sleep itself ends early once the thread is asked to
// stop).
constexpr DWORD kRetryPauseMs = 1000;
constexpr DWORD kPauseSliceMs = 100;

// False when the stop flag ended the pause. Never past the deadline.
bool PauseUnlessStopped(const CStopFlag* stop, const Deadline& deadline) {
  const DWORD pauseMs = deadline.Cap(kRetryPauseMs);
  for (DWORD waited = 0; waited < pauseMs; waited += kPauseSliceMs) {
    if (Stopped(stop)) return false;
    Sleep(pauseMs - waited < kPauseSliceMs ? pauseMs - waited : kPauseSliceMs);
  }
  return !Stopped(stop);
}

}  // namespace

CGPSPort::CGPSPort() = default;
CGPSPort::~CGPSPort() { Close(); }

bool CGPSPort::Open(LPCWSTR portName) {
  Close();
  HANDLE port =
      CreateFileW(portName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ++m_Opens;
  if (port == INVALID_HANDLE_VALUE) return false;
  m_Port = port;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(m_Port, &dcb)) {
    Close();
    return false;
  }
  dcb.BaudRate = CBR_4800;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fBinary = 1;
  dcb.fAbortOnError = 1;
  dcb.fParity = 0;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDsrSensitivity = 0;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  // A receiver that ignores the line settings still talks; their failure is not fatal.
  (void)SetCommState(m_Port, &dcb);
  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(m_Port, &timeouts)) {
    Close();
    return false;
  }
  timeouts.ReadIntervalTimeout = 100;
  timeouts.ReadTotalTimeoutMultiplier = 10;
  timeouts.ReadTotalTimeoutConstant = kReadTotalMs;
  timeouts.WriteTotalTimeoutMultiplier = 10;
  timeouts.WriteTotalTimeoutConstant = 1000;
  if (!SetCommTimeouts(m_Port, &timeouts)) {
    Close();
    return false;
  }
  m_Timeouts = timeouts;
  return true;
}

bool CGPSPort::LimitReadWait(DWORD waitMs) {
  const DWORD constant = waitMs < kReadTotalMs ? waitMs : kReadTotalMs;
  if (m_Timeouts.ReadTotalTimeoutConstant == constant) return true;
  COMMTIMEOUTS timeouts = m_Timeouts;
  timeouts.ReadTotalTimeoutConstant = constant;
  if (!SetCommTimeouts(m_Port, &timeouts)) return false;
  m_Timeouts = timeouts;
  return true;
}

void CGPSPort::Close() {
  if (!m_Port) return;
  CloseHandle(m_Port);
  m_Port = nullptr;
}

int CGPSPort::ReadByte(BYTE* byte, const Deadline& deadline) {
  *byte = 0;
  m_ReadError = 0;
  DWORD got = 0;
  const DWORD left = deadline.RemainingMs();
  // Past the deadline nothing is read: as a read that ran into its time-outs.
  if (left == 0 && m_Port) return 0;
  if (!m_Port) {
    m_ReadError = ERROR_INVALID_HANDLE;
  } else if (!LimitReadWait(left)) {
    m_ReadError = GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
  } else if (!ReadFile(m_Port, byte, 1, &got, nullptr)) {
    m_ReadError = GetLastError() ? GetLastError() : ERROR_READ_FAULT;
  }
  if (m_ReadError) ++m_FailedReads;
  if (m_ReadError || got != 1) {
    *byte = 0;
    return 0;
  }
  return 1;
}

std::u16string CGPSPort::ReadLine(const Deadline& deadline) {
  const DWORD start = GetTickCount();
  std::u16string line;
  m_LastLineCut = false;
  while (static_cast<int>(line.size()) < kLineLimit) {
    BYTE byte = 0;
    if (!ReadByte(&byte, deadline) || byte == '\r' || byte == '\n') break;
    line.push_back(static_cast<char16_t>(byte));
  }
  if (static_cast<int>(line.size()) == kLineLimit) {
    m_LastLineCut = true;
    // The bytes came faster than any receiver sends them: the reader waits for the wire.
    const DWORD took = GetTickCount() - start;
    if (took < kCutLineWireMs) Sleep(deadline.Cap(kCutLineWireMs - took));
  }
  line += u"\r\n";
  return line;
}

namespace {

bool ProbePort(CGPSPort* port, LPCWSTR name, const CStopFlag* stop) {
  if (!port->Open(name)) return false;
  const Deadline probe = Deadline::In(kProbeMs);
  while (!probe.Passed() && !Stopped(stop)) {
    port->m_Parser.SetLine(port->ReadLine(probe).c_str());
    // A port whose reads fail at once has no receiver behind it.
    if (port->ReadError()) break;
    if (port->m_Parser.Parse()) {
      port->Close();
      return true;
    }
  }
  port->Close();
  return false;
}

// The receiver went away: the port is closed and, after a pause, opened again (a receiver
// plugged in again answers on it). False when the stop flag ended the pause.
bool RecoverPort(CGPSPort* port, LPCWSTR name, const Deadline& deadline,
                 const CStopFlag* stop) {
  LogMessage(u"GPS GetPosition - port %s failed (%lu) - waiting before trying again", name,
             static_cast<unsigned long>(port->ReadError()));
  port->Close();
  if (!PauseUnlessStopped(stop, deadline)) return false;
  (void)port->Open(name);
  return true;
}

void LogCutLines(unsigned cutLines) {
  if (cutLines > 0)
    LogMessage(u"GPS GetPosition - %u lines of %d characters without a line end skipped", cutLines, kLineLimit);
}

struct Kind {
  CNMEASentence* sentence;
  const char16_t* logLine;
};

}  // namespace

bool FindGPSPort(CGPSPort* port, std::u16string* portName, const CStopFlag* stop) {
  for (int n = 0; n < kPortCount && !Stopped(stop); ++n) {
    WCHAR name[16];
    swprintf(name, 16, u"COM%0d:", n);
    LogMessage(u"Checking if GPS device is responding on port %s", name);
    if (ProbePort(port, name, stop)) {
      *portName = name;
      LogMessage(u"GPS device responded on port %s", name);
      return true;
    }
  }
  LogMessage(u"Not GPS device found");
  return false;
}

bool GetPosition(CGPSPort* port, LPCWSTR portName, double* latitude, double* longitude,
                 double* altitude, SYSTEMTIME* fixTime, bool setClock,
                 const Deadline& deadline, const CStopFlag* stop) {
  if (!latitude || !longitude || !altitude || !fixTime) return false;
  if (!port->Open(portName)) {
    LogMessage(u"GPS GetPosition - port %s does not open - waiting before trying again", portName);
    (void)PauseUnlessStopped(stop, deadline);
    return false;
  }
  if (deadline.Passed()) {
    port->Close();
    return false;
  }
  CNMEAParser& parser = port->m_Parser;
  const Kind others[] = {{&parser.m_RMC, u"GPS GetPosition - RMC decoded as %lfN %lfW'"},
                         {&parser.m_BEC, u"GPS GetPosition - BEC decoded as %lfN %lfW"},
                         {&parser.m_BWC, u"GPS GetPosition - BWC decoded as %lfN %lfW"},
                         {&parser.m_BWR, u"GPS GetPosition - Bwr decoded as %lfN %lfW"},
                         {&parser.m_GLL, u"GPS GetPosition - Gll decoded as %lfN %lfW"},
                         {&parser.m_GXA, u"GPS GetPosition - GXA decoded as %lfN %lfW"},
                         {&parser.m_TRF, u"GPS GetPosition - TRF decoded as %lfN %lfW"}};
  bool result = false;
  bool clockSet = false;
  // Lines cut at the length are no sentences: counted, and told once, not line by line.
  unsigned cutLines = 0;
  while (stop && !stop->IsSet()) {
    const std::u16string line = port->ReadLine(deadline);
    if (port->ReadError() == ERROR_OPERATION_ABORTED) break;  // the thread is asked to stop
    if (port->ReadError() && !RecoverPort(port, portName, deadline, stop)) break;
    if (port->LastLineWasCut()) {
      ++cutLines;
    } else if (line.size() > 2) {
      parser.SetLine(line.c_str());
      LogMessage(u"GPS GetPosition - received %s", line.c_str());
      if (parser.Parse()) {
        if (parser.m_GGA.HasPosition()) {
          CNMEAGga& gga = parser.m_GGA;
          *latitude = gga.Position().Latitude();
          *longitude = gga.Position().Longitude();
          *fixTime = gga.FixTime();
          if (setClock) (void)port->m_Clock.Offer(*fixTime, gga.FixTimeIsReal());
          if (gga.m_AltitudeRefused) {
            LogMessage(u"GPS GetPosition - GGA altitude out of range - not taken");
          } else if (gga.m_Altitude > 0) {
            *altitude = gga.m_Altitude;
          }
          LogMessage(u"GPS GetPosition - GGA decoded as %lfN %lfW", *latitude, *longitude);
          gga.Reset();
          port->Close();
          LogCutLines(cutLines);
          return true;
        }
        for (const Kind& kind : others) {
          if (!kind.sentence->HasPosition()) continue;
          *latitude = kind.sentence->Position().Latitude();
          *longitude = kind.sentence->Position().Longitude();
          *fixTime = kind.sentence->FixTime();
          const bool real = kind.sentence->FixTimeIsReal();
          kind.sentence->Reset();
          LogMessage(kind.logLine, *latitude, *longitude);
          result = true;
          if (setClock && !clockSet) clockSet = port->m_Clock.Offer(*fixTime, real);
          break;
        }
      }
    }
    if (deadline.Passed()) break;
  }
  port->Close();
  LogCutLines(cutLines);
  return result;
}
