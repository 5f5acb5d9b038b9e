/* nv_unload_probe: a program of another maker as the weather library's tests need one to see
 * what the library leaves behind. It loads QuelmorNVUtils.dll, asks it for the current weather
 * (which may start the updater and so the library's own watch on it) and unloads it, ROUNDS
 * times, then prints the process's threads before the first load and after the last unload:
 *
 *   nv_unload_probe LIBRARY ROUNDS
 *
 * "threads_before=N" and "threads_after=M", one line each. Exit code 0, or 2 on a usage or
 * loading error. */
#include <dirent.h>
#include <uchar.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "QuelmorNVUtils.h"

/* The threads of this process, as the kernel lists them. */
static int ThreadCount(void) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  for (struct dirent* entry = readdir(tasks); entry; entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

static int OneRound(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 0;
  }
  QuelmorNVUtils_GetCurrentWeatherFn current =
      (QuelmorNVUtils_GetCurrentWeatherFn)dlsym(library, "GetCurrentWeather");
  QuelmorNVUtils_FreeFn release = (QuelmorNVUtils_FreeFn)dlsym(library, "QuelmorNVUtils_Free");
  if (!current || !release) {
    fprintf(stderr, "the library lacks its functions\n");
    dlclose(library);
    return 0;
  }
  unsigned char* planes[4] = {NULL, NULL, NULL, NULL};
  struct tagSIZE size = {16, 16};
  struct _QuelmorNVUtils_CurrentConditions conditions;
  memset(&conditions, 0, sizeof conditions);
  conditions.cbSize = sizeof conditions;
  (void)current(&planes[0], &planes[1], &planes[2], &planes[3], &size, &conditions);
  for (int i = 0; i < 4; ++i) release(planes[i]);
  char16_t* texts[] = {conditions.TemperatureUnitText, conditions.PressureUnitText,
                       conditions.DistanceUnitText,    conditions.SpeedUnitText,
                       conditions.WindDirectionText,   conditions.ConditionText};
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) release(texts[i]);
  dlclose(library);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: nv_unload_probe LIBRARY ROUNDS\n");
    return 2;
  }
  char* end = NULL;
  const long rounds = strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != 0 || rounds < 1 || rounds > 1000) {
    fprintf(stderr, "ROUNDS: a whole number from 1 to 1000\n");
    return 2;
  }
  const int before = ThreadCount();
  for (long round = 0; round < rounds; ++round) {
    if (!OneRound(argv[1])) return 2;
  }
  printf("threads_before=%d\nthreads_after=%d\n", before, ThreadCount());
  return 0;
}
