// The forwarding of a container tab: every operation resolves its sub-view from the packed state
// and hands it the sub-view's own part.
#include "console/views/containers/NVConsoleViewContainer.h"

#include "core/records/ConsoleSettings.h"
#include "core/signalling/AutoLock.h"

namespace {
constexpr int kTwelveBits = 0xFFF;
}  // namespace

CNVConsoleViewContainer::CNVConsoleViewContainer() : m_nActiveSubView(-1), m_nSubViewCount(0) {}

CNVConsoleViewContainer::~CNVConsoleViewContainer() {
  // Array elements would otherwise be destroyed from the last to the first; the loop frees the
  // sub-views in slot order.
  for (auto& view : m_pSubViews) view.reset();
}

bool CNVConsoleViewContainer::AddSubView(std::unique_ptr<CNVConsoleView> view) {
  if (m_nSubViewCount >= kMaxSubViews) return false;
  // A null view still takes a slot and counts, so the views added after it keep their index.
  m_pSubViews[m_nSubViewCount++] = std::move(view);
  return true;
}

CNVConsoleView* CNVConsoleViewContainer::SubView(int index) const {
  return index >= 0 && index < m_nSubViewCount ? m_pSubViews[index].get() : nullptr;
}

CNVConsoleViewContainer::Target CNVConsoleViewContainer::Resolve(int state) const {
  Target target{nullptr, state & kTwelveBits, (state >> 12) & kTwelveBits};
  // Too high an index falls back to the last sub-view, while the sub-state stays as it was. State
  // 0x5002 names index 2 and sub-state 5; with two sub-views it becomes index 1, still with 5.
  // With no sub-views the index becomes -1 and the view null.
  if (target.index >= m_nSubViewCount) target.index = m_nSubViewCount - 1;
  target.view = SubView(target.index);
  return target;
}

void CNVConsoleViewContainer::SwitchTo(const Target& target, HINSTANCE instance, HWND parent, HDC dc,
                                       const RECT& view, int) {
  // Paint comes through here each time, so a sub-view that is already active must not be activated
  // again. m_nActiveSubView starts at -1, which makes the first call activate its target without
  // deactivating another.
  if (!target.view || target.index == m_nActiveSubView) return;
  // The sub-view keeps its own state across the switch (the METAR map's lit station is the one
  // its Enter opens).
  if (CNVConsoleView* old = SubView(m_nActiveSubView)) old->Deactivate(target.subState);
  target.view->Activate(instance, parent, dc, view, target.subState);
  m_nActiveSubView = target.index;
}

// ---- Caches ----

void CNVConsoleViewContainer::ResetCache(int reason) {
  CCacheLock lock(this);
  for (int i = 0; i < m_nSubViewCount; ++i) {
    if (m_pSubViews[i]) m_pSubViews[i]->ResetCache(reason);
  }
}

void CNVConsoleViewContainer::ReleaseCache() {
  CCacheLock lock(this);
  for (int i = 0; i < m_nSubViewCount; ++i) {
    if (m_pSubViews[i]) m_pSubViews[i]->ReleaseCache();
  }
}

void CNVConsoleViewContainer::SetDirty(bool dirty, int locationIndex) {
  // A GenerateCache that ends with SetDirty already holds this lock, so the same thread then takes
  // it twice.
  CCacheLock lock(this);
  for (int i = 0; i < m_nSubViewCount; ++i) {
    if (m_pSubViews[i]) m_pSubViews[i]->SetDirty(dirty, locationIndex);
  }
  m_bDirty = dirty;
}

// ---- Forwarded questions ----

bool CNVConsoleViewContainer::GetHeading(int state, CNVConsoleHeading& heading) {
  Target t = Resolve(state);
  // The sub-view's own result is dropped: the answer is true in either case, and an empty slot
  // clears both texts so that no earlier heading stays.
  if (t.view) return t.view->GetHeading(t.subState, heading), true;
  heading.title.Set(u"");
  heading.subtitle.Set(u"");
  return true;
}

