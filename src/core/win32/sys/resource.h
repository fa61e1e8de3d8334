// Descriptor limits: sockets on Windows are not C runtime descriptors and
// have no per-process cap of this kind, so the limit reported is a fixed,
// generous number of connections.
#pragma once

typedef unsigned long long rlim_t;
struct rlimit {
  rlim_t rlim_cur;
  rlim_t rlim_max;
};
#define RLIMIT_NOFILE 7
#define RLIM_INFINITY (~(rlim_t)0)

static inline int getrlimit(int, struct rlimit* rl) {
  rl->rlim_cur = rl->rlim_max = 16384;
  return 0;
}
static inline int setrlimit(int, const struct rlimit*) { return 0; }
