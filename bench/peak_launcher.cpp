// Starts a program and reports its own peak resident memory and time. The kernel keeps a
// process's peak across exec, and a child started from the bench's large process (posix_spawn
// shares its memory until the exec) would report the bench's peak: started from this small
// process instead, the child's peak before its exec is this one's, a megabyte or two.
// Usage: zan_gt_peak REPORT PROGRAM [ARGUMENT...]; REPORT gets "PEAK_KB MILLISECONDS STATUS".
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: zan_gt_peak REPORT PROGRAM [ARGUMENT...]\n");
    return 64;
  }
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 70;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  FILE *report = fopen(argv[1], "w");
  if (!report) return 73;
  fprintf(report, "%ld %.3f %d\n", usage.ru_maxrss, ms, status);
  return fclose(report) == 0 ? 0 : 74;
}
