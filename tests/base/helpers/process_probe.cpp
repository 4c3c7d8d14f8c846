// A child program for the process tests.
//   process_probe argv ARGS...   writes each ARG followed by a NUL byte to stdout
//   process_probe fds            writes the numbers of its open descriptors, one a line
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

int EchoArgv(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, stdout);
  return 0;
}

int ListFds() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 2;
  std::set<int> fds;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd != dirfd(dir)) fds.insert(fd);
  }
  closedir(dir);
  for (int fd : fds) std::printf("%d\n", fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "argv") == 0) return EchoArgv(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "fds") == 0) return ListFds();
  std::fprintf(stderr, "usage: process_probe argv ARGS... | fds\n");
  return 2;
}
