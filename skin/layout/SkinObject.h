// One object of a skin layout: its kind, where it was opened, the parameter lines it was given,
// its place and text style, and the operations every kind answers (reading its lines, placing
// and painting itself, describing itself in the debug log). Each kind is a class of its own
// built on this one; kinds that are not built yet stay plain objects that keep their lines and
// paint nothing, so they drop in later through CreateSkinObject alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/drawing/FontHolder.h"
#include "core/drawing/SkinServices.h"
#include "platform/base/types.h"
#include "skin/layout/SkinObjectContext.h"
#include "skin/layout/SkinObjectType.h"

class CSkinLayout;

class CSkinObject {
 public:
  // A position, width or flow value that is not set.
  static constexpr int Unset = -9999;

  CSkinObject(CSkinLayout* owner, int lineNumber, SkinObjectType type, bool touchOnly);
  virtual ~CSkinObject() = default;
  CSkinObject(const CSkinObject&) = delete;
  CSkinObject& operator=(const CSkinObject&) = delete;

  [[nodiscard]] SkinObjectType TypeId() const { return m_Type; }
  [[nodiscard]] bool IsTouchOnly() const { return m_TouchOnly; }
  [[nodiscard]] int LineNumber() const { return m_LineNumber; }
  [[nodiscard]] CSkinLayout* Owner() const { return m_Owner; }

  // Keeps parameter line `index` and hands it to the kind; true while the object accepts
  // further lines. An index below the count of lines kept replaces that line and drops those
  // after it (a ";WINDOW" block inside the object's lines starts the count again).
  [[nodiscard]] bool TakeLine(int index, const std::u16string& line, const SkinParseContext& context);

  // The lines the object was given, in order (the command line first for kinds that read it).
  [[nodiscard]] const std::vector<std::u16string>& Lines() const { return m_Lines; }

  // The object's name in touch targets and presses: its line number plus the owner layout's
  // index base, computed once.
  [[nodiscard]] int GetObjectIndex();
  [[nodiscard]] virtual bool HasIndex(int index) { return index == GetObjectIndex(); }

  // What the layout's key navigation asks of an object without knowing its kind: the layout
  // inside it that the keys look into first (a sub-view's own, the body a conditional object
  // chose), and whether the object itself is a stop of the keys (a sub-view or touch area with a
  // command). Neither for the other kinds.
  [[nodiscard]] virtual CSkinLayout* NavigationLayout() const { return nullptr; }
  [[nodiscard]] virtual bool IsNavigationStop() const { return false; }

  // Whether the command line itself is the object's first parameter line.
  [[nodiscard]] static bool ReadsCommandLine(SkinObjectType type);

  // Placement: the object's rectangle at the origin, and whether it may paint there.
  [[nodiscard]] virtual bool PlaceAndPaint(const RECT& origin, RECT* exclusion, bool copyOut, bool log);
  [[nodiscard]] virtual bool CanPaintHere(const RECT& rect, const RECT& origin, RECT* exclusion,
                                          bool copyOut, bool log);

  // Painting: the font for one paint, the kind's drawing, and the font released again.
  void BeginPaint(HDC dc, const RECT& origin, bool debug1);
  virtual void Paint(const SkinPaintContext& context);
  void EndPaint();

  // One line "Object #n: ..." in the debug log.
  virtual void DebugPrint(int number);
  // A debug line prefixed with the object's line number and its nesting indentation; only
  // while debug logging is on.
  void DebugLog(const char16_t* format, ...);

  [[nodiscard]] int X() const { return m_X; }
  [[nodiscard]] int Y() const { return m_Y; }
  [[nodiscard]] int Width() const { return m_Width; }
  [[nodiscard]] int Height() const { return m_Height; }
  [[nodiscard]] UINT Alignment() const { return m_Alignment; }
  [[nodiscard]] const SkinTextStyle& Style() const { return m_Style; }
  [[nodiscard]] CFontHolder* Font() const { return m_Font.get(); }

 protected:
  // The kind's own reading of a line; the plain object accepts every line.
  [[nodiscard]] virtual bool ParseLine(int index, const std::u16string& line,
                                       const SkinParseContext& context);
  // Reads a geometry line into x, y, width, height and alignment.
  void ReadGeometry(const std::u16string& line, const SkinParseContext& context);
  // Reads a text-style line into the style.
  void ReadStyle(const std::u16string& line);
  // Draws a finished text at the object's place relative to the origin with its style,
  // alignment and font (nothing without a font); a width below 0 measures the text first.
  void DrawObjectText(HDC dc, const RECT& origin, LPCWSTR text, bool selected);
  // The standard debug line: "Object #%d: <what>: position %d,%d  size %d %d".
  void DebugPrintAs(int number, const std::u16string& what);

  int m_X = 0;
  int m_Y = 0;
  int m_Width = Unset;
  int m_Height = 0;
  UINT m_Alignment = 0;
  SkinTextStyle m_Style;

 private:
  CSkinLayout* m_Owner;
  int m_LineNumber;
  int m_ObjectIndex = -1;
  SkinObjectType m_Type;
  bool m_TouchOnly;
  std::vector<std::u16string> m_Lines;
  std::unique_ptr<CFontHolder> m_Font;
};

// The object of a kind, owned by the caller. The one place that knows which class builds which
// kind; it is defined with the kinds (objects/SkinObjectFactory.cpp, a floor above), so the
// reader on this floor makes objects without knowing any kind.
[[nodiscard]] std::unique_ptr<CSkinObject> CreateSkinObject(CSkinLayout* owner, int lineNumber,
                                                           SkinObjectType type, bool touchOnly);
