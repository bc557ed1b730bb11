/* Preloaded into loader by the tests: dies of SIGKILL right before the Nth call of rename,
 * link or unlink on a path under KORVANE_KILL_FOLDER (N from KORVANE_KILL_AT), so that a test can
 * stop loader at every step of its file swap and look at what it leaves. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void maybe_die(const char* path) {
    static int calls;
    const char* folder = getenv("KORVANE_KILL_FOLDER");
    const char* at = getenv("KORVANE_KILL_AT");
    if (!folder || !at || strncmp(path, folder, strlen(folder)) != 0) {
        return;
    }
    if (++calls == atoi(at)) {
        raise(SIGKILL);
    }
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    maybe_die(from);
    if (!real) {
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    }
    return real(from, to);
}

int link(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    maybe_die(from);
    if (!real) {
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
    }
    return real(from, to);
}

int unlink(const char* path) {
    static int (*real)(const char*);
    maybe_die(path);
    if (!real) {
        real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    }
    return real(path);
}
