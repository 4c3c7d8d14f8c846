/*
 * The constructor lowers the soft limit and then opens /dev/null until that fails; the destructor
 * undoes both from held_ and softLimit_.
 */
#include "descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace vantel::testing {

DescriptorsUsedUp::DescriptorsUsedUp(int spare) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  softLimit_ = limit.rlim_cur;
  // The cap keeps the opening loop short; a soft limit of 256 stays 256.
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 512);
  setrlimit(RLIMIT_NOFILE, &limit);
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
  for (int i = 0; i < spare && !held_.empty(); ++i) {
    ::close(held_.back());
    held_.pop_back();
  }
}

DescriptorsUsedUp::~DescriptorsUsedUp() {
  for (int fd : held_) ::close(fd);
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(softLimit_);
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace vantel::testing
