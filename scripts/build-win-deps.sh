#!/usr/bin/env bash
# Builds the libraries the Windows build links that Debian does not package
# for mingw-w64, from Debian's own source packages at pinned versions, as
# static libraries into a cached prefix: SQLite, OpenSSL, MariaDB
# Connector/C, libzip, libpq, expat and the Graphviz core (layout, dot, SVG;
# scripts/win-deps/graphviz). zlib comes from libz-mingw-w64-dev;
# Boost and nlohmann-json are header-only and come from Debian's -dev packages
# (made visible in the prefix, whose include folder alone the cross build
# searches), GoogleTest from Debian's googletest package (/usr/src).
#
#   bash scripts/build-win-deps.sh          # prints the prefix on the last line
#
# The prefix is named after the versions below, this recipe's revision and
# the build files under scripts/win-deps, so a second run (or a CI run on the
# same machine) finds it complete and builds nothing. VINTREL_WIN_DEPS_CACHE moves the cache (default
# /var/cache/vintrel-win-deps). Sources come through a private apt
# configuration with a deb-src entry for the configured mirror (a pin the
# mirror no longer carries fails the run: raise it to the mirror's version);
# the system's own package lists are left untouched, so this never takes
# apt's lock.
set -euo pipefail
shopt -s inherit_errexit

SQLITE_VERSION=3.40.1-2+deb12u2
OPENSSL_VERSION=3.0.20-1~deb12u2
MARIADB_VERSION=1:10.11.18-0+deb12u1
LIBZIP_VERSION=1.7.3-1
POSTGRESQL_VERSION=15.18-0+deb12u1
EXPAT_VERSION=2.5.0-1+deb12u2
GRAPHVIZ_VERSION=2.42.2-7+deb12u1
RECIPE=2   # raise when a build step below changes

HOST=x86_64-w64-mingw32
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${VINTREL_WIN_DEPS_CACHE:-/var/cache/vintrel-win-deps}
# The key also covers the build files of scripts/win-deps/.
KEY=$( (printf '%s\n' "$SQLITE_VERSION" "$OPENSSL_VERSION" "$MARIADB_VERSION" "$LIBZIP_VERSION" \
          "$POSTGRESQL_VERSION" "$EXPAT_VERSION" "$GRAPHVIZ_VERSION" "$RECIPE"
        find "$ROOT/scripts/win-deps" -type f | LC_ALL=C sort | xargs cat) | sha256sum | cut -c1-12)
PREFIX=$CACHE/prefix-$KEY
SRC=$CACHE/src
JOBS=${JOBS:-2}
NICE=(nice -n 19)

say() { echo "[win-deps] $*" >&2; }

# --- sources -----------------------------------------------------------------
APT_DIR=$CACHE/apt
apt_private() {
  apt-get -o Dir::Etc::SourceList="$APT_DIR/sources.list" -o Dir::Etc::SourceParts=/dev/null \
          -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache" \
          -o Debug::NoLocking=1 "$@"
}

# A deb-src line for every mirror and suite the system's deb822 or one-line
# sources name.
write_source_list() {
  mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
  local out=$APT_DIR/sources.list
  : > "$out"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v out="$out" '
      function flush() { if (uris != "" && suites != "") { n = split(suites, s, " ");
          for (i = 1; i <= n; i++) print "deb-src [signed-by=" key "] " uris " " s[i] " " comps >> out }
        uris = suites = comps = key = "" }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
      /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[[:space:]]*/, ""); key = $0 }
      END { flush() }' "$f"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >> "$out"
  fi
  [ -s "$out" ] || { say "no Debian mirror found in /etc/apt"; exit 1; }
}

