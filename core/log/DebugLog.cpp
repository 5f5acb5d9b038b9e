#include "core/log/DebugLog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/signalling/AutoLock.h"
#include "core/signalling/WindowsFriendlyMsgWait.h"
#include "platform/base/device_reset.h"
#include "platform/files/files.h"
#include "platform/text/wtext.h"

namespace {

WCHAR s_programLogFileName[MAX_PATH] = {0};

const WCHAR kLineFormat[] = u"0x%08X:0x%08X %04d/%02d/%02d %02d:%02d:%02d: %s\n";
const int kLineScratch = 2048;
const DWORD kWriterStackSize = 256 * 1024;
const DWORD kWriterWaitMs = 300000;
// The writer's last pass takes what is queued when it is stopped, and the lines other threads
// add meanwhile for as many passes again; a thread that never stops logging cannot hold it.
const int kLastPasses = 3;
const WCHAR kNotWrittenFormat[] = u"%lu lines were not written";

// Several programs of the suite share one log file, and each holds it for a moment per pass.
// An open refused because another program is in its pass is tried again for this long, so
// that the lines of a short-lived program are not left queued until it exits unwritten.
const DWORD kSharedOpenRetryMs = 2000;
const DWORD kSharedOpenRetrySlice = 20;

// Opens the log for appending, creating it when missing; a new (empty) file gets the
// byte-order mark. An existing file is never truncated.
HANDLE OpenForAppend(LPCWSTR name) {
  HANDLE file = INVALID_HANDLE_VALUE;
  for (DWORD waited = 0;; waited += kSharedOpenRetrySlice) {
    file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
        waited >= kSharedOpenRetryMs)
      break;
    Sleep(kSharedOpenRetrySlice);
  }
  if (file == INVALID_HANDLE_VALUE) return file;
  DWORD size = GetFileSize(file, nullptr);
  if (size == 0) {
    static const BYTE kByteOrderMark[2] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(file, kByteOrderMark, sizeof kByteOrderMark, &written, nullptr);
  } else {
    SetFilePointer(file, 0, nullptr, FILE_END);
  }
  return file;
}

// A log that cannot be written (a full card) says so once per program, on stderr: its lines are
// lost from then on, and the log itself is where nobody would read that.
std::atomic<bool> s_toldUnwritable{false};

void TellUnwritableOnce(LPCWSTR name, DWORD error) {
  if (s_toldUnwritable.exchange(true)) return;
  fprintf(stderr, "nimbova: the debug log %s cannot be written (%s): its lines are lost\n",
          nvtext::ToUtf8(name).c_str(),
          error == ERROR_DISK_FULL ? "the device is full" : ("error " + std::to_string(error)).c_str());
  fflush(stderr);
}

}  // namespace

CDebugLog& DebugLog() {
  static CDebugLog instance;
  return instance;
}

void SetProgramLogFileName(LPCWSTR name) {
  s_programLogFileName[0] = 0;
  if (name) wcsncat(s_programLogFileName, name, MAX_PATH - 1);
  DebugLog().SetFileName(u"\\", s_programLogFileName);
  SetLogSink(&DebugLog());
  FlushKeptLogLines();
}

LPCWSTR GetProgramLogFileName() { return s_programLogFileName; }

CDebugLog::CDebugLog()
    : m_ring(nullptr),
      m_writeIndex(0),
      m_readIndex(0),
      m_queued(0),
      m_notWritten(0),
      m_lostAt(),
      m_batch(nullptr),
      m_fileName(nullptr),
      m_maxSize(kDefaultMaxSize),
      m_thread(nullptr),
      m_event(nullptr) {
  InitializeCriticalSection(&m_queueLock);
  InitializeCriticalSection(&m_fileNameLock);
  SetFileName(u"\\", s_programLogFileName);
  m_ring = new CShortString[kRingSize];
  m_batch = new CShortString[kRingSize];
}

CDebugLog::~CDebugLog() {
  RemoveLogSink(this);
  if (m_event) SetEvent(m_event);
  StopWriter();
  {
    CAutoLock lock(&m_queueLock);
    delete[] m_ring;
    m_ring = nullptr;
  }
  delete[] m_batch;
  m_batch = nullptr;
  {
    CAutoLock lock(&m_fileNameLock);
    delete[] m_fileName;
    m_fileName = nullptr;
  }
  DeleteCriticalSection(&m_queueLock);
  DeleteCriticalSection(&m_fileNameLock);
}

