// The clipboard lives in the device's run/ folder so that every program of the device sees the
// same text: "clipboard.lock" is held (flock) by the program that has it open, "clipboard" holds
// the owner's window and the text, replaced whole through a temporary file so that a reader never
// sees half a text.
#include "platform/controls/clipboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"

namespace {

struct ClipboardState {
  std::mutex lock;
  DWORD openThread = 0;  // the thread that has it open in this program, 0 for none
  int lockFd = -1;
  HWND owner = nullptr;
  HLOCAL given = nullptr;  // the last block handed to SetClipboardData, freed when replaced
  HLOCAL read = nullptr;   // the block GetClipboardData handed out, freed at close
};

ClipboardState& State() {
  static ClipboardState state;
  return state;
}

std::string DataPath() { return nvdev::RunDir() + "/clipboard"; }

bool OpenByThisThread(ClipboardState& s) {
  if (s.openThread == GetCurrentThreadId()) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

// "NVCB" + the owner's window number (4 bytes) + the text in UTF-16 (no terminator).
bool WriteData(HWND owner, const std::u16string& text) {
  std::string bytes = "NVCB";
  const DWORD id = HandleToWindowId(owner);
  bytes.append(reinterpret_cast<const char*>(&id), 4);
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  const std::string path = DataPath(), temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), (std::streamsize)bytes.size()).flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool ReadData(HWND* owner, std::u16string* text) {
  std::ifstream in(DataPath(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 8 || bytes.compare(0, 4, "NVCB") != 0) return false;
  DWORD id = 0;
  std::memcpy(&id, bytes.data() + 4, 4);
  if (owner) *owner = WindowIdToHandle(id);
  if (text) text->assign(reinterpret_cast<const char16_t*>(bytes.data() + 8), (bytes.size() - 8) / 2);
  return true;
}

}  // namespace

BOOL OpenClipboard(HWND hWndNewOwner) {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  const DWORD me = GetCurrentThreadId();
  if (s.openThread == me) {
    s.owner = hWndNewOwner;
    return TRUE;
  }
  if (s.openThread != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::string path = nvdev::RunDir() + "/clipboard.lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.lockFd = fd;
  s.openThread = me;
  s.owner = hWndNewOwner;
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (!OpenByThisThread(s)) return FALSE;
  LocalFree(s.read);
  s.read = nullptr;
  flock(s.lockFd, LOCK_UN);
  ::close(s.lockFd);
  s.lockFd = -1;
  s.openThread = 0;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (!OpenByThisThread(s)) return FALSE;
  LocalFree(s.given);
  s.given = nullptr;
  std::remove(DataPath().c_str());
  // An empty clipboard still names its owner.
  return WriteData(s.owner, u"") ? TRUE : FALSE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (!OpenByThisThread(s)) return nullptr;
  if (uFormat != CF_UNICODETEXT || !hMem) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The text ends at its terminator, or at the end of the block when it has none.
  const auto* chars = static_cast<const char16_t*>(hMem);
  const size_t room = LocalSize(hMem) / 2;
  size_t length = 0;
  while (length < room && chars[length]) ++length;
  if (!WriteData(s.owner, std::u16string(chars, length))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (s.given != hMem) LocalFree(s.given);
  s.given = hMem;
  return hMem;
}

HANDLE GetClipboardData(UINT uFormat) {
  ClipboardState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (!OpenByThisThread(s)) return nullptr;
  std::u16string text;
  if (uFormat != CF_UNICODETEXT || !ReadData(nullptr, &text) || text.empty()) return nullptr;
  LocalFree(s.read);
  s.read = LocalAlloc(LPTR, (text.size() + 1) * 2);
  if (!s.read) return nullptr;
  std::memcpy(s.read, text.data(), text.size() * 2);
  return s.read;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::u16string text;
  return format == CF_UNICODETEXT && ReadData(nullptr, &text) && !text.empty();
}

HWND GetClipboardOwner() {
  HWND owner = nullptr;
  return ReadData(&owner, nullptr) ? owner : nullptr;
}
