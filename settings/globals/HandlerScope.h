// How deep the settings program's window thread is in its own message handling. A request from
// outside (a command line that a later start handed over) may close pages and read the records
// again; that is safe only at the top, never inside a page's or the shell's handler that waits
// in a message box, a picker or a question (their loops run the queue meanwhile). Every window
// procedure of the program holds a scope while it runs; when the last one ends, the callback
// set here resumes what waited.
#pragma once

class CHandlerScope {
 public:
  CHandlerScope() { ++s_Depth; }
  ~CHandlerScope();
  CHandlerScope(const CHandlerScope&) = delete;
  CHandlerScope& operator=(const CHandlerScope&) = delete;

  // The number of scopes held now (the caller's own included).
  [[nodiscard]] static int Depth() { return s_Depth; }
  // Called on the window thread each time the last scope ends.
  static void SetOnTopAgain(void (*callback)()) { s_OnTopAgain = callback; }

 private:
  static inline int s_Depth = 0;
  static inline void (*s_OnTopAgain)() = nullptr;
};
