#!/usr/bin/env bash
# Installs every system and npm dependency of the build, the tests and the benchmarks.
# Idempotent: packages already present are left alone, npm ci only runs when the lock changed.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # build
  build-essential cmake pkg-config git ca-certificates
  libboost1.81-dev nlohmann-json3-dev libssl-dev
  libsqlite3-dev sqlite3 libmariadb-dev libpq-dev libzip-dev libgraphviz-dev zlib1g-dev
  libayatana-appindicator3-dev libgtest-dev googletest
  xdg-utils
  # tests: real peers and tools
  mariadb-server mariadb-client postgresql-15 python3
  chromium fonts-noto-cjk
  golang-go golang-github-gin-gonic-gin-dev golang-github-jinzhu-gorm-dev default-jdk-headless
  libreoffice-writer-nogui poppler-utils python3-docx
  clang libclang-rt-14-dev
  clang-16 libclang-rt-16-dev   # the HTTP fuzz targets need clang 15 or later
  curl procps unzip openssl patch
  # benchmarks
  wrk nginx-light pandoc
  # Windows build: cross-compiled (scripts/build-win-deps.sh, scripts/build-win.sh), tested under Wine
  # (scripts/test-windows.sh) and packed (scripts/release-win.sh); bison, flex and perl make
  # Graphviz's generated sources
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev bison flex perl
  wine wine64 xvfb zip
)

# One query for all packages (one per package took seconds); a package dpkg
# does not know is left out of the answer and so counts as missing.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${APT_PACKAGES[@]}" 2>/dev/null \
              | awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }' || true)
declare -A have=()
while read -r name; do [ -n "$name" ] && have[$name]=1; done <<<"$installed"
missing=()
for p in "${APT_PACKAGES[@]}"; do
  [ -n "${have[$p]:-}" ] || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The distribution's MariaDB service is not used: tests start their own server in a temp dir.
if [ -d web ] && [ -f web/package-lock.json ]; then
  stamp=web/node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s web/package-lock.json "$stamp"; then
    (cd web && npm ci --no-audit --no-fund)
    cp web/package-lock.json "$stamp"
  fi
fi
