/* Opens a group's libraries on the first call into them and fills the program's slots
 * (see LazyEntries.inc.S). A group's C file defines ZUN_LAZY_GROUP and includes this one;
 * the build gives it ZUN_LAZY_LIBRARIES. Several threads may make their first call at
 * once; the first one resolves every slot, the others wait for it. */

#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define ZUN_LAZY_CAT_(a, b) a##b
#define ZUN_LAZY_CAT(a, b) ZUN_LAZY_CAT_(a, b)
#define ZUN_LAZY_TEXT_(a) #a
#define ZUN_LAZY_TEXT(a) ZUN_LAZY_TEXT_(a)
#define ZUN_LAZY_RESOLVE ZUN_LAZY_CAT(zun_lazy_resolve_, ZUN_LAZY_GROUP)
#define ZUN_LAZY_SLOTS ZUN_LAZY_CAT(zun_lazy_slots_, ZUN_LAZY_GROUP)
#define ZUN_LAZY_NAMES ZUN_LAZY_CAT(zun_lazy_names_, ZUN_LAZY_GROUP)
#define ZUN_LAZY_COUNT ZUN_LAZY_CAT(zun_lazy_count_, ZUN_LAZY_GROUP)

extern void* ZUN_LAZY_SLOTS[];
extern const char* const ZUN_LAZY_NAMES[];
extern const size_t ZUN_LAZY_COUNT;

/* The libraries' file names as the linker records them, separated by colons; the build
 * reads them from the libraries it would otherwise link. */
static const char kLibraries[] = ZUN_LAZY_LIBRARIES;

enum { kMaxLibraries = 16 };

static pthread_once_t g_once = PTHREAD_ONCE_INIT;

/* A program whose lazily opened libraries are missing cannot go on with the call it was making:
 * it says which library or function is missing and stops, as it did at start when it
 * linked them directly. */
static void fail(const char* what, const char* name, const char* detail)
{
    fprintf(stderr, "zun: cannot load the " ZUN_LAZY_TEXT(ZUN_LAZY_GROUP) " %s %s: %s\n", what, name,
        detail ? detail : "not found");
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
    for (size_t i = 0; i < ZUN_LAZY_COUNT; ++i) {
        void* address = NULL;
        for (size_t h = 0; h < count && !address; ++h)
            address = dlsym(handles[h], ZUN_LAZY_NAMES[i]);
        if (!address)
            fail("function", ZUN_LAZY_NAMES[i], NULL);
        __atomic_store_n(&ZUN_LAZY_SLOTS[i], address, __ATOMIC_RELEASE);
    }
}

void ZUN_LAZY_RESOLVE(void);

void ZUN_LAZY_RESOLVE(void)
{
    pthread_once(&g_once, resolveAll);
}
