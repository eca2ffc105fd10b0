// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed storage for an AudioBufferList of up to N buffers, for C++ callers.
#pragma once

#include <cstddef>

#include "veltrane_engine.h"

template <std::size_t N>
struct VLBufferList {
    static_assert(N >= 1);
    uint32_t mNumberBuffers = 0;
    AudioBuffer mBuffers[N] = {};

    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(this); }
    const AudioBufferList* list() const { return reinterpret_cast<const AudioBufferList*>(this); }
};
