// The reader's state while one layout is parsed, shared by the sources of the reader.
#pragma once

#include "skin/layout/SkinLayout.h"

struct CSkinLayout::ParseState {
  CSkinLineReader& reader;
  int& lineCounter;
  int objectLimit;
  bool hiRes;
  RECT rect;
  bool ready = true;
  int nextIndex = 0;
  bool finished = false;
};
