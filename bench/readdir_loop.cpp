// The floor of the large-directory case: opens the directory and reads it to
// its end with readdir, as a C program would, and does nothing else.
//
//   volra_bench_readdir DIR

#include <dirent.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: volra_bench_readdir DIR\n");
    return 2;
  }
  DIR* dir = opendir(argv[1]);
  if (dir == NULL) {
    perror(argv[1]);
    return 1;
  }
  long entries = 0;
  while (readdir(dir) != NULL) ++entries;
  closedir(dir);
  printf("%ld entries\n", entries);
  return 0;
}
