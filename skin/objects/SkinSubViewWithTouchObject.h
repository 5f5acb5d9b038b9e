// The sub-view (";SUBVIEW") and touch-area (";TOUCH") objects: a rectangle of a skin that
// carries a command run when it is pressed. A sub-view also paints a layout of its own file
// inside the rectangle; a touch area only takes the tap.
#pragma once

#include <memory>
#include <string>

#include "core/text/SharedString.h"
#include "skin/layout/SkinObject.h"

class CSkinLayout;

class CSkinSubViewWithTouchObject : public CSkinObject {
 public:
  // The touch action of a skin command target; its text is the evaluated command.
  static constexpr int CommandAction = 6;

  CSkinSubViewWithTouchObject(CSkinLayout* owner, int lineNumber, bool touchOnly);
  ~CSkinSubViewWithTouchObject() override;

  // Its own index, or the index of an object of its sub-layout.
  [[nodiscard]] bool HasIndex(int index) override;
  [[nodiscard]] CSkinLayout* NavigationLayout() const override { return SubLayout(); }
  // A stop of the keys when it has a command.
  [[nodiscard]] bool IsNavigationStop() const override { return !m_Command.empty(); }
  // A sub-view is never refused a place and takes no area from the others.
  [[nodiscard]] bool PlaceAndPaint(const RECT& origin, RECT* exclusion, bool copyOut,
                                   bool log) override;
  [[nodiscard]] bool CanPaintHere(const RECT& rect, const RECT& origin, RECT* exclusion,
                                  bool copyOut, bool log) override;
  void Paint(const SkinPaintContext& context) override;
  void DebugPrint(int number) override;

  [[nodiscard]] const std::u16string& Command() const { return m_Command; }
  // The command as the last paint evaluated it; empty before the first paint.
  [[nodiscard]] const SharedString& EvaluatedCommand() const { return m_EvaluatedCommand; }
  [[nodiscard]] CSkinLayout* SubLayout() const { return m_SubLayout.get(); }

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  [[nodiscard]] RECT ObjectRect(const RECT& origin) const;
  void AddCommandTarget(const SkinPaintContext& context, const RECT& rect);
  void PaintSubLayout(const SkinPaintContext& context, const RECT& rect, bool selected);

  std::u16string m_Command;
  SharedString m_EvaluatedCommand;
  std::unique_ptr<CSkinLayout> m_SubLayout;
};
