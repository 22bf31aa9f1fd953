#pragma once
// How the program's heap gives memory back. Blocks of 64 KB and more (meshes, grids, the GL
// driver's copies of vertex buffers: a world square's coarse ground is about 110 KB, a chunk's
// tens of KB) get pages of their own, so that freeing one returns it to the system instead of
// leaving it in the heap: the world view keeps building and dropping chunks, and the heap would
// otherwise keep what they once took. A fixed threshold also stops glibc from raising it after
// each large free.

#include <malloc.h>

inline void GiveLargeBlocksBack() {
  mallopt(M_MMAP_THRESHOLD, 64 << 10);
}
