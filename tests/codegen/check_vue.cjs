// Compiles generated web files with the UI's own toolchain and prints every
// problem found; exits non-zero when there is one.
//   node check_vue.cjs <node_modules dir> <file.vue|file.ts>...
// .vue: parsed, then script (TypeScript) and template compiled the way the
// bundler's Vue plugin does. .ts: transpiled, syntax errors reported.
'use strict';
const path = require('path');
const fs = require('fs');

const [modules, ...files] = process.argv.slice(2);
const sfc = require(path.join(modules, '@vue/compiler-sfc'));
const ts = require(path.join(modules, 'typescript'));

let problems = 0;
function report(file, what) {
  problems++;
  console.log(file + ': ' + what);
}

function checkTs(file, source, fileName) {
  const out = ts.transpileModule(source, {
    fileName,
    reportDiagnostics: true,
    compilerOptions: { target: ts.ScriptTarget.ES2020, module: ts.ModuleKind.ESNext },
  });
  for (const d of out.diagnostics || []) report(file, ts.flattenDiagnosticMessageText(d.messageText, '\n'));
}

for (const file of files) {
  const source = fs.readFileSync(file, 'utf8');
  if (file.endsWith('.ts')) {
    checkTs(file, source, path.basename(file));
    continue;
  }
  const { descriptor, errors } = sfc.parse(source, { filename: file });
  for (const e of errors) report(file, 'parse: ' + (e.message || e));
  if (errors.length) continue;
  const id = 'x' + problems;
  let script;
  try {
    script = sfc.compileScript(descriptor, { id, inlineTemplate: false });
  } catch (e) {
    report(file, 'script: ' + e.message);
    continue;
  }
  // The compiled script is still TypeScript: its syntax is checked as well.
  checkTs(file, script.content, 'compiled.ts');
  if (descriptor.template) {
    const t = sfc.compileTemplate({
      source: descriptor.template.content,
      filename: file,
      id,
      compilerOptions: { bindingMetadata: script.bindings, isTS: true },
    });
    for (const e of t.errors) report(file, 'template: ' + (e.message || e));
    for (const tip of t.tips) report(file, 'template tip: ' + tip);
  }
  for (const style of descriptor.styles) {
    const s = sfc.compileStyle({ source: style.content, filename: file, id, scoped: style.scoped });
    for (const e of s.errors) report(file, 'style: ' + e.message);
  }
}
console.log(problems === 0 ? 'ok ' + files.length + ' files' : problems + ' problem(s)');
process.exit(problems === 0 ? 0 : 1);
