// Loaded into the product by the start-up benchmark (LD_PRELOAD), never
// linked into it. Appends one line per event to $KESTRUNE_STARTUP_PROBE_LOG,
// each starting with the CLOCK_REALTIME time in nanoseconds:
//   "{ns} derive {iterations}"  a PBKDF2 call (SQLCipher's key derivation
//                               runs 256000 iterations, its HMAC key 2)
//   "{ns} loaded {uri}"         a web view finished loading its page
// The variable is taken out of the environment at load, so the web
// processes that WebKit starts run without the probe.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct evp_md_st EVP_MD;
typedef void* gpointer;
typedef void (*GCallback)(void);

static int log_fd = -1;

__attribute__((constructor)) static void open_log(void) {
    const char* path = getenv("KESTRUNE_STARTUP_PROBE_LOG");
    if (path) log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    unsetenv("LD_PRELOAD");
}

static void log_line(const char* what, const char* detail) {
    if (log_fd < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char line[1024];
    int length = snprintf(line, sizeof line, "%lld %s %s\n",
                          (long long)now.tv_sec * 1000000000LL + now.tv_nsec, what, detail);
    if (length > (int)sizeof line - 1) length = (int)sizeof line - 1;
    if (length > 0 && write(log_fd, line, (size_t)length) < 0) return;  // one write: lines never interleave
}

int PKCS5_PBKDF2_HMAC(const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter,
                      const EVP_MD* digest, int keylen, unsigned char* out) {
    typedef int (*Real)(const char*, int, const unsigned char*, int, int, const EVP_MD*, int, unsigned char*);
    static Real real;
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC");
    char iterations[32];
    snprintf(iterations, sizeof iterations, "%d", iter);
    log_line("derive", iterations);
    return real(pass, passlen, salt, saltlen, iter, digest, keylen, out);
}

// WEBKIT_LOAD_FINISHED
enum { kLoadFinished = 3 };

static void on_load_changed(void* view, int event, gpointer data) {
    (void)data;
    if (event != kLoadFinished) return;
    typedef const char* (*GetUri)(void*);
    GetUri get_uri;
    *(void**)&get_uri = dlsym(RTLD_DEFAULT, "webkit_web_view_get_uri");
    const char* uri = get_uri ? get_uri(view) : NULL;
    log_line("loaded", uri ? uri : "?");
}

// Every page the product shows is loaded through this call; the probe
// listens to that view's loading before it starts.
void webkit_web_view_load_uri(void* view, const char* uri) {
    typedef unsigned long (*Connect)(gpointer, const char*, GCallback, gpointer, void*, int);
    typedef void (*Real)(void*, const char*);
    static Real real;
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
    Connect connect;
    *(void**)&connect = dlsym(RTLD_DEFAULT, "g_signal_connect_data");
    if (connect) connect(view, "load-changed", (GCallback)(void (*)(void))on_load_changed, NULL, NULL, 0);
    real(view, uri);
}
