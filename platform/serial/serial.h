// Serial ports: "COMn:" opened with CreateFile, their line settings (the device control block)
// and read/write time-outs, and byte reads with ReadFile. A port name is mapped to a host
// device file by the device's serial port map: under HKEY_LOCAL_MACHINE "Platform\SerialPorts"
// the text value "COMn" names the host path (a character device such as /dev/ttyUSB0, or a
// pseudo-terminal in tests). A port without an entry does not exist.
//
// Reads follow the handheld's time-out rules: the total limit is the multiplier times the bytes
// asked for plus the constant (both 0: no total limit); the interval limit (0: none) ends a read
// when that long passes between two bytes once the first has come; an interval of MAXDWORD with
// both totals 0 returns what is there at once. A read that runs into a limit succeeds with the
// bytes it got. A read returns early, failing with ERROR_OPERATION_ABORTED, when its thread is
// asked to stop. A port whose far end went away (a receiver unplugged, a pseudo-terminal whose
// other side closed) fails its reads at once with ERROR_BROKEN_PIPE, after the bytes that came
// before; it stays gone, so its user closes it and opens it again later.
#pragma once

#include "platform/base/types.h"

typedef struct _DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
} DCB, *LPDCB;

typedef struct _COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_57600 57600
#define CBR_115200 115200

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4

#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0
#define DTR_CONTROL_ENABLE 1
#define DTR_CONTROL_HANDSHAKE 2

#define RTS_CONTROL_DISABLE 0
#define RTS_CONTROL_ENABLE 1
#define RTS_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_TOGGLE 3

// The port's line settings as the host has them, with the flags the host has no place for as
// they were last written. ERROR_INVALID_HANDLE for a handle that is not a serial port.
BOOL GetCommState(HANDLE hFile, LPDCB lpDCB);
// Speeds the host cannot set, byte sizes outside 5-8 and unknown parity or stop-bit values
// fail with ERROR_INVALID_PARAMETER and change nothing.
BOOL SetCommState(HANDLE hFile, LPDCB lpDCB);
BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
