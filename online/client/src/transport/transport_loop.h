// online/client/src/transport/transport_loop.h: the transport's own thread, a GLib main loop shared by every
// peer connection of the process, with a 10 ms tick for the SCTP and DTLS timers.
#pragma once
#include <chrono>
#include <functional>

typedef struct _GMainContext GMainContext;

namespace qo {
GMainContext* transport_context();
bool on_transport_thread();
// Runs the task later on the transport thread, after everything posted before it; false (and the
// task dropped) once the transport has stopped.
bool transport_post(std::function<void()> task);
// Stops the transport thread for the process's end: tasks not yet run are dropped and nothing
// posted later runs. Waits up to `bound` for the thread; true once it has ended. A transport not
// used yet starts no thread: true at once.
bool transport_stop(std::chrono::milliseconds bound);
// Adds a function run on every tick with the milliseconds since the previous one; the SCTP stack
// adds its timers here. Registered once per process.
void transport_add_ticker(std::function<void(unsigned elapsed_ms)> ticker);
}  // namespace qo
