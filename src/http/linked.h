// Keeps the HTTP frame out of code that does not link it.
//
// vintrel_http defines VINTREL_LINKS_HTTP for itself and for the targets that
// link it directly. Everything else, the base modules (core, store, target
// outside its handler file, tmpl, render), the services of meta, codegen and
// docs, and whoever only includes a service's public header, compiles
// without it, so including any http/ header there fails at once instead of
// letting an arrow point the wrong way.
#pragma once

#ifndef VINTREL_LINKS_HTTP
#error "http/ headers are for handler code: link vintrel_http to this target, or keep HTTP out of it"
#endif
