#!/usr/bin/env bash
# Installs every system and npm dependency of the build, the tests and the benchmarks.
# Idempotent: packages already present are left alone, npm ci only runs when the lock changed.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # build
  build-essential cmake pkg-config git ca-certificates
  libboost1.81-dev nlohmann-json3-dev libssl-dev
  libsqlite3-dev sqlite3 libmariadb-dev libzip-dev libgraphviz-dev zlib1g-dev
  libayatana-appindicator3-dev libgtest-dev googletest
  xdg-utils
  # tests: real peers and tools
  mariadb-server mariadb-client python3
  chromium fonts-noto-cjk
  golang-go golang-github-gin-gonic-gin-dev golang-github-jinzhu-gorm-dev default-jdk-headless
  libreoffice-writer-nogui poppler-utils python3-docx
  clang libclang-rt-14-dev
  curl procps unzip openssl
  # benchmarks
  wrk nginx-light pandoc
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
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
