/* Preloaded into a replayed program (LD_PRELOAD), reports how large the main thread's stack grew:
 * when the program exits, the VmStk line of /proc/self/status (the stack mapping never shrinks,
 * so its size then is the peak) goes to standard error as "peak stack: <n> kB". */
#include <stdio.h>
#include <string.h>

__attribute__((destructor)) static void reportPeakStack(void) {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status) return;
  char line[256];
  while (fgets(line, sizeof line, status)) {
    if (strncmp(line, "VmStk:", 6) == 0) {
      unsigned long kib = 0;
      if (sscanf(line + 6, "%lu", &kib) == 1) fprintf(stderr, "peak stack: %lu kB\n", kib);
      break;
    }
  }
  fclose(status);
}
