// Language strings that take an argument come from a library that can be replaced by the user:
// using such a text as a printf format would let a stray "%n" or "%d" read or write memory, so
// only its "%s" placeholders are filled and everything else is shown as written.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

// The text with every "%s" replaced by the argument; "%%" stays as written.
[[nodiscard]] SharedString FillStringPlaceholders(const SharedString& text, LPCWSTR argument);
