#pragma once
// Hands the heap's free pages back to the system. The allocator keeps what a closed view freed
// for reuse, which shows as resident memory the app no longer needs.

namespace murvane::FreedMemory {

// Runs on a worker thread; returns at once.
void returnToSystemSoon();

// Large blocks (images, glyph caches, a window's scene) get pages of their own that go back to the
// system when freed, rather than a place in a heap that a closed window left full of holes. Call
// before any thread starts; a threshold the user set (MALLOC_MMAP_THRESHOLD_) stands.
void returnLargeBlocksWhenFreed();

} // namespace murvane::FreedMemory
