/* Loaded into the tool with LD_PRELOAD by the interruption tests: the conversion whose
 * output is made in a private directory whose name contains $KORUMI_HOLD waits for ever
 * right there, as the conversion of a file on a stalled disk would, so that a signal is
 * sure to find a conversion under way. The one whose private directory's name contains
 * $KORUMI_PAUSE waits there instead until the FIFO $KORUMI_PAUSE_FIFO has been opened
 * for writing and closed again, so that a test can change names at that exact point and
 * then let the run go on. Nothing else changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int in_directory_named(int dir_fd, const char* path, const char* part) {
    if (!part || !*part || strcmp(path, "output") != 0) return 0;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    return strstr(target, part) != NULL;
}

static void pause_for_fifo(void) {
    const char* fifo = getenv("KORUMI_PAUSE_FIFO");
    if (!fifo) return;
    const int fd = open(fifo, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char byte;
    while (read(fd, &byte, 1) > 0) {
    }
    close(fd);
}

__attribute__((visibility("default"))) int openat(int dir_fd, const char* path, int flags, ...) {
    static int (*real)(int, const char*, int, ...);
    if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    const int fd = real(dir_fd, path, flags, mode);
    if (fd >= 0 && in_directory_named(dir_fd, path, getenv("KORUMI_HOLD")))
        for (;;) pause();
    if (fd >= 0 && in_directory_named(dir_fd, path, getenv("KORUMI_PAUSE"))) pause_for_fifo();
    return fd;
}
