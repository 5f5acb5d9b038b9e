// The kernel object of an open serial port and the hooks by which CreateFile, ReadFile and
// WriteFile hand a port to this area (the port opener, the object's Read and Write). Internal
// to platform/.
#pragma once

#include <mutex>

#include "platform/files/handles/device_opener.h"
#include "platform/files/handles/file_object.h"
#include "platform/serial/serial.h"

namespace nvser {

class SerialObject : public nvfs::FileObject {
 public:
  BOOL Read(void* buffer, DWORD count, DWORD* done) override;
  BOOL Write(const void* buffer, DWORD count, DWORD* done) override;

  std::mutex settingsLock;  // guards dcb and timeouts
  DCB dcb{};
  COMMTIMEOUTS timeouts{};
};

// Whether the name is a port name, "COMn:" (also without the colon), n from 0 to 255, without
// regard to case; *number gets n.
[[nodiscard]] bool IsPortName(const char16_t* name, int* number);
// Opens the port of the serial port map (existing only; a port is opened exclusively whatever
// share mode is asked for). INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND for a port the map
// does not name or whose device is missing or not a character device, ERROR_ACCESS_DENIED or
// ERROR_SHARING_VIOLATION when it is in use.
HANDLE OpenPort(int number, bool read, bool write);
// The opener CreateFile uses for port names, given to the files area at start-up.
nvfs::DeviceOpener PortOpener();
BOOL ReadPort(SerialObject* port, void* buffer, DWORD count, DWORD* got);
BOOL WritePort(SerialObject* port, const void* buffer, DWORD count, DWORD* put);

}  // namespace nvser
