// Colours the lines of a unified diff in the editor: removed lines red,
// added lines green, hunk headers blue. Only the visible lines are looked at.
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { RangeSetBuilder } from '@codemirror/state';

const removed = Decoration.line({ class: 'cm-diff-removed' });
const added = Decoration.line({ class: 'cm-diff-added' });
const hunk = Decoration.line({ class: 'cm-diff-hunk' });

/** The decoration of a line of a unified diff, or none for context lines and file names. */
function decorationOf(text: string): Decoration | undefined {
  if (text.startsWith('@@')) return hunk;
  if (text.startsWith('---') || text.startsWith('+++')) return undefined;
  if (text.startsWith('-')) return removed;
  if (text.startsWith('+')) return added;
  return undefined;
}

function decorate(view: EditorView): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = view.state.doc.lineAt(pos);
      const deco = decorationOf(line.text);
      if (deco) builder.add(line.from, line.from, deco);
      pos = line.to + 1;
    }
  }
  return builder.finish();
}

const plugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = decorate(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged) this.decorations = decorate(update.view);
    }
  },
  { decorations: (v) => v.decorations },
);

const theme = EditorView.baseTheme({
  '.cm-diff-removed': { backgroundColor: 'rgba(245, 63, 63, 0.15)' },
  '.cm-diff-added': { backgroundColor: 'rgba(0, 180, 42, 0.15)' },
  '.cm-diff-hunk': { color: '#165dff' },
});

/** The editor extensions that show a unified diff. */
export const diffLines = [plugin, theme];
