/*
 * Maps a weather icon number to the id of the text that describes its sky. Several icons share one
 * text, and the two gaps in 0 to 48, which are 26 and 27, get 32001 from the default, as do
 * negative numbers and those above 48.
 */
#include "updater/sources/template/SkyTextIds.h"

int GetSkyTextIdForIcon(int icon) {
  switch (icon) {
    case 0: case 3: case 4: case 17: case 35: case 37: case 47: return 32053;
    case 1: case 2: return 32047;
    case 5: return 32031;
    case 6: case 18: return 32123;
    case 7: case 25: return 32104;
    case 8: return 32075;
    case 9: return 32194;
    case 10: return 32114;
    case 11: return 32013;
    case 12: case 45: case 46: return 32018;
    case 13: return 32098;
    case 14: case 15: case 16: case 41: case 42: return 32109;
    case 19: case 20: case 21: return 32994;
    case 22: return 32993;
    case 23: case 24: return 32035;
    case 28: case 29: return 32003;
    case 30: case 44: return 32004;
    case 31: case 32: case 33: return 32011;
    case 34: return 32998;
    case 36: return 32024;
    case 38: return 32028;
    case 39: case 40: case 48: return 32231;
    case 43: return 32090;
    default: return 32001;
  }
}
