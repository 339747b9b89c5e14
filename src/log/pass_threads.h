// The chunks of one pass over the log, run on several threads. The calling thread takes chunks
// as the others do, and it alone looks at the pass check, between its own blocks and while it
// waits for the others: the check may end the process, which one thread must do (pass_check.h).
// Signals from outside go to the calling thread too, as in a pass on one thread.
#pragma once

#include <cstddef>
#include <functional>

namespace kdw {

// The processors this process may run on (its affinity, as taskset sets it), at least 1.
unsigned usableCores();

// One chunk's work: `chunk` in [0, chunks), `worker` in [0, threads) the thread that runs it,
// so that each thread can keep things of its own (a line reader) from chunk to chunk.
using ChunkWork = std::function<void(std::size_t chunk, unsigned worker)>;

// Runs `work` for every chunk, each once, in no set order, on at most `threads` threads, the
// calling one among them, and returns when all are done. A thread that cannot be started
// leaves its share to the others. What a chunk's work throws is thrown here, once the other
// threads have stopped (each after the chunk it is in).
void runChunks(std::size_t chunks, unsigned threads, const ChunkWork& work);

}  // namespace kdw
