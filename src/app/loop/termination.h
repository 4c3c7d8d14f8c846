// SIGTERM ends the app at once: the frame loop quits without the unsaved-work question, and the
// way out keeps what the stores can keep (drafts, the workspace) as on any quit.
#pragma once

namespace vantel::app {

// Blocks SIGTERM in the calling thread, and so in every thread it starts afterwards, and starts
// the one thread that takes the signal. Call first thing in the process, once; later calls do
// nothing.
void watchTermination();

// True once SIGTERM has arrived. Any thread.
[[nodiscard]] bool terminationRequested();

}  // namespace vantel::app
