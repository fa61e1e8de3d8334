#!/usr/bin/env bash
# Prints the arrows between the folders of src/ as the #include lines draw
# them, one line per pair with the including files, and checks what the
# layering relies on: core and tmpl include nothing of ours, and no folders
# include each other in a circle. (That only handler code includes http/ is
# checked by the compiler, see src/http/linked.h.) Exits 1 when a check fails.
#
#   scripts/arrows.sh
set -euo pipefail
cd "$(dirname "$0")/../src"

# "from to file" for every #include "<folder>/..." of another folder, in
# every source file at any depth: a file of src/catalog/mysql/ counts for
# catalog, one of src/core/win32/ for core.
edges() {
  find . -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort | while read -r path; do
    file=${path#./}
    from=${file%%/*}
    sed -nE 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_0-9]+)/.*|\1|p' "$file" | sort -u | while read -r to; do
      if [ "$to" != "$from" ] && [ -d "$to" ]; then echo "$from $to ${file#*/}"; fi
    done
  done
}

arrows=$(edges)
awk '{k = $1 " -> " $2; files[k] = files[k] " " $3} END {for (k in files) print k ":" files[k]}' <<<"$arrows" | sort

status=0
for base in core tmpl; do
  if grep -q "^$base " <<<"$arrows"; then
    echo "arrows: $base includes other folders" >&2
    status=1
  fi
done
loops=$(cut -d' ' -f1,2 <<<"$arrows" | sort -u | tsort 2>&1 >/dev/null || true)
if [ -n "$loops" ]; then
  # tsort names the folders of the first circle it finds, then of each further one.
  echo "arrows: folders include each other in a circle:" >&2
  awk '/input contains a loop/ {n++} n == 1 && !/input contains a loop/ {sub(/^tsort: /, "  "); print}' <<<"$loops" >&2
  status=1
fi
exit $status
