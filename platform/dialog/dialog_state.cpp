// The table of dialogs of this program, one entry per dialog window.
#include "platform/dialog/dialog_state.h"

#include <mutex>
#include <unordered_map>

namespace nvdlg {
namespace {

// Keeps a process-wide map from window id to dialog state, behind one mutex. Add takes ownership
// and hands back the raw pointer, Find looks it up again, and Remove ends it. The mutex guards
// just the map: a returned pointer is used after the lock is released and stays good until Remove
// drops that entry.
struct Table {
  std::mutex lock;
  std::unordered_map<DWORD, std::unique_ptr<DialogState>> dialogs;
};

Table& TheTable() {
  static Table* table = new Table;  // outlives every thread's last dialog
  return *table;
}

}  // namespace

DialogState* DialogRegistry::Find(HWND dialog) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lk(t.lock);
  auto it = t.dialogs.find(HandleToWindowId(dialog));
  return it == t.dialogs.end() ? nullptr : it->second.get();
}

DialogState* DialogRegistry::Add(HWND dialog, std::unique_ptr<DialogState> state) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lk(t.lock);
  DialogState* raw = state.get();
  t.dialogs[HandleToWindowId(dialog)] = std::move(state);
  return raw;
}

void DialogRegistry::Remove(HWND dialog) {
  // Holds the state past the inner block, so the font is deleted after the lock is released.
  std::unique_ptr<DialogState> gone;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lk(t.lock);
    auto it = t.dialogs.find(HandleToWindowId(dialog));
    if (it == t.dialogs.end()) return;
    gone = std::move(it->second);
    t.dialogs.erase(it);
  }
  if (gone->ownsFont && gone->font) DeleteObject(gone->font);
}

namespace {

int MulDivRound(int value, int mul, int div) {
  long long p = (long long)value * mul;
  // Adds half the divisor away from zero before dividing: 5 units with base 6 give (30 + 2) / 4 =
  // 8, and -5 give -8.
  return (int)(p >= 0 ? (p + div / 2) / div : (p - div / 2) / div);
}

}  // namespace

int DialogUnitsToX(const DialogState& state, int units) { return MulDivRound(units, state.baseX, 4); }
int DialogUnitsToY(const DialogState& state, int units) { return MulDivRound(units, state.baseY, 8); }

DLGPROC ProcedureOf(HWND dialog, const DialogState& state) {
  if (!state.procInSlot) return state.proc;
  return reinterpret_cast<DLGPROC>(GetWindowLongW(dialog, DWL_DLGPROC));
}

}  // namespace nvdlg
