// A nested window of a skin (";WINDOW"): an area that shows one of several page layouts at a
// time and draws the selectors of the others, which switch pages when tapped. The reader fills
// it from ";WINDOW" blocks; it lives in its layout's window list, not among the objects, and
// owns its pages.
#pragma once

#include <memory>
#include <vector>

#include "skin/layout/SkinObject.h"

class CSkinLayout;

class CSkinNestedWindow : public CSkinObject {
 public:
  // The touch action of a page selector; its third parameter names the window and the page.
  static constexpr int SelectorAction = 7;

  CSkinNestedWindow(CSkinLayout* owner, int lineNumber, int id);
  ~CSkinNestedWindow() override;

  [[nodiscard]] int Id() const { return m_Id; }
  void SetPosition(int x, int y) {
    m_X = x;
    m_Y = y;
  }

  [[nodiscard]] int PageCount() const { return static_cast<int>(m_Pages.size()); }
  [[nodiscard]] CSkinLayout* Page(int index) const;
  // -1 while the window has no page.
  [[nodiscard]] int CurrentPageIndex() const { return m_CurrentPage; }
  [[nodiscard]] CSkinLayout* CurrentPage() const;

  // Takes the page and returns it, owned by the window; null (the page discarded) when there is
  // no page or an existing page's file name already holds the new one's. The first page
  // becomes current, a later one when it is the initial page.
  [[nodiscard]] CSkinLayout* AddPage(std::unique_ptr<CSkinLayout> page, bool initial);
  // Shows page `index` when this is window `id`; otherwise asks the visible page, so that
  // windows inside it can be switched. True when a page was switched.
  [[nodiscard]] bool SelectPage(int id, int index);

  // The target value of page `index` of window `id`: the id in bits 12 to 23, the page in bits
  // 0 to 11.
  [[nodiscard]] static int SelectorValue(int id, int index);

  // The current page in its rectangle, then, with a touch list, the selectors of the others.
  void Paint(const SkinPaintContext& context) override;
  void DebugPrint(int number) override;

 protected:
  // A window reads no lines of its own: its block is read by the layout.
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  void PaintCurrentPage(const SkinPaintContext& context);
  void PaintSelectors(const SkinPaintContext& context);

  int m_Id;
  int m_CurrentPage = -1;
  std::vector<std::unique_ptr<CSkinLayout>> m_Pages;
};
