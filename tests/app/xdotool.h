// xdotool, the display tests' hands: key presses, typing and the pointer in a real X11 window.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"

extern char** environ;

namespace vantel::app {

// Runs one xdotool command; false when it failed.
inline bool xdotool(std::vector<std::string> args, std::string* out = nullptr) {
  vantel::ProcessSpec spec;
  spec.argv = {"xdotool"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  auto r = vantel::Run(vantel::Context::Background(), spec);
  if (!r || !r->exit.success()) return false;
  if (out) *out = r->out;
  return true;
}

}  // namespace vantel::app
