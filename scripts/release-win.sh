#!/usr/bin/env bash
# The Windows release: a stripped vintrel.exe with the code templates and
# resources beside it, zipped as dist/vintrel-VERSION-windows-x64.zip.
# The web UI is carried inside the program: build web/dist first
# (scripts/build.sh) so that the real UI, not the fallback page, is embedded.
set -euo pipefail
cd "$(dirname "$0")/.."

VINTREL_WIN_TESTS=OFF VINTREL_WIN_BUILD=${VINTREL_WIN_BUILD:-build-win-release} bash scripts/build-win.sh vintrel
build=${VINTREL_WIN_BUILD:-build-win-release}
# The version the build configured into the program (core/version.h).
version=$(sed -n 's/^#define VINTREL_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/core/version.h")
[ -n "$version" ] || { echo "no version in $build/generated/core/version.h" >&2; exit 1; }
name=vintrel-$version-windows-x64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

mkdir -p "$stage/$name"
x86_64-w64-mingw32-strip -o "$stage/$name/vintrel.exe" "$build/vintrel.exe"
cp -r resources "$stage/$name/resources"
# Only Windows system DLLs may be imported: anything else would be missing
# on the user's machine.
imports=$(x86_64-w64-mingw32-objdump -p "$stage/$name/vintrel.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
foreign=$(grep -vxE 'kernel32\.dll|user32\.dll|gdi32\.dll|shell32\.dll|advapi32\.dll|ws2_32\.dll|mswsock\.dll|iphlpapi\.dll|bcrypt\.dll|crypt32\.dll|secur32\.dll|shlwapi\.dll|ole32\.dll|msvcrt\.dll|api-ms-win-[a-z0-9-]+\.dll' <<<"$imports" || true)
if [ -n "$foreign" ]; then
  echo "vintrel.exe imports DLLs that Windows does not carry: $foreign" >&2
  exit 1
fi

mkdir -p dist
rm -f "dist/$name.zip"
(cd "$stage" && zip -qr9 "$OLDPWD/dist/$name.zip" "$name")
echo "dist/$name.zip ($(du -h "$stage/$name/vintrel.exe" | cut -f1) vintrel.exe)"
