// Plays name servers that answer slowly or not at all, for the names a test lists; every other
// name goes to the system's getaddrinfo. Loaded with LD_PRELOAD into a process under test, or
// linked into a test program, whose own definition then stands in for the library's.
// TRALUME_SLOW_LOOKUPS lists the names, joined by commas (read at every call):
//   "name=S"         - the lookup takes S seconds (or until the file named by
//                      TRALUME_LOOKUP_GATE exists), then answers 127.0.0.1, as a name server
//                      that does not answer holds a lookup for its time-outs;
//   "name=fail:E:N"  - the lookup fails at once with getaddrinfo's answer E (an EAI_* value),
//                      errno set to N.
// TRALUME_LOOKUP_RECORD names a file that gets "begin <name>" when a listed name's lookup
// begins and "end <name>" when it answers, so a test waits for a lookup in flight.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "preload_support.h"

typedef int (*lookup_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

static lookup_fn real_lookup(void) {
    static lookup_fn real;
    if (!real) real = (lookup_fn)dlsym(RTLD_NEXT, "getaddrinfo");
    return real;
}

// The entry's text after "name=" for `node` in the list, copied into `rule`; 0 when not listed.
static int rule_for(const char* node, char* rule, size_t size) {
    const char* list = getenv("TRALUME_SLOW_LOOKUPS");
    const size_t length = strlen(node);
    while (list && *list) {
        const char* end = strchr(list, ',');
        const size_t entry = end ? (size_t)(end - list) : strlen(list);
        if (entry > length && strncmp(list, node, length) == 0 && list[length] == '=') {
            const size_t value = entry - length - 1;
            if (value >= size) return 0;
            memcpy(rule, list + length + 1, value);
            rule[value] = '\0';
            return 1;
        }
        list = end ? end + 1 : NULL;
    }
    return 0;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result) {
    const lookup_fn real = real_lookup();
    if (!real) return EAI_SYSTEM;
    char rule[64];
    if (!node || !rule_for(node, rule, sizeof rule)) return real(node, service, hints, result);
    int answer = 0;
    int error = 0;
    if (sscanf(rule, "fail:%d:%d", &answer, &error) == 2) {
        preload_record("TRALUME_LOOKUP_RECORD", "begin", node);
        preload_record("TRALUME_LOOKUP_RECORD", "end", node);
        *result = NULL;
        errno = error;
        return answer;
    }
    preload_record("TRALUME_LOOKUP_RECORD", "begin", node);
    preload_hold("TRALUME_LOOKUP_GATE", atof(rule), 20);
    preload_record("TRALUME_LOOKUP_RECORD", "end", node);
    return real("127.0.0.1", service, hints, result);
}
