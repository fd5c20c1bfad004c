#pragma once

#include <gtest/gtest.h>

#include "support/SampleImages.hpp"

/// Skips the running test, saying why, when Debian's sample photographs are not installed.
#define VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS()                                       \
  if (!::vyr::test::samplePhotographsInstalled())                                   \
  GTEST_SKIP() << "needs the sample photographs of Debian's opencv-doc package in " \
               << ::vyr::test::samplePhotographFolder().string() << ", which is absent"