bool CNVConsoleViewContainer::IsInSubView(int state) {
  Target t = Resolve(state);
  return t.index > 0 && t.view;
}

bool CNVConsoleViewContainer::ShowsDoneButton(int state) { return IsInSubView(state); }
bool CNVConsoleViewContainer::ShowsCloseSoftKey(int state) { return Resolve(state).index > 0; }
bool CNVConsoleViewContainer::ShowsTabBar(int state) { return Resolve(state).index == 0; }

bool CNVConsoleViewContainer::OnCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) {
  Target t = Resolve(state);
  if (t.view && t.view->OnCommand(t.subState, window, wParam, lParam)) return true;
  // Only the low word, the command's number, goes on; the sub-view was given the whole wParam,
  // with the notification code in its high word.
  return OnOwnCommand(state, window, (int)LOWORD(wParam));
}

bool CNVConsoleViewContainer::AddOptionsMenuItems(int state, HMENU menu) {
  Target t = Resolve(state);
  return t.view && t.view->AddOptionsMenuItems(t.subState, menu);
}

bool CNVConsoleViewContainer::OnOptionsCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) {
  Target t = Resolve(state);
  return t.view && t.view->OnOptionsCommand(t.subState, window, wParam, lParam);
}

bool CNVConsoleViewContainer::HasTextSizes(int state) {
  Target t = Resolve(state);
  return t.view && t.view->HasTextSizes(t.subState);
}

int CNVConsoleViewContainer::GetTextSize(int state) {
  Target t = Resolve(state);
  return t.view ? t.view->GetTextSize(t.subState) : 1;
}

void CNVConsoleViewContainer::SetTextSize(int state, int size) {
  Target t = Resolve(state);
  if (t.view) t.view->SetTextSize(t.subState, size);
}

void CNVConsoleViewContainer::Activate(HINSTANCE instance, HWND parent, HDC dc, const RECT& view,
                                       int state) {
  Target t = Resolve(state);
  // Called directly and not through SwitchTo, which returns early while the index is still the one
  // recorded before Deactivate: coming back to the same sub-view would then leave it inactive.
  if (t.view) t.view->Activate(instance, parent, dc, view, t.subState);
}

void CNVConsoleViewContainer::Deactivate(int state) {
  // The sub-view on screen is hidden, whatever sub-view the state the caller kept names: a
  // switch inside the tab may have come after the caller recorded it.
  Target t = Resolve(state);
  CNVConsoleView* shown = SubView(m_nActiveSubView);
  // If sub-view 1 is on screen and the state names 0, sub-view 1 is deactivated with sub-state 0,
  // then sub-view 0 with its own. When both are the same, the call below is enough.
  if (shown && m_nActiveSubView != t.index) shown->Deactivate(0);
  if (t.view) t.view->Deactivate(t.subState);
}

void CNVConsoleViewContainer::Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) {
  Target t = Resolve(state);
  if (!t.view) return;
  // Keys only change the packed state; a step takes effect when SwitchTo runs, so the new sub-view
  // is activated here before it paints.
  SwitchTo(t, instance, window, dc, view, state);
  t.view->Paint(instance, window, dc, view, t.subState);
}

LRESULT CNVConsoleViewContainer::OnNotify(int state, HWND mainWindow, LPARAM lParam) {
  Target t = Resolve(state);
  return t.view ? t.view->OnNotify(t.subState, mainWindow, lParam) : 0;
}

// ---- Keys ----

bool CNVConsoleViewContainer::OnKeyUp(int* state, int key) {
  Target t = Resolve(*state);
  // The sub-view changes a copy of its sub-state. The copy is packed back only when it used the
  // key, so a refused key leaves the caller's state as it was.
  if (!t.view || !t.view->OnKeyUp(&t.subState, key)) return false;
  *state = PackState(t.subState, t.index);
  return true;
}

bool CNVConsoleViewContainer::OnKeyDown(int* state, int key) {
  Target t = Resolve(*state);
  if (!t.view || !t.view->OnKeyDown(&t.subState, key)) return false;
  *state = PackState(t.subState, t.index);
  return true;
}

