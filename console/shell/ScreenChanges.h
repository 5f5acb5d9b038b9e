// The console's sign that its screen shows a change. Tests and people reading the debug log
// cannot tell from the screen alone when the console has taken a change (new options, a load of
// a location, another view or mode): two screenshots alike in a row may both come before the
// change is painted. So every change the window applies is counted and logged with its number
// ("... - change N"), and the first paint that shows a new count or another location, view or
// view state logs "Skyloom painted change N - location L, view V, state S" once it is complete
// (the view's list included): a screenshot taken after that line shows at least change N.
#pragma once

// Counts a change to what the screen shows and returns its number; any thread may call it,
// after the change is in place (a load under the data lock before it is released).
unsigned NoteScreenChange();

// The count a paint starts from: read before it draws anything.
[[nodiscard]] unsigned ScreenChangeCount();

// Logs the finished paint of `changes` when it shows a count, location, view or view state not
// logged before. Called on the window thread only.
void LogPaintedScreen(unsigned changes, int location, int view, int state);
