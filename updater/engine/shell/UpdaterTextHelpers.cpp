/*
 * Writes reports on the device's state to the debug log: the running programs with their memory
 * and threads, the power source and the power state. The reports ask the debug option first and
 * return at once when it is off, which spares the long walk over processes and heap blocks. The
 * power readings come through the functions of UpdaterTasks.h.
 */
#include "updater/engine/shell/UpdaterTextHelpers.h"

#include <cstring>

#include "core/log/DebugLog.h"
#include "core/settings/BaseOptions.h"
#include "platform/toolhelp/toolhelp.h"
#include "updater/engine/shell/UpdaterTasks.h"

namespace {

bool LogIsOn() { return BaseOptions().m_Debug; }

}  // namespace

// ---- Reports ----

void LogProcessMemoryReport() {
  if (!LogIsOn()) return;
  HANDLE snapshot =
      CreateToolhelp32Snapshot(TH32CS_SNAPNOHEAPS | TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 process;
  memset(&process, 0, sizeof process);
  // The toolhelp calls refuse a structure whose dwSize is not set; the same holds for the heap
  // list and the heap block below.
  process.dwSize = sizeof process;
  for (BOOL more = Process32First(snapshot, &process); more;
       more = Process32Next(snapshot, &process)) {
    bool foundHeap = false;
    HEAPLIST32 heapList;
    memset(&heapList, 0, sizeof heapList);
    DWORD ram = 0;
    DWORD vm = 0;
    HANDLE heaps = CreateToolhelp32Snapshot(TH32CS_SNAPHEAPLIST, process.th32ProcessID);
    if (heaps != INVALID_HANDLE_VALUE) {
      heapList.dwSize = sizeof heapList;
      for (BOOL list = Heap32ListFirst(heaps, &heapList); list;
           list = Heap32ListNext(heaps, &heapList)) {
        // Lists of other processes are passed over. The break further down ends the walk after the
        // first matching list, so heapList still holds the heap that is logged.
        if (heapList.th32ProcessID != process.th32ProcessID) continue;
        foundHeap = true;
        HEAPENTRY32 block;
        memset(&block, 0, sizeof block);
        block.dwSize = sizeof block;
        for (BOOL b = Heap32First(heaps, &block, heapList.th32ProcessID, heapList.th32HeapID); b;
             b = Heap32Next(heaps, &block)) {
          // Big blocks lie outside the ordinary heap pages and are summed apart, as the VM figure.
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
                 process.th32ProcessID, process.szExeFile, (int)heapList.th32HeapID, (int)ram,
                 (int)vm, (int)process.cntThreads);
    } else {
      LogMessage(u"Proc: 0x%08X (%16s) threads: %3d", process.th32ProcessID, process.szExeFile,
                 (int)process.cntThreads);
    }
  }
  CloseToolhelp32Snapshot(snapshot);
}

void LogPowerSource() {
  if (!LogIsOn()) return;
  // A value outside 0 to 2, so a failed reading ends in the default case as unknown.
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
