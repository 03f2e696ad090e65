/*
 * Wraps a task in a one-shot idle source on the given context, so the task runs once on whichever
 * thread iterates that context.
 */
#include "kit/services/GLibTask.h"

#include <glib.h>

#include <utility>

namespace kit {

void postToGLibContext(GMainContext* context, std::function<void()> task)
{
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
}

}
