// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzz targets' check: stops the run with a message, which libFuzzer
// reports as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                               \
    do {                                                                          \
        if (!(condition)) {                                                       \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, \
                         __LINE__);                                               \
            std::abort();                                                         \
        }                                                                         \
    } while (0)
