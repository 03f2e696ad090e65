#pragma once
// Runs work on a thread that owns a GLib main context (GDBus clients and servers).

#include <functional>

struct _GMainContext;

namespace kit {

// Queues the task on the context's loop; safe from any thread. An idle source is used
// rather than g_main_context_invoke, which would run the task on the calling thread while
// nobody owns the context yet.
void postToGLibContext(_GMainContext* context, std::function<void()> task);

}