fetched_lists=0
# fetch PACKAGE VERSION: unpacks the Debian source (patches applied) under
# $SRC and prints its directory.
fetch() {
  local pkg=$1 version=$2 upstream dir
  upstream=${version#*:}; upstream=${upstream%-*}
  dir=$SRC/$pkg-$upstream
  if [ ! -f "$dir/.unpacked" ]; then
    if [ $fetched_lists = 0 ]; then
      write_source_list
      apt_private update -qq >&2
      fetched_lists=1
    fi
    rm -rf "$dir" && mkdir -p "$SRC"
    (cd "$SRC" && apt_private source -qq "$pkg=$version" >&2)
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# --- builds ------------------------------------------------------------------
TOOLCHAIN=$ROOT/cmake/mingw64.cmake
cmake_static() {  # cmake_static SOURCE_DIR BUILD_DIR [options...]
  local src=$1 bld=$2; shift 2
  rm -rf "$bld"
  "${NICE[@]}" cmake -S "$src" -B "$bld" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_PREFIX_PATH="$PREFIX" "$@" >&2
  "${NICE[@]}" cmake --build "$bld" -j"$JOBS" >&2
  cmake --install "$bld" >&2
}

build_sqlite() {
  local dir; dir=$(fetch sqlite3 "$SQLITE_VERSION")
  local bld=$CACHE/build/sqlite
  rm -rf "$bld" && mkdir -p "$bld"
  # The amalgamation (one sqlite3.c) is made by the source tree's own
  # makefile with the build machine's tclsh.
  (cd "$bld" && "${NICE[@]}" "$dir/configure" --disable-tcl --disable-readline >&2 \
     && "${NICE[@]}" make sqlite3.c sqlite3.h >&2)
  local flags="-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5
               -DSQLITE_ENABLE_JSON1 -DSQLITE_ENABLE_RTREE -DSQLITE_DEFAULT_FOREIGN_KEYS=0"
  # shellcheck disable=SC2086
  "${NICE[@]}" $HOST-gcc-posix $flags -c "$bld/sqlite3.c" -o "$bld/sqlite3.o"
  mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  $HOST-ar rcs "$PREFIX/lib/libsqlite3.a" "$bld/sqlite3.o"
  cp "$bld/sqlite3.h" "$dir/src/sqlite3ext.h" "$PREFIX/include/" 2>/dev/null \
    || cp "$bld/sqlite3.h" "$PREFIX/include/"
  cat > "$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
Name: SQLite
Description: SQL database engine
Version: ${SQLITE_VERSION%-*}
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
EOF
}

build_openssl() {
  local dir; dir=$(fetch openssl "$OPENSSL_VERSION")
  local bld=$CACHE/build/openssl
  rm -rf "$bld" && mkdir -p "$bld"
  (cd "$bld" && "${NICE[@]}" perl "$dir/Configure" mingw64 no-shared no-tests \
       --cross-compile-prefix=$HOST- --prefix="$PREFIX" --libdir=lib \
       CC=gcc-posix CXX=g++-posix >&2 \
     && "${NICE[@]}" make -j"$JOBS" build_libs >&2 \
     && make install_dev >&2)
}

build_mariadb() {
  local dir; dir=$(fetch mariadb "$MARIADB_VERSION")
  local bld=$CACHE/build/mariadb
  rm -rf "$bld"
  # Only Connector/C (the libmariadb folder) and only its static library,
  # with the plugins built in (its DLL does not link with mingw-w64).
  "${NICE[@]}" cmake -S "$dir/libmariadb" -B "$bld" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DWITH_SSL=OPENSSL -DOPENSSL_ROOT_DIR="$PREFIX" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DWITH_EXTERNAL_ZLIB=ON -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_MYSQLCOMPAT=OFF \
    -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC \
    -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=STATIC \
    -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF \
    -DCLIENT_PLUGIN_REMOTE_IO=OFF -DCLIENT_PLUGIN_PVIO_NPIPE=STATIC -DCLIENT_PLUGIN_PVIO_SHMEM=STATIC >&2
  "${NICE[@]}" cmake --build "$bld" -j"$JOBS" --target mariadbclient >&2
  mkdir -p "$PREFIX/include/mariadb" "$PREFIX/lib/pkgconfig"
  cp "$bld/libmariadb/libmariadbclient.a" "$PREFIX/lib/libmariadb.a"
  cp -r "$dir/libmariadb/include/." "$PREFIX/include/mariadb/"
  cp "$bld/include/"*.h "$PREFIX/include/mariadb/"
  cat > "$PREFIX/lib/pkgconfig/libmariadb.pc" <<EOF
prefix=$PREFIX
Name: libmariadb
Description: MariaDB Connector/C (static)
Version: ${MARIADB_VERSION#*:}
Libs: -L\${prefix}/lib -lmariadb -lssl -lcrypto -lz -lws2_32 -lsecur32 -lshlwapi -lcrypt32 -lbcrypt
Cflags: -I\${prefix}/include/mariadb
EOF
}

build_libzip() {
  local dir; dir=$(fetch libzip "$LIBZIP_VERSION")
  cmake_static "$dir" "$CACHE/build/libzip" \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_libpq() {
  local dir; dir=$(fetch postgresql-15 "$POSTGRESQL_VERSION")
  local bld=$CACHE/build/postgresql
  rm -rf "$bld" && mkdir -p "$bld"
  # libpq and the two helper libraries it needs when linked statically
  # (libpgcommon_shlib, libpgport_shlib); nothing of the server.
  (cd "$bld" && "${NICE[@]}" "$dir/configure" --host=$HOST --prefix="$PREFIX" \
       --without-readline --without-icu --without-zlib --without-gssapi --without-ldap \
       --with-ssl=openssl CC=$HOST-gcc-posix \
       CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" LIBS="-lws2_32 -lcrypt32" >&2 \
     && "${NICE[@]}" make -j"$JOBS" -C src/include >&2 \
     && "${NICE[@]}" make -j"$JOBS" -C src/common >&2 \
     && "${NICE[@]}" make -j"$JOBS" -C src/port >&2 \
     && "${NICE[@]}" make -j"$JOBS" -C src/interfaces/libpq all-static-lib >&2)
  # On Windows the libpq.a that make leaves is the DLL's import library; the
  # static library is made here from libpq's objects (without the DLL's
  # version resource). libpq brings its own small pthread functions for
  # Windows, over types of its own: they are renamed (pq_pthread_*), in the
  # objects that define and that call them, so that they do not meet the
  # winpthreads functions the rest of the program uses.
  local objdir=$CACHE/build/postgresql/libpq-objects
  rm -rf "$objdir" && mkdir -p "$objdir"
  cp "$bld/src/interfaces/libpq/"*.o "$objdir/" && rm -f "$objdir/win32ver.o"
  local f renames=$objdir/renames
  for f in self setspecific getspecific mutex_init mutex_lock mutex_unlock; do
    echo "pthread_$f pq_pthread_$f"
  done > "$renames"
  for f in "$objdir"/*.o; do $HOST-objcopy --redefine-syms="$renames" "$f"; done
  rm -f "$PREFIX/lib/libpq.a"
  $HOST-ar rcs "$PREFIX/lib/libpq.a" "$objdir"/*.o
  cp "$bld/src/common/libpgcommon_shlib.a" "$bld/src/port/libpgport_shlib.a" "$PREFIX/lib/"
  cp "$dir/src/interfaces/libpq/libpq-fe.h" "$dir/src/include/postgres_ext.h" \
     "$bld/src/include/pg_config_ext.h" "$PREFIX/include/"
  cat > "$PREFIX/lib/pkgconfig/libpq.pc" <<EOF
prefix=$PREFIX
Name: libpq
Description: PostgreSQL client library
Version: ${POSTGRESQL_VERSION%-*}
Libs: -L\${prefix}/lib -lpq -lpgcommon_shlib -lpgport_shlib
Libs.private: -lssl -lcrypto -lsecur32 -lws2_32 -lcrypt32 -lshell32 -lwldap32
Cflags: -I\${prefix}/include
EOF
}

build_expat() {
  local dir; dir=$(fetch expat "$EXPAT_VERSION")
  local bld=$CACHE/build/expat
  rm -rf "$bld"
  "${NICE[@]}" cmake -S "$dir/expat" -B "$bld" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF >&2
  # Debian's patches test "#if XML_DTD == 1", the value its configure-script
  # build gives; expat's CMake build defines the feature macros empty.
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/; s/^#define XML_NS$/#define XML_NS 1/' "$bld/expat_config.h"
  "${NICE[@]}" cmake --build "$bld" -j"$JOBS" >&2
  cmake --install "$bld" >&2
}

build_graphviz() {
  local dir; dir=$(fetch graphviz "$GRAPHVIZ_VERSION")
  # Graphviz's own build makes DLLs and plugins loaded at run time; this one
  # (scripts/win-deps/graphviz) makes static libraries of the part the
  # diagrams use. Host tools: bison, flex, awk, perl.
  cmake_static "$ROOT/scripts/win-deps/graphviz" "$CACHE/build/graphviz" -DGRAPHVIZ_SOURCE="$dir" \
    -DVINTREL_WIN_DEPS="$PREFIX"
}

build_headers() {
  ln -sfn /usr/include/boost "$PREFIX/include/boost"
  rm -rf "$PREFIX/include/nlohmann" "$PREFIX/share/cmake/nlohmann_json"
  mkdir -p "$PREFIX/share/cmake"
  cp -r /usr/include/nlohmann "$PREFIX/include/"
  cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
}

build_googletest() {
  cmake_static /usr/src/googletest "$CACHE/build/googletest" -Dgtest_disable_pthreads=OFF -DINSTALL_GTEST=ON
}

# --- main --------------------------------------------------------------------
step() {  # step NAME: builds NAME once per prefix
  local name=$1
  if [ -f "$PREFIX/.done-$name" ]; then say "$name: cached"; return; fi
  say "$name: building"
  "build_$name"
  touch "$PREFIX/.done-$name"
}

command -v $HOST-gcc-posix > /dev/null || { say "$HOST-gcc-posix missing (apt-get install g++-mingw-w64-x86-64-posix)"; exit 1; }
mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include"
for name in ${VINTREL_WIN_DEPS_STEPS:-headers googletest sqlite openssl libzip mariadb libpq expat graphviz}; do
  step "$name"
done
echo "$PREFIX"
