/*
 * Keeps a memory DC and its bitmap together through creation, replacement and destruction. Init
 * clears the old pair, makes the DC, then the bitmap, and fills it last, since each step needs the
 * one before. Both creation steps ask the shell for memory and try again on failure. The handles
 * that the DC held earlier are remembered so that they can go back before anything is deleted.
 */
#include "core/drawing/MyHdc.h"

#include "core/log/DebugLog.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

namespace {

// Program memory asked of the shell before a DC is made again.
constexpr DWORD kMemoryForDc = 80000;

}  // namespace

TMyHdc::TMyHdc()
    : m_dc(nullptr),
      m_bitmap(nullptr),
      m_previousBitmap(nullptr),
      m_font(nullptr),
      m_width(0),
      m_height(0) {}

// The delegated constructor nulls the fields first; Init starts with Destroy, which reads them.
TMyHdc::TMyHdc(HDC reference, int width, int height, bool fill, COLORREF fillColour) : TMyHdc() {
  Init(reference, width, height, fill, fillColour);
}

TMyHdc::~TMyHdc() { Destroy(); }

bool TMyHdc::Init(HDC reference, int width, int height, bool fill, COLORREF fillColour) {
  Destroy();
  if (!CreateDc(reference)) return false;
  if (!CreateBitmap(reference, width, height)) return false;
  if (fill) Fill(fillColour);
  return true;
}

bool TMyHdc::CreateDc(HDC reference) {
  // An older DC goes with everything selected into it.
  if (m_dc) Destroy();
  m_dc = CreateCompatibleDC(reference);
  if (!m_dc) {
    SHCloseApps(kMemoryForDc);
    Sleep(0);
    m_dc = CreateCompatibleDC(reference);
  }
  if (!m_dc) {
    SHCloseApps(kMemoryForDc);
    Sleep(20);
    m_dc = CreateCompatibleDC(reference);
  }
  if (!m_dc) {
    LogMessage(u"TMyHdc - failed to initialise DC - error %d", (int)GetLastError());
    return false;
  }
  return true;
}

bool TMyHdc::CreateBitmap(HDC reference, int width, int height) {
  if (m_dc) {
    // GDI does not delete a bitmap that is still selected into a DC, so the earlier objects go
    // back first.
    if (m_font) SelectObject(m_dc, m_font);
    if (m_previousBitmap) SelectObject(m_dc, m_previousBitmap);
  }
  m_font = nullptr;
  m_previousBitmap = nullptr;
  if (m_bitmap) {
    DeleteObject(m_bitmap);
    m_bitmap = nullptr;
  }
  // The size stays 0 x 0 unless a new bitmap is made and selected.
  m_width = 0;
  m_height = 0;
  if (!m_dc) return false;

  // Made from the reference, not from m_dc: a fresh memory DC holds a monochrome bitmap, and one
  // compatible with it would be monochrome too.
  m_bitmap = CreateCompatibleBitmap(reference, width, height);
  if (!m_bitmap) {
    // A bitmap takes about width x height x 4 bytes; ask for twice that.
    SHCloseApps((DWORD)width * (DWORD)height * 8u);
    Sleep(20);
    m_bitmap = CreateCompatibleBitmap(reference, width, height);
  }
  if (!m_bitmap) {
    LogMessage(u"TMyHdc - failed to initialise bitmap - error %d", (int)GetLastError());
    return false;
  }
  m_width = width;
  m_height = height;
  m_previousBitmap = (HBITMAP)SelectObject(m_dc, m_bitmap);
  m_font = (HFONT)GetCurrentObject(m_dc, OBJ_FONT);
  return true;
}

bool TMyHdc::Fill(COLORREF colour) {
  if (!m_dc) return false;
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return false;
  // FillRect leaves out the right and bottom edges, so width and height cover exactly the last
  // column and row.
  RECT all = {0, 0, m_width, m_height};
  bool filled = FillRect(m_dc, &all, brush) != 0;
  DeleteObject(brush);
  return filled;
}

void TMyHdc::Destroy() {
  if (m_dc) {
    if (m_font && (HFONT)GetCurrentObject(m_dc, OBJ_FONT) != m_font) SelectObject(m_dc, m_font);
    if (m_previousBitmap) SelectObject(m_dc, m_previousBitmap);
    if (m_bitmap) DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  } else if (m_bitmap) {
    DeleteObject(m_bitmap);
  }
  // With the fields nulled, a second Destroy does nothing.
  m_dc = nullptr;
  m_bitmap = nullptr;
  m_previousBitmap = nullptr;
  m_font = nullptr;
  m_width = 0;
  m_height = 0;
}

void TMyHdc::RestoreSelections() { Destroy(); }
