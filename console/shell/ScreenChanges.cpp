// The count of screen changes and the last paint logged (see ScreenChanges.h).
#include "console/shell/ScreenChanges.h"

#include <atomic>

#include "core/log/DebugLog.h"

namespace {

std::atomic<unsigned> g_changes{0};

// What the last logged paint showed; only the window thread reads and writes it.
struct PaintedScreen {
  bool logged = false;
  unsigned changes = 0;
  int location = -1, view = -1, state = -1;
};
PaintedScreen g_painted;

}  // namespace

unsigned NoteScreenChange() { return g_changes.fetch_add(1) + 1; }

unsigned ScreenChangeCount() { return g_changes.load(); }

void LogPaintedScreen(unsigned changes, int location, int view, int state) {
  const PaintedScreen now{true, changes, location, view, state};
  if (g_painted.logged && g_painted.changes == changes && g_painted.location == location &&
      g_painted.view == view && g_painted.state == state) {
    return;
  }
  g_painted = now;
  LogMessage(u"Skyloom painted change %u - location %d, view %d, state %d", changes, location, view,
             state);
}
