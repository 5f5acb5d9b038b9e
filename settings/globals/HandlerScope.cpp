/*
 * Lowers the depth before testing it, so the callback runs at depth 0.
 */
#include "settings/globals/HandlerScope.h"

CHandlerScope::~CHandlerScope() {
  if (--s_Depth == 0 && s_OnTopAgain) s_OnTopAgain();
}
