// Running out of file descriptors on purpose, for tests of what a failed pipe or open reports.
#pragma once

#include <vector>

namespace vantel::testing {

// Uses up the process's free file descriptors for one scope, all but `spare` of them under a
// soft limit lowered to at most 512, so that the next pipe fails as it does when descriptors run
// out. The limit and the descriptors are given back when the scope ends.
class DescriptorsUsedUp {
 public:
  explicit DescriptorsUsedUp(int spare);
  ~DescriptorsUsedUp();
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

 private:
  std::vector<int> held_;
  unsigned long long softLimit_ = 0;
};

}  // namespace vantel::testing
