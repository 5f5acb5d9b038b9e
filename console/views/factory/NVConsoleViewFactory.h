// Where the shell gets its views: one place that knows which view class stands for each view
// type.
#pragma once

#include <memory>

#include "platform/base/types.h"

class CNVConsoleView;

// A new view of the type (1 to 6); null for any other type.
[[nodiscard]] std::unique_ptr<CNVConsoleView> CreateConsoleView(int viewType);
// The sub-view of a container tab (view types 1 and 6) for its slot; null for a slot that stays
// empty.
[[nodiscard]] std::unique_ptr<CNVConsoleView> CreateContainerSubView(int viewType, int slot);
// A new custom view of the skin (empty for the default skin) at the list index.
[[nodiscard]] std::unique_ptr<CNVConsoleView> CreateCustomConsoleView(LPCWSTR skinPath,
                                                                      int viewIndex);
