// The shared owner-drawn list pattern of the console's list views (see the header): the list's
// life with its view, the subclass procedure and the per-row bitmap caches.
#include "console/views/lists/NVConsoleListView.h"

CNVConsoleListView::CNVConsoleListView()
    : m_pLocation(nullptr),
      m_nRowCache(0),
      m_bLayingOut(false),
      m_nLayoutMode(-1),
      m_nResizableColumns(0),
      m_hInstance(nullptr),
      m_hParent(nullptr),
      m_pfnListProc(nullptr) {}

CNVConsoleListView::~CNVConsoleListView() = default;

void CNVConsoleListView::ResetCache(int) {}
void CNVConsoleListView::ReleaseCache() {}
void CNVConsoleListView::Activate(HINSTANCE, HWND, HDC, const RECT&, int) {}
void CNVConsoleListView::Deactivate(int) {}
void CNVConsoleListView::Paint(HINSTANCE, HWND, HDC, const RECT&, int) {}
void CNVConsoleListView::Refresh(int state, HWND window, const RECT* area, bool erase) {
  CNVConsoleView::Refresh(state, window, area, erase);
}
LRESULT CNVConsoleListView::OnNotify(int, HWND, LPARAM) { return 0; }
LRESULT CNVConsoleListView::OnDrawItem(int, HWND, LPARAM) { return 1; }
LRESULT CNVConsoleListView::OnMeasureItem(int, HWND, LPARAM) { return 1; }
bool CNVConsoleListView::OnKeyUp(int*, int) { return true; }
bool CNVConsoleListView::OnKeyDown(int*, int) { return true; }
void CNVConsoleListView::CreateList(HINSTANCE, HWND, HDC, const RECT&) {}
void CNVConsoleListView::DestroyList() {}
void CNVConsoleListView::FreeRowCaches() {}
void CNVConsoleListView::FillList(HINSTANCE, HWND, const RECT&, CWeatherForecast*, int) {}
void CNVConsoleListView::LayOutListColumns(int) {}
void CNVConsoleListView::SetColumn(int, int, LPCWSTR, int) {}
void CNVConsoleListView::IconSetChanged() {}
LPARAM CNVConsoleListView::GetRowData(int) const { return 0; }
void CNVConsoleListView::SortByColumn(int) {}
LRESULT CALLBACK CNVConsoleListView::ListSubclassProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