void CDebugLog::SetFileName(LPCWSTR folder, LPCWSTR name) {
  WCHAR* fileName = nullptr;
  if (name && name[0]) {
    if (!folder || !folder[0]) folder = u"\\";
    size_t folderLength = wcslen(folder);
    size_t nameLength = wcslen(name);
    bool separator = folder[folderLength - 1] != u'\\';
    size_t total = folderLength + (separator ? 1 : 0) + nameLength;
    fileName = new WCHAR[total + 1];
    memcpy(fileName, folder, folderLength * sizeof(WCHAR));
    size_t at = folderLength;
    if (separator) fileName[at++] = u'\\';
    memcpy(fileName + at, name, nameLength * sizeof(WCHAR));
    fileName[total] = 0;
  }
  CAutoLock lock(&m_fileNameLock);
  delete[] m_fileName;
  m_fileName = fileName;
}

SharedString CDebugLog::GetFileName() {
  CAutoLock lock(&m_fileNameLock);
  SharedString name;
  if (m_fileName) name.Set(m_fileName);
  return name;
}

void CDebugLog::SetMaxSize(DWORD bytes) {
  if (bytes == 0) return;
  CAutoLock lock(&m_fileNameLock);  // the writer reads it during a pass
  m_maxSize = bytes;
}

