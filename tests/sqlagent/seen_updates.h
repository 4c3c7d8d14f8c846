// The updates a provider emitted, one line each, for comparing with what a test expects.
#pragma once

#include <string>
#include <vector>

#include "sqlagent/providers/provider.h"

namespace vantel::agent {

struct Seen {
  std::vector<std::string> lines;
  UpdateFunc func() {
    return [this](const Update& u) {
      if (!u.Status.empty()) lines.push_back("status " + u.Status);
      if (!u.Delta.empty()) lines.push_back("delta " + u.Delta);
      if (!u.Thinking.empty()) lines.push_back("thinking " + u.Thinking);
      if (u.Usage) {
        lines.push_back(
            "usage " + std::to_string(u.Usage->Input) + "/" + std::to_string(u.Usage->CacheRead) +
            "/" + std::to_string(u.Usage->CacheWrite) + "/" + std::to_string(u.Usage->Output));
      }
      return Ok();
    };
  }
};

}  // namespace vantel::agent