bool CNVConsoleViewContainer::OnKeyLeft(int* state, int key) {
  Target t = Resolve(*state);
  if (!t.view) return false;
  if (t.view->OnKeyLeft(&t.subState, key)) {
    *state = PackState(t.subState, t.index);
    return true;
  }
  t.view->Deactivate(t.subState);
  // From index 1 a refused Left leads to sub-view 0 and returns true. At index 0 it returns false,
  // yet the state may have been reset, so the caller must not take false for an unchanged state.
  if (t.index - 1 < 0) {
    if (ResetsStateAtFirst()) *state = PackState(0, 0);
    return false;
  }
  *state = PackState(CarriedSubState(t, t.index - 1), t.index - 1);
  return true;
}

bool CNVConsoleViewContainer::OnKeyRight(int* state, int key) {
  Target t = Resolve(*state);
  if (!t.view) return false;
  // With the setting off, Right on sub-view 0 returns false before the sub-view sees the key; from
  // a later sub-view it may still step on.
  if (!ConsoleSettings().TestViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, 1) && t.index == 0) return false;
  if (t.view->OnKeyRight(&t.subState, key)) {
    *state = PackState(t.subState, t.index);
    return true;
  }
  if (t.index >= m_nSubViewCount - 1) return false;
  t.view->Deactivate(t.subState);
  if (!MayStepInside()) return false;
  *state = PackState(CarriedSubState(t, t.index + 1), t.index + 1);
  return true;
}

bool CNVConsoleViewContainer::OnBack(int* state) {
  Target t = Resolve(*state);
  // Back goes straight to sub-view 0, so from 2 it does not stop at 1, and the sub-view is not
  // asked first. On sub-view 0 it is left to the caller.
  if (t.index == 0 || !t.view) return false;
  t.view->Deactivate(t.subState);
  *state = PackState(CarriedSubState(t, 0), 0);
  return true;
}

// ---- Context menu and stylus ----

bool CNVConsoleViewContainer::WantsContextMenu(int x, int y, int state) {
  Target t = Resolve(state);
  return t.view && t.view->WantsContextMenu(x, y, t.subState);
}

HMENU CNVConsoleViewContainer::CreateContextMenu(int state) {
  Target t = Resolve(state);
  return t.view ? t.view->CreateContextMenu(t.subState) : nullptr;
}

bool CNVConsoleViewContainer::OnContextCommand(HWND window, int command, int state, int x, int y) {
  Target t = Resolve(state);
  return t.view && t.view->OnContextCommand(window, command, t.subState, x, y);
}

bool CNVConsoleViewContainer::LButtonDown(HWND window, int x, int y, int* state, bool* consumed) {
  (void)CNVConsoleView::LButtonDown(window, x, y, state, consumed);
  Target t = Resolve(*state);
  if (!t.view) return false;
  const bool result = t.view->LButtonDown(window, x, y, &t.subState, consumed);
  // Unless WritesBackStylus says yes, the sub-view's change to its sub-state ends with this call
  // and the caller's state stays the same.
  if (result && WritesBackStylus()) *state = PackState(t.subState, t.index);
  return result;
}

bool CNVConsoleViewContainer::LButtonUp(HWND window, int x, int y, int* state) {
  Target t = Resolve(*state);
  if (!t.view) return false;
  const bool result = t.view->LButtonUp(window, x, y, &t.subState);
  if (result && WritesBackStylus()) *state = PackState(t.subState, t.index);
  return result;
}

bool CNVConsoleViewContainer::MouseMove(HWND window, int x, int y, int* state) {
  Target t = Resolve(*state);
  if (!t.view) return false;
  const bool result = t.view->MouseMove(window, x, y, &t.subState);
  if (result && WritesBackStylus()) *state = PackState(t.subState, t.index);
  return result;
}

void CNVConsoleViewContainer::ForgetLocationObjects() {
  CNVConsoleView::ForgetLocationObjects();
  for (int i = 0; i < m_nSubViewCount; ++i) {
    if (CNVConsoleView* view = SubView(i)) view->ForgetLocationObjects();
  }
}
