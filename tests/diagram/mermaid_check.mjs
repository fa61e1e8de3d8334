// Parses a Mermaid diagram with the mermaid package's own parser (headless,
// in Node) and prints what it read, as JSON on standard output:
//   {"ok": true, "entities": [{"name", "alias", "attributes": [[type, name, keys, comment]]}],
//    "relationships": [[from, to, label, "IDENTIFYING" | "NON_IDENTIFYING"]]}
//   {"ok": false, "error": "..."} when the grammar refuses it.
//
//   node mermaid_check.mjs DIAGRAM_FILE PACKAGE_DIR
// The mermaid package is the one installed for PACKAGE_DIR (web/, where
// scripts/setup.sh installs it), or for the directory named by the
// environment variable VINTREL_MERMAID_FROM when that is set.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const [file, packageDir] = process.argv.slice(2);
const from = process.env.VINTREL_MERMAID_FROM || packageDir;
const require = createRequire(path.join(path.resolve(from), 'package.json'));
const { default: mermaid } = await import(pathToFileURL(require.resolve('mermaid')).href);

const text = fs.readFileSync(file, 'utf8');
try {
  await mermaid.parse(text);
  const diagram = await mermaid.mermaidAPI.getDiagramFromText(text);
  const entities = [...diagram.db.getEntities().values()];
  const byId = new Map(entities.map((e) => [e.id, e]));
  console.log(JSON.stringify({
    ok: true,
    entities: entities.map((e) => ({
      name: e.label,
      alias: e.alias,
      attributes: e.attributes.map((a) => [a.type, a.name, a.keys, a.comment]),
    })),
    relationships: diagram.db.getRelationships().map((r) => [
      byId.get(r.entityA)?.label, byId.get(r.entityB)?.label, r.roleA, r.relSpec.relType]),
  }));
} catch (e) {
  console.log(JSON.stringify({ ok: false, error: String(e.message || e) }));
}
