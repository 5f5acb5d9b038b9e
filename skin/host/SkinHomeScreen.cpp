/*
 * Keeps one atomic pointer to the registered hooks; the yes/no questions load it once into a
 * local, so the null check and the use see the same table.
 */
#include "skin/host/SkinHomeScreen.h"

#include <atomic>

namespace {
std::atomic<const CSkinHomeScreenHooks*> g_hooks{nullptr};
}  // namespace

void SetSkinHomeScreenHooks(const CSkinHomeScreenHooks* hooks) { g_hooks = hooks; }

const CSkinHomeScreenHooks* SkinHomeScreenHooks() { return g_hooks; }

bool SkinKnowsItemCommands() {
  const CSkinHomeScreenHooks* hooks = g_hooks;
  return hooks && hooks->itemCommands;
}

bool SkinMayStartPrograms() {
  const CSkinHomeScreenHooks* hooks = g_hooks;
  return !hooks || !hooks->programsAllowed || hooks->programsAllowed();
}
