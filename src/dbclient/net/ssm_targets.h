// The managed instances an SSM port-forwarding route can run on: the online ones of a profile
// and region, named from EC2, with the one in the database's VPC suggested (a bastion-like
// name preferred).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vantel::db {

inline constexpr std::size_t kMaxSSMTargets = 200;

struct SSMTarget {
  std::string ID;    // "i-..." for EC2 instances, "mi-..." for other managed machines
  std::string Name;  // the EC2 Name tag, else the computer name; may be empty
  std::string VPC;   // empty for "mi-" machines and when EC2 could not be asked

  friend bool operator==(const SSMTarget&, const SSMTarget&) = default;
};

struct SSMTargets {
  std::vector<SSMTarget> Targets;  // the suggested one first
  std::string Suggested;
  std::string Note;  // what could not be done, or empty
};

// Only the listing of online instances can fail; every later failure becomes the note.
[[nodiscard]] Result<SSMTargets> ListSSMTargets(const Context& ctx, std::string_view profile,
                                                std::string_view region, std::string_view host);

struct rdsVPCResult {
  std::string VPC;
  std::string Note;
};
// The VPC of the RDS instance or cluster at `host`; nothing is asked for a host that is not an
// RDS endpoint name.
[[nodiscard]] rdsVPCResult rdsVPC(const Context& ctx, std::string_view profile,
                                  std::string_view region, std::string_view host);

// The first bastion-like target in `vpc`, else the first in it; empty when none is.
[[nodiscard]] std::string suggestTarget(const std::vector<SSMTarget>& targets,
                                        std::string_view vpc);
[[nodiscard]] bool bastionLike(std::string_view name);

}  // namespace vantel::db
