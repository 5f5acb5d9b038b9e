// The kinds of object a skin layout holds, by the type numbers the engine and its debug texts
// use, so that every part of the engine names a kind the same way.
#pragma once

enum class SkinObjectType : int {
  Time = 1,
  Text = 2,
  SelectCurrent = 3,
  SelectForecast = 4,
  Historical = 5,
  SkipFirstForecast = 6,
  SubViewWithTouch = 7,
  NestedWindow = 8,
  Image = 9,
  Graph = 10,
  Command = 11,
  Custom = 12,
  Draw = 13,
  Conditional = 14,
  Location = 15,
};
