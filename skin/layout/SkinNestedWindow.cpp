// A nested window's pages: which one is shown, switching between them, and painting the shown
// page in its rectangle with the selectors of the others as touch targets.
#include "skin/layout/SkinNestedWindow.h"

#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/TouchTarget.h"
#include "core/signalling/Verify.h"
#include "skin/geometry/SkinBoxes.h"
#include "skin/layout/SkinLayout.h"
#include "skin/layout/SkinPaintRequest.h"

// Holds a window's pages in the order they were added and paints one of them, while the rest
// appear as touchable selectors. AddPage fills the list and sets the current index. A target made
// by PaintSelectors carries the window id and page index packed by SelectorValue, the same pair
// SelectPage takes to change the page. Switching only moves the index, so Paint must run again for
// the change to show. The page is painted through the context's callback and shares the layout's
// exclusion rectangle.
CSkinNestedWindow::CSkinNestedWindow(CSkinLayout* owner, int lineNumber, int id)
    : CSkinObject(owner, lineNumber, SkinObjectType::NestedWindow, false), m_Id(id) {}

// Defined here because destroying m_Pages needs the complete CSkinLayout, which the header only
// declares.
CSkinNestedWindow::~CSkinNestedWindow() = default;

bool CSkinNestedWindow::ParseLine(int, const std::u16string&, const SkinParseContext&) {
  return false;
}

CSkinLayout* CSkinNestedWindow::Page(int index) const {
  NV_VERIFY(index >= 0 && index < PageCount());
  return m_Pages[static_cast<size_t>(index)].get();
}

CSkinLayout* CSkinNestedWindow::CurrentPage() const {
  if (m_CurrentPage < 0 || m_CurrentPage >= PageCount())
    return nullptr;
  return Page(m_CurrentPage);
}

CSkinLayout* CSkinNestedWindow::AddPage(std::unique_ptr<CSkinLayout> page, bool initial) {
  if (!page)
    return nullptr;
  // A window shows a file once: a block naming a page file again adds nothing.
  for (const auto& existing : m_Pages) {
    if (existing->GetName().find(page->GetName()) != std::u16string::npos)
      return nullptr;
  }
  m_Pages.push_back(std::move(page));
  if (m_Pages.size() == 1 || initial)
    m_CurrentPage = PageCount() - 1;
  return m_Pages.back().get();
}

bool CSkinNestedWindow::SelectPage(int id, int index) {
  // An id match with an index out of range falls through, so a window inside the shown page may
  // still answer; windows in hidden pages are not asked.
  if (id == m_Id && index >= 0 && index < PageCount()) {
    m_CurrentPage = index;
    return true;
  }
  CSkinLayout* current = CurrentPage();
  return current && current->SelectWindowPage(id, index);
}

// Window 3, page 2 gives 0x3000 | 2 = 0x3002. Both parts are masked to twelve bits, so values from
// 4096 up wrap.
int CSkinNestedWindow::SelectorValue(int id, int index) {
  // Unsigned, so that the window without id (-1) gives all twelve bits of its field set.
  unsigned value = ((static_cast<unsigned>(id) << 12) & 0xFFF000u) |
                   (static_cast<unsigned>(index) & 0xFFFu);
  return static_cast<int>(value);
}

void CSkinNestedWindow::Paint(const SkinPaintContext& context) {
  PaintCurrentPage(context);
  if (context.targets)
    PaintSelectors(context);
}

void CSkinNestedWindow::PaintCurrentPage(const SkinPaintContext& context) {
  CSkinLayout* page = CurrentPage();
  if (!page || page->GetName().empty())
    return;
  int width = 0, height = 0;
  page->GetSize(width, height);
  RECT rect;
  rect.left = context.origin.left + m_X;
  rect.top = context.origin.top + m_Y;
  rect.right = rect.left + width;
  // The height is the content height, which also covers nested pages, not the one from GetSize.
  rect.bottom = rect.top + page->GetContentHeight();
  // Only tested here, not claimed: the page paints with the same exclusion pointer, and an area
  // claimed beforehand would make its own objects count as overlapping.
  if (!CanPaintHere(rect, context.origin, context.exclusion, false, context.debug3))
    return;
  SkinPaintRequest request = ChildPaintRequest(context, rect, context.selected);
  SkinFlowRecord pageFlow = OwnFlowRecord(context);
  request.flow = &pageFlow;
  if (context.paintLayout) context.paintLayout(page, request);
  // The page's area is now taken: objects of this layout that overlap it are not painted.
  (void)CanPaintHere(rect, context.origin, context.exclusion, true, context.debug3);
}

void CSkinNestedWindow::PaintSelectors(const SkinPaintContext& context) {
  for (int index = 0; index < PageCount(); ++index) {
    if (index == m_CurrentPage)
      continue;
    CSkinLayout* page = Page(index);
    const auto& selector = page->SelectorRect();
    // Selector positions count from the layout's origin, not from the window's m_X and m_Y.
    RECT box{context.origin.left + selector[0], context.origin.top + selector[1], 0, 0};
    box.right = box.left + selector[2];
    box.bottom = box.top + selector[3];
    if (const auto& image = page->SelectorImage()) {
      RECT drawn = box;
      if (CSkinLayout* owner = Owner())
        (void)owner->DrawPicture(*image, context.dc, &drawn, 0, 0, LineNumber());
    }
    if (context.debug2)
      DrawRectOutline(context.dc, box, RGB(255, 0, 0));
    (void)context.targets->AddTarget(box, SelectorAction, -1, -1, SelectorValue(m_Id, index), -1,
                                     false, false, 0, false, SharedString());
  }
}

void CSkinNestedWindow::DebugPrint(int number) {
  DebugLog(u"Object #%d: Nested %d: position %d,%d  size %d %d", number, m_Id, m_X, m_Y, m_Width,
           m_Height);
}
