// The image object (";IMAGE"): one picture in its box — a file of the skin folder, a picture
// of the graphics library, the weather icon, moon icon or wind arrow of the record being
// painted, or the thumbnails of the location's maps, which open the Maps view when tapped.
// File and library pictures can be turned by a value of the weather data.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "skin/layout/SkinObject.h"

class CSkinImageObject : public CSkinObject {
 public:
  CSkinImageObject(CSkinLayout* owner, int lineNumber);

  void Paint(const SkinPaintContext& context) override;
  void DebugPrint(int number) override;

  // Upper case; nothing until the first line was read.
  [[nodiscard]] const std::optional<std::u16string>& Name() const { return m_Name; }
  [[nodiscard]] int ResourceNumber() const { return m_Resource; }
  [[nodiscard]] bool MirrorsHorizontally() const { return m_MirrorHorizontal; }
  [[nodiscard]] bool MirrorsVertically() const { return m_MirrorVertical; }
  // Value word, first bound, second bound, first angle, second angle.
  [[nodiscard]] const std::array<std::u16string, 5>& RotationWords() const { return m_Rotation; }
  // The icon size the name asks for, else the console's (or the home-screen item's) choice.
  [[nodiscard]] int IconSize() const;
  // Whether a weather icon of this name gets the wind arrow over it.
  [[nodiscard]] bool DrawsWindArrow() const { return m_Name && WindArrowOverlay(*m_Name); }
  // The turn of the picture in sixtieths of a full turn for the paint's values.
  [[nodiscard]] int Rotation(const SkinPaintContext& context);

 protected:
  // "NOWIND" in the name draws no arrow, "WIND" draws one; otherwise the home-screen item's
  // option decides (the console draws none).
  [[nodiscard]] static bool WindArrowOverlay(const std::u16string& name);

  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  void ReadName(std::u16string line, const SkinParseContext& context);
  void ReadOptions(std::u16string line);
  [[nodiscard]] bool IsPictureFile() const;
  void PaintBuiltIn(const SkinPaintContext& context, const RECT& box, bool day);
  void PaintWind(const SkinPaintContext& context, const RECT& box);
  // The cached thumbnails of the location's maps ("#RADAR-ALL" in a row, "#RADAR-n" one).
  void PaintThumbnails(const SkinPaintContext& context, const RECT& box);
  // One map's thumbnail in the square, with its tap target; false when it could not be drawn.
  [[nodiscard]] bool DrawThumbnail(const SkinPaintContext& context, int map, const RECT& square,
                                   const char16_t* debugText);

  std::optional<std::u16string> m_Name;
  int m_Resource = -1;
  bool m_MirrorHorizontal = false;
  bool m_MirrorVertical = false;
  std::array<std::u16string, 5> m_Rotation;
};
