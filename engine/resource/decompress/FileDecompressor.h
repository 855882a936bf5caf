// The file decompressor: compressed archive members are inflated in the background, so a reader
// never waits for inflation on its own thread. One reference-counted, process-wide instance with a
// manager thread ("FileDecompressor") and two worker threads ("FileDecompressorWorker"): the
// manager reads a member's chunks through its chunk reader into the caller's output area and hands
// compressed ones to the workers, which inflate them in place.
//
// Contract
// - GetFileDecompressor takes a reference (starting the threads with the first one) and answers
//   null only when the threads cannot be started; Release gives one back (the last one stops and
//   joins the threads). Every archive holds one reference for its lifetime, every decompressing
//   stream one for its own.
// - A chunk that is malformed (lengths above 65536, more than the member holds, a chunk that does
//   not inflate to exactly its declared length, a short chunk before the last) fails its job: the
//   caller sees a failed job, never holes or garbage reported as data.
//
// Threads: the functions may be called from any thread.
#pragma once

namespace qv {

class CFileDecompressor;

// Null when the threads cannot be started.
CFileDecompressor* GetFileDecompressor();
// Gives back one reference taken by GetFileDecompressor.
void ReleaseFileDecompressorReference(CFileDecompressor* decompressor);

}  // namespace qv
