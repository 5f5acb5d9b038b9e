/*
 * Sorts update levels into never, always and conditionally due.
 */
#include "fetch/locations/UpdateNeed.h"

bool IsUpdateNeeded(int level, bool automatic) {
  if (level == 0) return false;
  if (level == 2 || level == 3 || level == 4) return true;
  // Any other level, such as 1, is refused to automatic runs.
  return !automatic;
}
