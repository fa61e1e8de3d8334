/* Graphviz reads the size of an SVG file given as a node's image with a
   regular expression, and mingw-w64 has no <regex.h>. The diagrams use no
   images: this stand-in compiles no expression and matches nothing. */
#ifndef VINTREL_GRAPHVIZ_REGEX_H
#define VINTREL_GRAPHVIZ_REGEX_H
#include <stddef.h>

#define REG_EXTENDED 1
#define REG_NOSUB 4
#define REG_NOMATCH 1
#define REG_BADPAT 2

typedef struct { size_t re_nsub; } regex_t;
typedef long regoff_t;
typedef struct { regoff_t rm_so, rm_eo; } regmatch_t;

static inline int regcomp(regex_t *re, const char *pattern, int flags) {
  (void)pattern; (void)flags;
  re->re_nsub = 0;
  return REG_BADPAT;
}
static inline int regexec(const regex_t *re, const char *s, size_t n, regmatch_t *m, int flags) {
  (void)re; (void)s; (void)n; (void)m; (void)flags;
  return REG_NOMATCH;
}
static inline void regfree(regex_t *re) { (void)re; }
#endif
