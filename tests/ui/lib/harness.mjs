// A small test runner for the browser tests: tests are registered with the
// endpoints and fixtures they depend on; a test whose endpoint the program
// does not serve yet (HTTP 404) or whose fixture is missing is reported as
// skipped with its reason, never as passed.

const registered = [];

/**
 * Registers a test. `needs` lists endpoints as "METHOD /path"; `fixtures`
 * names outside peers ("mariadb", "vendor") the test cannot run without.
 */
export function test(name, options, fn) {
  if (typeof options === 'function') {
    fn = options;
    options = {};
  }
  registered.push({ name, needs: options.needs ?? [], fixtures: options.fixtures ?? [], fn });
}

export class Skip extends Error {}

/** Ends the current test as skipped with `reason`. */
export function skip(reason) {
  throw new Skip(reason);
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

/**
 * Runs every registered test whose name contains `filter`. `ctx.pending(needs)`
 * answers the first endpoint not served yet; `ctx.missingFixture(names)` the
 * first fixture not available. With `strict`, skips count as failures.
 */
export async function runAll(ctx, { filter = '', strict = false } = {}) {
  const counts = { passed: 0, failed: 0, skipped: 0 };
  for (const t of registered) {
    if (filter && !t.name.includes(filter)) continue;
    const started = Date.now();
    let outcome;
    let detail = '';
    try {
      const endpoint = await ctx.pending(t.needs);
      if (endpoint) throw new Skip(`${endpoint} not served yet (404)`);
      const fixture = ctx.missingFixture(t.fixtures);
      if (fixture) throw new Skip(`fixture "${fixture}" not available`);
      await ctx.beforeEach?.(t);
      await t.fn(ctx);
      outcome = 'PASS';
    } catch (err) {
      if (err instanceof Skip) {
        outcome = strict ? 'FAIL' : 'SKIP';
        detail = err.message;
      } else {
        outcome = 'FAIL';
        detail = err && err.stack ? err.stack : String(err);
      }
    } finally {
      await ctx.afterEach?.(t, outcome);
    }
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    const line = `${outcome} ${t.name} (${seconds}s)${detail ? ': ' + detail : ''}`;
    console.log(line);
    if (outcome === 'PASS') counts.passed++;
    else if (outcome === 'SKIP') counts.skipped++;
    else counts.failed++;
  }
  return counts;
}
