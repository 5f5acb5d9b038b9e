// A tapped skin command target holds only the command as its keywords expanded at the last
// paint. Before it runs, the sub-view or touch area that added it is found again, so that the
// skin engine gets the command as the skin file wrote it: the program or skin file it names can
// then never come from downloaded text.
#pragma once

#include "platform/base/types.h"

class CSkinLayout;

// Runs the command of the sub-view or touch area of the layout tree (its objects, the bodies its
// conditional objects chose and the pages its nested windows show) whose command evaluated to
// `evaluated` at the last paint. False when no such object exists or its command did not run.
[[nodiscard]] bool RunSkinCommandTarget(CSkinLayout* layout, LPCWSTR evaluated);