void CDebugLog::AddLine(LPCWSTR text) {
  if (!m_ring) {
    if (m_event) SetEvent(m_event);
    return;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  HANDLE event = nullptr;
  {
    CAutoLock lock(&m_queueLock);
    WCHAR scratch[kLineScratch];
    int n = swprintf(scratch, kLineScratch, kLineFormat, GetCurrentProcessId(),
                     GetCurrentThreadId(), now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                     now.wSecond, text ? text : u"");
    if (n < 0) {
      // Too long for one line: keep what fits and still end it with a line feed, taking care
      // not to leave half a surrogate pair before it.
      n = static_cast<int>(wcslen(scratch));
      if (n > 0) {
        int at = n - 1;
        if (at > 0 && scratch[at - 1] >= 0xD800 && scratch[at - 1] <= 0xDBFF) --at;
        scratch[at] = u'\n';
        scratch[at + 1] = 0;
        n = at + 1;
      }
    }
    if (m_queued == kRingSize) {
      // The writer is a whole ring behind: the oldest line goes, and the next pass says so.
      m_readIndex = m_readIndex >= kRingSize - 1 ? 0 : m_readIndex + 1;
      ++m_notWritten;
      m_lostAt = now;
    } else {
      ++m_queued;
    }
    m_ring[m_writeIndex].Assign(scratch, n);
    m_writeIndex = m_writeIndex >= kRingSize - 1 ? 0 : m_writeIndex + 1;
    if (!m_running.IsSet()) StartWriter();
    event = m_event;
  }
  if (event) SetEvent(event);
}

void CDebugLog::StartWriter() {
  if (m_running.IsSet()) return;
  if (!m_event) m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!m_thread) {
    m_thread = CreateThread(nullptr, kWriterStackSize, &CDebugLog::WriterThreadProc, this,
                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  }
  Sleep(100);
}

void CDebugLog::StopWriter() {
  m_running.Clear();
  if (m_event) SetEvent(m_event);
  if (m_thread) {
    if (WaitForSingleObject(m_thread, 4000) != WAIT_OBJECT_0) TerminateThread(m_thread, 0);
    Sleep(1000);
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  if (m_event) {
    CloseHandle(m_event);
    m_event = nullptr;
  }
}

void CDebugLog::ForgetDevice() {
  // The lines belong to the device left behind: the writer's last pass must not carry them into
  // the next one.
  for (int round = 0; round < 2; ++round) {
    {
      CAutoLock lock(&m_queueLock);
      m_readIndex = m_writeIndex;
      m_queued = 0;
      m_notWritten = 0;
    }
    if (round == 0) StopWriter();
  }
  m_maxSize = kDefaultMaxSize;
  m_on.store(false);
}

namespace {

void ForgetDeviceOfTheProgramLog() { DebugLog().ForgetDevice(); }

const bool kForgetsDevice = nvbase::AddDeviceReset(&ForgetDeviceOfTheProgramLog);

}  // namespace

DWORD CDebugLog::WriterThreadProc(LPVOID param) {
  static_cast<CDebugLog*>(param)->WriterLoop();
  return 0;
}

void CDebugLog::WriterLoop() {
  m_running.Set();
  while (m_running.IsSet()) {
    if (HasQueuedLines()) WritePass();
    WindowsFriendlyMsgWait(nullptr, &m_running, m_event, kWriterWaitMs);
  }
  // A program ends right after its last lines; they are written before the writer goes.
  for (int pass = 0; pass < kLastPasses && HasQueuedLines(); ++pass) WritePass();
  m_running.Clear();
}

bool CDebugLog::HasQueuedLines() {
  CAutoLock lock(&m_queueLock);
  return m_queued > 0 || m_notWritten > 0;
}

int CDebugLog::TakeQueuedLines(DWORD* notWritten, SYSTEMTIME* lostAt) {
  CAutoLock queueLock(&m_queueLock);
  const int count = m_queued;
  for (int i = 0; i < count; ++i) {
    const CShortString& line = m_ring[m_readIndex];
    m_batch[i].Assign(line.GetText() ? line.GetText() : u"", line.GetLength());
    m_readIndex = m_readIndex >= kRingSize - 1 ? 0 : m_readIndex + 1;
  }
  m_queued = 0;
  *notWritten = m_notWritten;
  *lostAt = m_lostAt;
  m_notWritten = 0;
  return count;
}

void CDebugLog::WriteLineToFile(HANDLE file, const CShortString& line) {
  if (!line.GetText() || line.GetLength() == 0) return;
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(line.GetLength()) * sizeof(WCHAR);
  if (!WriteFile(file, line.GetText(), bytes, &written, nullptr) || written != bytes) {
    TellUnwritableOnce(m_fileName, GetLastError());
  }
}

void CDebugLog::WriteNotWrittenLine(HANDLE file, DWORD count, const SYSTEMTIME& at) {
  WCHAR message[64];
  swprintf(message, 64, kNotWrittenFormat, count);  // "%lu" takes a DWORD
  CShortString line;
  line.Format(kLineFormat, GetCurrentProcessId(), GetCurrentThreadId(), at.wYear, at.wMonth,
              at.wDay, at.wHour, at.wMinute, at.wSecond, message);
  WriteLineToFile(file, line);
}

void CDebugLog::WritePass() {
  CAutoLock fileLock(&m_fileNameLock);
  if (!m_fileName) return;

  HANDLE file = OpenForAppend(m_fileName);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD size = GetFileSize(file, nullptr);
    if (size != INVALID_FILE_SIZE && size > m_maxSize) {
      CloseHandle(file);
      const std::u16string backup = std::u16string(m_fileName) + u".bak";
      DeleteFileW(backup.c_str());
      MoveFileW(m_fileName, backup.c_str());
      // When the move failed the old file is opened again and appended to: nothing is lost.
      file = OpenForAppend(m_fileName);
    }
  }
  // Neither opened nor created: the lines stay queued for the next pass.
  if (file == INVALID_HANDLE_VALUE) return;

  // The lines leave the ring under the queue lock and reach the file outside it: a logging
  // thread never waits while the file is written.
  DWORD notWritten = 0;
  SYSTEMTIME lostAt = {};
  const int count = TakeQueuedLines(&notWritten, &lostAt);
  if (notWritten > 0) WriteNotWrittenLine(file, notWritten, lostAt);
  for (int i = 0; i < count; ++i) WriteLineToFile(file, m_batch[i]);
  FlushFileBuffers(file);
  CloseHandle(file);
}

bool CDebugLog::IsOn() const { return m_on.load() && s_programLogFileName[0] != 0; }

void LogMemoryStatus(LPCWSTR tag) {
  if (!DebugLog().IsOn()) return;
  MEMORYSTATUS status;
  memset(&status, 0, sizeof status);
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  if (tag && tag[0]) {
    LogMessage(u"%s: AvailPhys:    %lu", tag, status.dwAvailPhys);
    LogMessage(u"%s: AvailVirtual: %lu", tag, status.dwAvailVirtual);
  } else {
    LogMessage(u"AvailPhys:    %lu", status.dwAvailPhys);
    LogMessage(u"AvailVirtual: %lu", status.dwAvailVirtual);
  }
}
