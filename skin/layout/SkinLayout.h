// One loaded skin layout: the file it came from, its folder, size and directives, its objects
// and nested windows, and its place in the tree of layouts (nested-window pages are child
// layouts). Views load a root layout; the reader fills it from the layout file.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drawing/PictureCache.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/kernel/kernel.h"
#include "skin/layout/SkinLineReader.h"
#include "skin/layout/SkinNestedWindow.h"
#include "skin/layout/SkinObject.h"



class CWeatherForecast;

class CSkinLayout {
 public:
  static constexpr int MaxNestingDepth = 16;
  // The layouts one root may build (itself, its pages and sub-views, theirs and so on): files that
  // include each other several times would otherwise multiply without bound below the depth limit.
  static constexpr int MaxLayoutsPerRoot = 256;
  static constexpr int FileObjectLimit = 999999;
  // A skin's totals over all its files: objects made, bytes of layout files read, and pixels of
  // the pictures it keeps decoded (CPictureCache::kMostPixels). A skin beyond one is refused
  // with the file and line where it passed it, as a skin with a size beyond its range is.
  static constexpr int MaxObjectsPerSkin = 10000;
  static constexpr long long MaxFileBytesPerSkin = 1ll << 20;

  // A root layout when parent is null; otherwise a child that starts in the parent's folder.
  explicit CSkinLayout(CSkinLayout* parent = nullptr, CSkinObject* ownerObject = nullptr);
  ~CSkinLayout();
  CSkinLayout(const CSkinLayout&) = delete;
  CSkinLayout& operator=(const CSkinLayout&) = delete;

  // File and folder.
  [[nodiscard]] bool SetSkinFile(const std::u16string* path, bool alsoParents, bool switched);
  bool SetSkinFolder(const std::u16string* folder);
  [[nodiscard]] bool SetSkinFolderFromFile(const std::u16string& path);
  [[nodiscard]] const std::u16string& GetSkinFolder() const;
  [[nodiscard]] const std::u16string& GetName() const { return m_Name; }
  [[nodiscard]] bool IsSwitched() const { return m_Switched; }

  // Loading and reading.
  [[nodiscard]] bool LoadSkin(const RECT& rect, bool hiRes, bool debug1, bool debug2, bool debug3);
  [[nodiscard]] bool NeedsReload(const RECT& rect, bool hiRes, bool debug1, bool debug2,
                                 bool debug3);
  [[nodiscard]] bool OpenAndParse(const std::u16string& path, const RECT& rect, bool hiRes);
  // Reads objects and directives until ";END", ";ELSE", the object limit or the end of the
  // file; the line it stopped at when the first slot holds an object, else nothing.
  [[nodiscard]] std::optional<std::u16string> ParseSkin(CSkinLineReader& reader, const RECT& rect,
                                                        bool hiRes, int& lineCounter,
                                                        int objectLimit);
  void Unload();
  void Reset();
  void FreeObjects();
  [[nodiscard]] bool IsLoaded() const { return m_Loaded; }
  // The first value beyond a skin's range that the last reading of the skin met, in any of its
  // files (line 0: none); such a skin is refused, and its views say where. Kept on the root.
  [[nodiscard]] const SkinSizeFault& SizeFault() const;
  // Draws a picture file of the skin in the box as DrawImageFileAnchored does, from the pictures
  // the skin keeps decoded while it is loaded (on its root); a picture that would pass the
  // skin's total refuses the skin, naming this layout's file and the line given. Whether the
  // picture was drawn.
  bool DrawPicture(const std::u16string& path, HDC dc, RECT* box, int flags, int steps, int line);
  // The pictures the skin keeps decoded; on the root.
  [[nodiscard]] const CPictureCache& Pictures() const;
  // The file this layout's lines come from (a conditional body's is the file of its object).
  [[nodiscard]] const std::u16string& FileName() const;
  // A layout without a file counts as loaded once its no-skin page was shown.
  void MarkLoaded() { m_Loaded = true; }

