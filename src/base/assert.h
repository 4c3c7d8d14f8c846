// Misuse of an API is an assertion with a message; on in test builds (VANTEL_ASSERTS), off in
// release builds. Runtime failures are values (see error.h), never assertions.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(VANTEL_ASSERTS) && VANTEL_ASSERTS
#define VANTEL_ASSERT(cond, msg)                                                        \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", __FILE__, __LINE__, \
                   #cond, msg);                                                         \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)
#else
#define VANTEL_ASSERT(cond, msg) ((void)0)
#endif
