/* Opens the media libraries on the first call into them and fills the program's slots
 * (see LazyMedia.S). Several threads may make their first media call at once; the first
 * one resolves every slot, the others wait for it. */

#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern void* zun_lazy_media_slots[];
extern const char* const zun_lazy_media_names[];
extern const size_t zun_lazy_media_count;

/* The libraries' file names as the linker records them, separated by colons; the build
 * reads them from the libraries it would otherwise link. */
static const char kLibraries[] = ZUN_LAZY_MEDIA_LIBRARIES;

enum { kMaxLibraries = 16 };

static pthread_once_t g_once = PTHREAD_ONCE_INIT;

/* A program whose media libraries are missing cannot go on with the call it was making:
 * it says which library or function is missing and stops, as it did at start when it
 * linked them directly. */
static void fail(const char* what, const char* name, const char* detail)
{
    fprintf(stderr, "zun: cannot load the media %s %s: %s\n", what, name, detail ? detail : "not found");
    abort();
}

static void resolveAll(void)
{
    void* handles[kMaxLibraries];
    size_t count = 0;
    const char* start = kLibraries;
    while (*start && count < kMaxLibraries) {
        const char* end = strchr(start, ':');
        size_t length = end ? (size_t)(end - start) : strlen(start);
        char name[256];
        if (length > 0 && length < sizeof name) {
            memcpy(name, start, length);
            name[length] = '\0';
            void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                fail("library", name, dlerror());
            handles[count++] = handle;
        }
        if (!end)
            break;
        start = end + 1;
    }
    for (size_t i = 0; i < zun_lazy_media_count; ++i) {
        void* address = NULL;
        for (size_t h = 0; h < count && !address; ++h)
            address = dlsym(handles[h], zun_lazy_media_names[i]);
        if (!address)
            fail("function", zun_lazy_media_names[i], NULL);
        __atomic_store_n(&zun_lazy_media_slots[i], address, __ATOMIC_RELEASE);
    }
}

void zun_lazy_media_resolve(void);

void zun_lazy_media_resolve(void)
{
    pthread_once(&g_once, resolveAll);
}
