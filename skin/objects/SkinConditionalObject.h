// The conditional object (";IF-"): one of two child layouts of a skin, chosen at every paint
// by a condition about the weather, the time, the screen or the location. The bodies are read
// from the lines that follow the command, so the object reads its own file.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "skin/layout/SkinObject.h"

class CSkinTextObject;

class CSkinConditionalObject : public CSkinObject {
 public:
  CSkinConditionalObject(CSkinLayout* owner, int lineNumber);
  ~CSkinConditionalObject() override;

  // The object itself, or an object of the body that the last paint chose.
  [[nodiscard]] bool HasIndex(int index) override;
  // The keys look into the body the last paint chose.
  [[nodiscard]] CSkinLayout* NavigationLayout() const override { return ActiveBody(); }
  // The object takes no area of its own.
  [[nodiscard]] bool PlaceAndPaint(const RECT& origin, RECT* exclusion, bool copyOut,
                                   bool log) override;
  // Evaluates the condition and paints the body it chooses.
  void Paint(const SkinPaintContext& context) override;
  void DebugPrint(int number) override;

  [[nodiscard]] const std::optional<std::u16string>& Condition() const { return m_Condition; }
  [[nodiscard]] bool IsNegated() const { return m_Negate; }
  [[nodiscard]] bool IsSingleObjectBody() const { return m_SingleObjectBody; }
  [[nodiscard]] bool LastResult() const { return m_LastResult; }
  [[nodiscard]] CSkinLayout* TrueBody() const { return m_TrueBody.get(); }
  [[nodiscard]] CSkinLayout* ElseBody() const { return m_ElseBody.get(); }
  // The body the last paint chose (the true body before the first paint); may be null.
  [[nodiscard]] CSkinLayout* ActiveBody() const {
    return m_LastResult ? m_TrueBody.get() : m_ElseBody.get();
  }

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  [[nodiscard]] bool ParseCommandLine(const std::u16string& line, const SkinParseContext& context);
  // A body read from the following lines of the file; nothing when it holds no object.
  [[nodiscard]] std::unique_ptr<CSkinLayout> ReadBody(const SkinParseContext& context,
                                                      int objectLimit,
                                                      std::optional<std::u16string>& stopLine);
  void PaintBody(CSkinLayout* body, const SkinPaintContext& context, int which);
  void PaintFallback(const SkinPaintContext& context);

  std::unique_ptr<CSkinTextObject> m_InlineText;
  std::unique_ptr<CSkinLayout> m_TrueBody;
  std::unique_ptr<CSkinLayout> m_ElseBody;
  std::optional<std::u16string> m_Condition;
  bool m_SingleObjectBody = false;
  bool m_Negate = false;
  bool m_LastResult = true;
};
