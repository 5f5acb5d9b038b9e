#include "updater/engine/shell/UpdaterTextHelpers.h"

#include <cstring>
#include <string>

#include "core/settings/BaseOptions.h"
#include "core/time/Calendar.h"
#include "core/log/DebugLog.h"
#include "core/base/LanguageLibrary.h"
#include "core/registry/Registry.h"
#include "core/text/SharedString.h"
#include "core/text/ShortString.h"
#include "core/locations/WeatherForecast.h"
#include "platform/text/wtext.h"
#include "platform/toolhelp/toolhelp.h"
#include "updater/engine/shell/UpdaterTasks.h"

namespace {

bool LogIsOn() { return g_BaseOptions.m_Debug; }

// Whether c is one of the characters of set (never the terminator).
bool InSet(LPCWSTR set, WCHAR c) { return set && c != 0 && wcschr(set, c) != nullptr; }

}  // namespace

// ---- Free helpers ----

void HtmlToText(WCHAR* text, int length, LPCWSTR blanks, LPCWSTR lineBreaks, LPCWSTR startMarker) {
  if (!text) return;
  const int n = length >= 0 ? length : static_cast<int>(wcslen(text));
  bool open = false;
  bool close = false;
  for (int i = 0; i < n && text[i] && !(open && close); ++i) {
    if (text[i] == u'<') open = true;
    if (text[i] == u'>') close = true;
  }
  if (!open || !close) return;

  const int markerLength = startMarker ? static_cast<int>(wcslen(startMarker)) : 0;
  bool started = markerLength == 0;
  int depth = 0;
  int w = 0;  // the output is written over the text, never ahead of the reading position
  int r = 0;
  while (r < n) {
    const WCHAR c = text[r];
    if (c == u'<') {
      ++depth;
      ++r;
      continue;
    }
    if (c == u'>') {
      if (depth > 0) --depth;
      ++r;
      continue;
    }
    if (depth >= 1) {
      ++r;
      continue;
    }
    if (!started) {
      if (n - r >= markerLength && wcsncmp(text + r, startMarker, static_cast<size_t>(markerLength)) == 0) {
        started = true;
      } else {
        ++r;
        continue;
      }
    }
    if (n - r >= 6 && wcsncmp(text + r, u"&nbsp;", 6) == 0) {
      text[w++] = u' ';
      r += 6;
      continue;
    }
    if (InSet(blanks, c)) {
      text[w++] = u' ';
      ++r;
      continue;
    }
    if (InSet(lineBreaks, c)) {
      if (w > 0 && text[w - 1] != u' ' && w < r) text[w++] = u' ';
      text[w++] = u'\n';
      ++r;
      // The character after the break is still unread at r; a blank may only go before it.
      if (r < n && text[r] != u' ' && w < r) text[w++] = u' ';
      continue;
    }
    text[w++] = c;
    ++r;
  }
  if (w < n) text[w] = 0;
}

WCHAR* FormatLocationAndDeviceTime(const SYSTEMTIME* utcTime, const CWeatherForecast* location,
                                   WCHAR* buffer, int size, int dateStyle) {
  if (!location || !buffer || size < 1 || !utcTime) return nullptr;
  WCHAR device[256];
  device[0] = 0;
  FormatRelativeDateUtc(utcTime, device, 256, dateStyle);
  SYSTEMTIME atLocation = *utcTime;
  location->UTCToLocationTime(&atLocation, false);
  WCHAR local[256];
  local[0] = 0;
  FormatRelativeDate(&atLocation, local, 256, dateStyle);
  if (!device[0] || !local[0]) return nullptr;

  const WCHAR* text = device;
  std::u16string combined;
  if (!wcsstr(device, local)) {
    WCHAR word[256];
    word[0] = 0;
    if (!LoadLocalizedString(30083, word, 256)) word[0] = 0;
    const size_t needed = wcslen(device) + wcslen(local) + wcslen(word) + 4;
    if (needed < static_cast<size_t>(size)) {
      // Without the word (a language library that lacks it) the bracket holds the time alone.
      combined = word[0] ? nvtext::Format(u"%s (%s %s)", device, word, local)
                         : nvtext::Format(u"%s (%s)", device, local);
      text = combined.c_str();
    }
  }
  wcsncpy(buffer, text, static_cast<size_t>(size));
  buffer[size - 1] = 0;
  return buffer;
}

void SetHomeCity(int index) {
  if (!RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", static_cast<DWORD>(index)))
    LogMessage(u"SetHomeCity - ERROR - home location %d not saved", index);
}

// ---- Reports ----

void LogProcessMemoryReport() {
  if (!LogIsOn()) return;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPNOHEAPS | TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 process;
  memset(&process, 0, sizeof process);
  process.dwSize = sizeof process;
  for (BOOL more = Process32First(snapshot, &process); more; more = Process32Next(snapshot, &process)) {
    bool foundHeap = false;
    HEAPLIST32 heapList;
    memset(&heapList, 0, sizeof heapList);
    DWORD ram = 0;
    DWORD vm = 0;
    HANDLE heaps = CreateToolhelp32Snapshot(TH32CS_SNAPHEAPLIST, process.th32ProcessID);
    if (heaps != INVALID_HANDLE_VALUE) {
      heapList.dwSize = sizeof heapList;
      for (BOOL list = Heap32ListFirst(heaps, &heapList); list; list = Heap32ListNext(heaps, &heapList)) {
        if (heapList.th32ProcessID != process.th32ProcessID) continue;
        foundHeap = true;
        HEAPENTRY32 block;
        memset(&block, 0, sizeof block);
        block.dwSize = sizeof block;
        for (BOOL b = Heap32First(heaps, &block, heapList.th32ProcessID, heapList.th32HeapID); b;
             b = Heap32Next(heaps, &block)) {
          if (block.dwFlags & LF32_BIGBLOCK)
            vm += block.dwBlockSize;
          else
            ram += block.dwBlockSize;
        }
        break;
      }
      CloseToolhelp32Snapshot(heaps);
    }
    if (foundHeap) {
      LogMessage(u"Proc: 0x%08X (%16s) Heap: %10d RAM: %10d bytes VM: %10d bytes  threads: %3d",
                 process.th32ProcessID, process.szExeFile, (int)heapList.th32HeapID, (int)ram, (int)vm,
                 (int)process.cntThreads);
    } else {
      LogMessage(u"Proc: 0x%08X (%16s) threads: %3d", process.th32ProcessID, process.szExeFile,
                 (int)process.cntThreads);
    }
  }
  CloseToolhelp32Snapshot(snapshot);
}

void LogPowerSource() {
  if (!LogIsOn()) return;
  BYTE acLine = 0xFF;
  if (!ReadAcLineStatus(&acLine)) acLine = 0xFF;
  switch (acLine) {
    case 0:
      LogMessage(u"Power: Battery");
      break;
    case 1:
      LogMessage(u"Power: AC Mains/External");
      break;
    case 2:
      LogMessage(u"Power: Backup Battery");
      break;
    default:
      LogMessage(u"Power: Unknown????");
      break;
  }
}

void LogPowerState() {
  if (!LogIsOn()) return;
  LogSystemPowerState();
}
