#pragma once
// How the program's heap serves and gives back memory, for the whole process: the viewer applies
// it first thing, and so does every benchmark that times what the viewer does.
//
// Blocks under 1 MB come from the heap and are used again. That is where the GL driver's memory
// for each frame lives: llvmpipe bins every frame into blocks of 64 KB and shades its vertices
// into buffers of a few hundred KB, and given pages of their own, each was mapped, faulted in
// and unmapped again on every frame. Blocks of 1 MB and more (a region's meshes and their
// copies in the driver, block grids, the larger chunk meshes) get pages of their own, so that
// freeing one gives it back at once. Both thresholds are fixed: glibc would otherwise raise them
// after each large free and keep the world view's dropped meshes in the heap.
//
// The top of the heap is given back only beyond 16 MB free, not after every frame, which would
// fault its pages in again on the next. Where the program knows it has released much (the world
// view cleared, its GL context gone), it trims the heaps itself (malloc_trim).

#include <malloc.h>

inline void ApplyHeapPolicy() {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
}
