#pragma once
// Hands the heap's free pages back to the system. The allocator keeps what a closed view freed
// for reuse, which shows as resident memory the app no longer needs.

namespace murvane::FreedMemory {

// Runs on a worker thread; returns at once.
void returnToSystemSoon();

} // namespace murvane::FreedMemory