  // The tree.
  [[nodiscard]] CSkinLayout* Parent() const { return m_Parent; }
  [[nodiscard]] bool IsRoot() const { return m_Parent == this; }
  [[nodiscard]] CSkinLayout* Root();
  [[nodiscard]] int GetDepth() const;
  [[nodiscard]] int GetIndexBase() const;
  [[nodiscard]] int GetMaxDepth() const { return m_MaxDepth; }
  void SetMaxDepth(int depth);

  // Objects and nested windows.
  [[nodiscard]] int ObjectCount() const { return static_cast<int>(m_Objects.size()); }
  // Null for an empty slot.
  [[nodiscard]] CSkinObject* Object(int index) const;
  [[nodiscard]] int NestedWindowCount() const { return static_cast<int>(m_Windows.size()); }
  [[nodiscard]] CSkinNestedWindow* NestedWindow(int index) const;
  // The window with that id here, else in the parent, and so on up to the root.
  [[nodiscard]] CSkinNestedWindow* FindNestedWindow(int id);
  [[nodiscard]] CSkinNestedWindow* AddNestedWindow(int id, int lineNumber);
  // Shows page `index` of window `id`, also of a window inside a shown page; true when a page
  // was switched.
  [[nodiscard]] bool SelectWindowPage(int id, int index);
  // The height the layout needs: its own, or the lowest edge of its windows and their pages;
  // computed once per load.
  [[nodiscard]] int GetContentHeight();

  // Touch: whether an object (or an object inside a sub-view or a chosen conditional body)
  // has the index, and the touchable objects that the keys step through (-1 for none).
  [[nodiscard]] bool HasObjectIndex(int index) const;
  [[nodiscard]] int FindEdgeTouchObject(bool forward) const;
  [[nodiscard]] int FindNextTouchObject(int index, bool forward) const;

  // Size: the layout's own when its width is 0 or more, else its parent's.
  void GetSize(int& width, int& height) const;
  [[nodiscard]] bool IsHiDpi() const { return m_HiDpi; }
  [[nodiscard]] const RECT& PaintRect() const { return m_PaintRect; }
  [[nodiscard]] bool ParsedHiRes() const { return m_ParsedHiRes; }
  // The size of the area the layout was last loaded for.
  [[nodiscard]] int LoadWidth() const { return m_LoadWidth; }
  [[nodiscard]] int LoadHeight() const { return m_LoadHeight; }

  // Directives.
  [[nodiscard]] bool DebugFlag(int which) const;
  [[nodiscard]] bool DrawsHeadingBar() const { return m_DrawHeadingBar; }
  [[nodiscard]] const std::optional<std::u16string>& Title() const { return m_Title; }
  [[nodiscard]] const std::optional<std::u16string>& Heading1() const { return m_Heading1; }
  [[nodiscard]] const std::optional<std::u16string>& Heading2() const { return m_Heading2; }
  [[nodiscard]] const std::optional<std::u16string>& IconFile() const { return m_IconFile; }
  [[nodiscard]] const std::optional<std::u16string>& IconVgaFile() const { return m_IconVgaFile; }
  [[nodiscard]] int IconId() const { return m_IconId; }
  void SetTitle(const std::u16string* text) { SetText(m_Title, text, false); }
  void SetHeading1(const std::u16string* text) { SetText(m_Heading1, text, true); }
  void SetHeading2(const std::u16string* text) { SetText(m_Heading2, text, true); }
  void SetIconFile(const std::u16string* text) { SetText(m_IconFile, text, false); }
  void SetIconVgaFile(const std::u16string* text) { SetText(m_IconVgaFile, text, false); }

