// SPDX-License-Identifier: GPL-3.0-or-later
/* The realtime effects engine: twelve VL functions over one opaque instance.
 * C-compatible so that any audio layer can register VLCallback directly. */
#ifndef VELTRANE_ENGINE_H
#define VELTRANE_ENGINE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One buffer of interleaved 32-bit float samples. */
typedef struct AudioBuffer {
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
} AudioBuffer;

/* A list of mNumberBuffers buffers; storage for more than one buffer is the
 * caller's (see VLBufferList in veltrane_buffers.h for C++). */
typedef struct AudioBufferList {
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];
} AudioBufferList;

/* Time stamps of an I/O cycle; the engine ignores them. */
typedef struct AudioTimeStamp {
    double mSampleTime;
    uint64_t mHostTime;
} AudioTimeStamp;

typedef struct VLEngine VLEngine;

typedef struct VLStats {
    uint64_t callbacks;
    uint64_t shortBuffers;
    uint64_t invalidSamples;
    uint64_t overloads;
    float inputPeak;
    float outputPeak;
    float inputRMS;
    float outputRMS;
} VLStats;

/* The signature of an audio device I/O procedure. */
typedef int32_t (*VLIOProc)(uint32_t device, const AudioTimeStamp* now,
                            const AudioBufferList* input, const AudioTimeStamp* inputTime,
                            AudioBufferList* output, const AudioTimeStamp* outputTime,
                            void* clientData);

VLEngine* VLCreate(void);
void VLFree(VLEngine* engine);
void VLConfigureRate(VLEngine* engine, double sampleRate);
void VLReset(VLEngine* engine);
void VLEnable(VLEngine* engine, bool enabled);
void VLSetAmplification(VLEngine* engine, float gain);
void VLSetEQBand(VLEngine* engine, uint32_t band, float decibels);
void VLSetEffects(VLEngine* engine, uint32_t room, bool motion);
void VLSetSurround(VLEngine* engine, bool surround);
void VLOverload(VLEngine* engine);
VLStats VLSnapshot(const VLEngine* engine);
int32_t VLCallback(uint32_t device, const AudioTimeStamp* now,
                   const AudioBufferList* input, const AudioTimeStamp* inputTime,
                   AudioBufferList* output, const AudioTimeStamp* outputTime,
                   void* clientData);

#ifdef __cplusplus
}
#endif

#endif
