// Skips of the release's safety tests: with the machine's reason, and a failure instead under CI.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// Under CI=true a safety test that cannot run here fails instead of skipping, since a skipped
// test there goes unnoticed; MEMRELEASE_ALLOW_SKIP=1 lets it skip all the same (a CI machine
// that cannot make cgroups at all, where another stage runs these tests).
inline bool SkipMustFail() {
  const char* ci = std::getenv("CI");
  const char* allow = std::getenv("MEMRELEASE_ALLOW_SKIP");
  return ci != nullptr && std::strcmp(ci, "true") == 0 &&
         (allow == nullptr || std::strcmp(allow, "1") != 0);
}

// Skips the test with why (anything that streams into a gtest message), or fails it when
// SkipMustFail(). Returns from the test either way.
#define SKIP_OR_FAIL_IN_CI(why)                                                      \
  if (SkipMustFail()) {                                                              \
    GTEST_FAIL() << "cannot run here, and a skip is not allowed under CI=true (set " \
                    "MEMRELEASE_ALLOW_SKIP=1 to allow it): "                         \
                 << why;                                                             \
  } else                                                                             \
    GTEST_SKIP() << why