  // Set on this layout and every layout up to the root; the unit getters read the root, and
  // give the user's unit (as it is now) where the skin set none.
  void SetUsesTime();
  void SetHasLocationObject();
  void SetTemperatureUnits(int units);
  void SetPressureUnits(int units);
  void SetSpeedUnits(int units);
  void SetDistanceUnits(int units);
  void SetElevationUnits(int units);
  void SetHasHomeLocationObject();
  void SetHasSettingsButton();
  void SetHasLocationButtons();
  void SetOffersSizeChoice(bool offers);
  void SetSettingsButtonRect(const RECT& rect);
  // n is clamped to 0..8.
  void SetParameterText(int n, const std::u16string& text);
  void SetParameterValue(int n, int value);
  [[nodiscard]] bool HasHomeLocationObject() const { return m_HasHomeLocationObject; }
  [[nodiscard]] bool HasSettingsButton() const { return m_HasSettingsButton; }
  [[nodiscard]] bool HasLocationButtons() const { return m_HasLocationButtons; }
  [[nodiscard]] bool OffersSizeChoice() const { return m_OffersSizeChoice; }
  [[nodiscard]] const RECT& SettingsButtonRect() const { return m_SettingsButtonRect; }
  [[nodiscard]] const std::u16string& ParameterText(int n) const;
  [[nodiscard]] int ParameterValue(int n) const;
  // Whether a value of the skin was measured against the height of the rectangle it was read
  // for, so that a new height needs the skin read again.
  [[nodiscard]] bool IsHeightRelative() const { return m_HeightRelative; }
  [[nodiscard]] bool UsesTime() const { return m_UsesTime; }
  [[nodiscard]] bool HasLocationObject() const { return m_HasLocationObject; }
  [[nodiscard]] int GetTemperatureUnits() const;
  [[nodiscard]] int GetPressureUnits() const;
  [[nodiscard]] int GetSpeedUnits() const;
  [[nodiscard]] int GetDistanceUnits() const;
  [[nodiscard]] int GetElevationUnits() const;

  // The two heading texts evaluated for the location (its current conditions, else its first
  // forecast record from now); false when the location or an output is missing or the layout
  // has no heading. Evaluated like a text object's text, so it is defined with the objects
  // (objects/SkinHeadings.cpp), above the keywords it needs.
  [[nodiscard]] bool GetHeadingTexts(CWeatherForecast* location, SharedString* heading1,
                                     SharedString* heading2);

  // The TrueType fonts of a skin folder, added for this program while its skin is loaded
  // (add) or removed again. Only root layouts call these.
  void LoadCustomFonts(const std::u16string& folder, bool add);
  void AddCustomFont(const std::u16string& folder, const std::u16string& file, bool add);

  // The paint rectangle of the last paint, stored by the painter.
  void SetPaintRect(const RECT& rect) { m_PaintRect = rect; }
  // The layout's lock, taken by the painter for a whole paint.
  [[nodiscard]] CRITICAL_SECTION* Lock() { return &m_Lock; }

  // Page layouts: the selector area and its image.
  [[nodiscard]] const std::optional<std::u16string>& SelectorImage() const { return m_SelectorImage; }
  // x, y, width and height of the selector area.
  [[nodiscard]] const std::array<int, 4>& SelectorRect() const { return m_SelectorRect; }

  // A name from a skin file resolved in the skin folder; nothing when it would leave the
  // folder tree (an absolute path, a drive, or a ".." step).
  [[nodiscard]] std::optional<std::u16string> ResolveSkinPath(const std::u16string& name) const;

 private:
  struct ParseState;
  enum class Units { Temperature, Pressure, Speed, Distance, Elevation };

