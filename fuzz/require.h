// The check of the fuzz targets: a contract that does not hold stops the
// run with the condition and its line, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define Require(condition)                                                                  \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: contract broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)
