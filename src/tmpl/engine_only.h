// Keeps the engine's inner headers inside the engine.
//
// Other folders reach the template engine through tmpl/tmpl.h alone. The
// engine's own targets (vintrel_tmpl, the fuzz target, and a test that checks
// an internal piece directly) define VINTREL_TMPL_ENGINE; everything else
// compiles without it, so including any other tmpl/ header there fails at
// once instead of tying a caller to the engine's insides.
#pragma once

#ifndef VINTREL_TMPL_ENGINE
#error "this header is internal to the template engine: include tmpl/tmpl.h instead"
#endif
