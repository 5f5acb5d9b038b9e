// The subclass procedure that every child list of the console's views shares: the list never acts
// on keys (they go to the main window, which drives the view's key operations), and the stylus is
// handed to the view's tracking first, then to the list when it lies inside it, or to the main
// window at the same screen point (a captured stylus lifted outside the list). The owner-drawn
// list views and the plain earthquake list both hold one of these for their list.
#pragma once

#include <functional>

#include "platform/base/types.h"
#include "platform/window/window.h"

class CNVConsoleView;

class CNVListSubclass {
 public:
  // Runs after the list painted itself (the owner-drawn views' no-data line).
  using AfterPaint = std::function<void(HWND list)>;

  CNVListSubclass() = default;
  CNVListSubclass(const CNVListSubclass&) = delete;
  CNVListSubclass& operator=(const CNVListSubclass&) = delete;

  // Puts the shared procedure in front of the list's own one for the view; the list's user data
  // names this record from then on.
  void Attach(HWND list, CNVConsoleView* view, AfterPaint afterPaint = nullptr);
  // Forgets the list (it is being destroyed).
  void Detach();
  // The list's own window procedure, which keys are handed to directly; null before Attach.
  [[nodiscard]] WNDPROC GetListProcedure() const { return m_pfnListProc; }
  // Hands the arrow key to the list's own procedure as a press and a release, so that the list
  // moves its selection; nothing without a list.
  void PressListKey(int key) const;

  static LRESULT CALLBACK Proc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT OnStylus(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_hList = nullptr;
  CNVConsoleView* m_pView = nullptr;
  WNDPROC m_pfnListProc = nullptr;
  AfterPaint m_AfterPaint;
};
