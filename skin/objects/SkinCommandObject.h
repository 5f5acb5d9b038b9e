// The command object (";UP", ";DOWN", ";REFRESH...", ";RELOAD", ";SETTINGS", and on the home
// screen ";RESTART" and ";ROTATE..."): a button of a skin that, when painted, registers a touch
// target asking its host to step to another location, start a download, reload the skin,
// restart or switch the rotation through the locations; the settings variant only tells the
// layout chain where its host's settings button goes. A rotation command with "FORCE" acts once
// while the skin loads and is no button at all.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "skin/layout/SkinObject.h"

class CSkinCommandObject : public CSkinObject {
 public:
  enum Code {
    None = 0,
    NextLocation = 1,
    PreviousLocation = 2,
    RefreshAll = 3,
    RefreshWeather = 4,
    RefreshImages = 5,
    Settings = 6,
    ReloadConfigurationCommand = 7,
    // The home-screen item's own (the console leaves these buttons empty).
    Restart = 8,
    RotateStart = 9,
    RotateStop = 10,
    Rotate = 11,
  };
  static constexpr int PictureSlots = 9;

  CSkinCommandObject(CSkinLayout* owner, int lineNumber);

  void Paint(const SkinPaintContext& context) override;
  void DebugPrint(int number) override;

  [[nodiscard]] int GetCode() const { return m_Code; }
  [[nodiscard]] const std::optional<std::u16string>& Picture(int slot) const { return m_Pictures[slot]; }
  [[nodiscard]] int ResourceNumber() const { return m_Resource; }

 protected:
  [[nodiscard]] bool ParseLine(int index, const std::u16string& line,
                               const SkinParseContext& context) override;

 private:
  // False when the line has done all the object is for (a forced rotation command).
  [[nodiscard]] bool ReadCommandLine(const std::u16string& line, CSkinLayout* chain);
  [[nodiscard]] bool ReadGeometryLine(int slot, const std::u16string& line,
                                      const SkinParseContext& context, CSkinLayout* chain);
  [[nodiscard]] bool ReadPictureLine(int slot, std::u16string line, const SkinParseContext& context,
                                     CSkinLayout* chain);
  void SetSettingsRect(CSkinLayout* chain) const;
  void DrawPicture(HDC dc, RECT& box) const;
  void AddTarget(const SkinPaintContext& context, const RECT& box) const;

  int m_Code = None;
  std::array<std::optional<std::u16string>, PictureSlots> m_Pictures;
  int m_Resource = -1;
};