  static void SetText(std::optional<std::u16string>& field, const std::u16string* text,
                      bool emptyIsAbsent);
  void ResetFields();
  void SetUnitsOnChain(Units which, int units);
  template <typename Change>
  void ForChain(Change change);
  [[nodiscard]] bool ParseOneAttempt(const std::u16string& path, CSkinLineReader::Encoding encoding,
                                     const RECT& rect, bool hiRes);
  [[nodiscard]] bool HandleLine(ParseState& state, std::u16string& line);
  [[nodiscard]] bool Dispatch(ParseState& state, const std::u16string& line);
  void PassToOpenObject(ParseState& state, const std::u16string& line);
  [[nodiscard]] SkinParseContext MakeParseContext(const ParseState& state);
  // The reference values of this layout's file are read against, with where they are read.
  [[nodiscard]] SkinReference ReadingReference(const ParseState& state);
  void OpenObject(ParseState& state, const std::u16string& line, SkinObjectType type,
                  bool touchOnly);
  void ReadUnitDirective(ParseState& state, const std::u16string& line, Units which, size_t at);
  [[nodiscard]] bool ReadDirectiveLine(ParseState& state, std::u16string& line);
  void SkipBlock(ParseState& state);
  void ReadTabBarBlock(ParseState& state);
  void ReadWindowBlock(ParseState& state, const std::u16string& line);
  [[nodiscard]] bool LiesInside(const CSkinObject& object) const;
  // Whether this child layout may be read: its file is not already open on its chain of parents
  // and its root has built fewer than MaxLayoutsPerRoot layouts; the log says why not.
  [[nodiscard]] bool MayBuild();
  // Whether this child layout's file is already open on its chain of parents (logged once per
  // root): such a layout repeats an include and is never read.
  [[nodiscard]] bool RepeatsAnInclude();
  [[nodiscard]] int FindFollowingTouchObject(int from, int index, bool forward) const;
  // Records on the root that the skin passed one of its totals at the file's line (the first
  // fault of a reading is kept).
  void TellBeyondTotal(SkinLimit limit, int line);
  // Whether the skin passed one of its totals: nothing more of it is read or decoded.
  [[nodiscard]] bool BeyondTotal() const;
  // Counts the bytes the reader read since it was last asked; false, with the skin refused, once
  // the skin's layout files pass their total.
  [[nodiscard]] bool CountFileBytes(CSkinLineReader& reader, int line);

  std::u16string m_Name;
  std::u16string m_SkinFolder;
  bool m_Switched = false;
  int m_Width = -1;
  int m_Height = 0;
  int m_ContentHeight = -1;
  int m_LoadWidth = 0;
  int m_LoadHeight = 0;
  bool m_ParsedHiRes = false;
  bool m_HiDpi = false;
  std::optional<std::u16string> m_Title, m_Heading1, m_Heading2, m_IconFile, m_IconVgaFile;
  int m_IconId = 0;
  CRITICAL_SECTION m_Lock;
  bool m_Loaded = false;
  CSkinLayout* m_Parent;
  CSkinObject* m_OwnerObject;
  RECT m_PaintRect{};
  std::array<bool, 3> m_Debug{};
  int m_MaxDepth = 0;
  // On a root: the layouts built since it was last read, and whether a refusal of each kind was
  // logged (once per reading: a refused sub-view is asked again at every paint).
  int m_LayoutsBuilt = 0;
  bool m_LayoutLimitLogged = false;
  SkinSizeFault m_SizeFault;
  int m_ObjectsBuilt = 0;
  long long m_FileBytesRead = 0;
  CPictureCache m_Pictures;
  bool m_ChainLogged = false;
  bool m_UsesTime = false;
  bool m_HasLocationObject = false;
  bool m_DrawHeadingBar = true;
  bool m_HasHomeLocationObject = false;
  bool m_HasSettingsButton = false;
  bool m_HasLocationButtons = false;
  bool m_OffersSizeChoice = true;
  bool m_HeightRelative = false;
  RECT m_SettingsButtonRect{};
  std::array<std::u16string, 9> m_ParameterTexts;
  std::array<int, 9> m_ParameterValues{};
  // The font files this root layout added, removed again exactly at unload.
  std::vector<std::u16string> m_AddedFonts;
  // On a root: the unit a directive of the skin set, or kUserUnits for the user's choice.
  static constexpr int kUserUnits = -1;
  int m_TemperatureUnits = kUserUnits, m_PressureUnits = kUserUnits, m_SpeedUnits = kUserUnits,
      m_DistanceUnits = kUserUnits, m_ElevationUnits = kUserUnits;
  std::vector<std::unique_ptr<CSkinObject>> m_Objects;
  std::vector<std::unique_ptr<CSkinNestedWindow>> m_Windows;
  std::optional<std::u16string> m_SelectorImage;
  std::array<int, 4> m_SelectorRect{};
};
