// A nested window of a skin: an area that shows one of several page layouts, chosen by its
// page selectors. The reader fills it from ";WINDOW" blocks; its pages belong to it.
#pragma once

#include <memory>
#include <vector>

class CSkinLayout;

class CSkinNestedWindow {
 public:
  explicit CSkinNestedWindow(int id) : m_Id(id) {}

  [[nodiscard]] int Id() const { return m_Id; }
  [[nodiscard]] int X() const { return m_X; }
  [[nodiscard]] int Y() const { return m_Y; }
  void SetPosition(int x, int y) {
    m_X = x;
    m_Y = y;
  }

  [[nodiscard]] int PageCount() const { return static_cast<int>(m_Pages.size()); }
  [[nodiscard]] CSkinLayout* Page(int index) const;
  // Takes the page and returns it, still owned by the window.
  CSkinLayout* AddPage(std::unique_ptr<CSkinLayout> page);

 private:
  int m_Id;
  int m_X = 0;
  int m_Y = 0;
  std::vector<std::unique_ptr<CSkinLayout>> m_Pages;
};
