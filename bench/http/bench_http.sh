#!/usr/bin/env bash
# HTTP frame figures: start-up time to the first answer, idle memory (and
# what the shared libraries take of it), memory with 1,000 idle connections,
# binary size, and requests per second for a small static file and for the
# version-sized JSON answer, with 1 and with 50 keep-alive connections,
# beside nginx serving the same bytes in the same run. Each rate is measured
# ROUNDS times, the two servers taking turns, and the median is printed, so a
# passing load on the machine weighs on both. Prints figures; no thresholds.
#
# One connection is a ping-pong whose rate depends mostly on where the
# scheduler puts the client and the server: on one CPU a round trip is the
# two programs' own work; on two CPUs it is dominated by waking an idle CPU
# (tens of microseconds in a virtual machine). Left alone, a run lands in
# either case by chance and the ratio swings with it, so the one-connection
# JSON answer is also measured with both pinned to one CPU and with them
# pinned to two different CPUs.
#   bench/http/bench_http.sh [path/to/vintrel]
set -euo pipefail
BIN=$(realpath "${1:-$(dirname "$0")/../../build/vintrel}")
DUR=${DUR:-5}
ROUNDS=${ROUNDS:-3}
command -v wrk >/dev/null || { echo "wrk not installed (scripts/setup.sh installs it)"; exit 1; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
nport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/app/app_gen" "$work/nginx/html"
printf '[app]\nport = %s\nmode = debug\n' "$port" > "$work/app/config.ini"
head -c 1024 /dev/urandom | base64 -w 76 | head -c 1024 > "$work/app/app_gen/small.txt"
cp "$work/app/app_gen/small.txt" "$work/nginx/html/small.txt"
json='{"code":200,"data":{"version":"1.2.1"},"msg":"成功"}'

# Start-up: from spawning the process to the first complete answer, polled
# with a tight connect loop (median of 5 starts).
startup_ms=$(cd "$work/app" && python3 - "$BIN" "$port" <<'PY'
import socket, subprocess, sys, time
binary, port = sys.argv[1], int(sys.argv[2])
runs = []
for _ in range(5):
    t0 = time.perf_counter()
    p = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=1)
            s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            if s.recv(12).startswith(b"HTTP/1.1 200"):
                break
        except OSError:
            time.sleep(0.0005)
    runs.append((time.perf_counter() - t0) * 1000)
    p.kill(); p.wait()
    time.sleep(0.2)
print(f"{sorted(runs)[2]:.1f}")
PY
)
(cd "$work/app" && exec "$BIN" >/dev/null 2>&1) &
pid=$!
for _ in $(seq 5000); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; kill -0 $pid 2>/dev/null || { echo "vintrel did not start"; exit 1; }; sleep 0.001; done
sleep 1
rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
# Resident kB by what backs it: the program, each shared library, anonymous memory.
rss_parts=$(awk '/^[0-9a-f]+-[0-9a-f]+ / { n = $6; if (n == "") n = "[anonymous]"; sub(/.*\//, "", n) }
                 /^Rss:/ { kb[n] += $2 }
                 END { for (n in kb) if (kb[n] >= 64) printf "%d %s\n", kb[n], n }' /proc/$pid/smaps | sort -rn)
libs_kb=$(printf '%s\n' "$rss_parts" | awk '$2 ~ /\.so/ {s += $1} END {print s + 0}')

# 1,000 idle connections, from ten loopback addresses so that no single
# address reaches the per-address cap; the RSS is read while they are open.
idle_rss=$(python3 - "$port" "$pid" <<'PY'
import resource, socket, sys, time
port, pid = int(sys.argv[1]), sys.argv[2]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
conns = []
for i in range(1000):
    s = socket.socket()
    s.bind((f"127.0.0.{2 + i // 100}", 0))
    s.connect(("127.0.0.1", port))
    conns.append(s)
time.sleep(1)
kb = [l.split()[1] for l in open(f"/proc/{pid}/status") if l.startswith("VmRSS")][0]
alive = 0
for s in conns:
    s.setblocking(False)
    try:
        alive += s.recv(1) != b""
    except BlockingIOError:
        alive += 1
print(kb, alive)
PY
)

cat > "$work/nginx/nginx.conf" <<NGX
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp;
  server {
    listen 127.0.0.1:$nport;
    root $work/nginx/html;
    location = /api/settings/version { default_type application/json; return 200 '$json'; }
  }
}
NGX
nginx -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>/dev/null &
npid=$!

cat > "$work/post.lua" <<'LUA'
wrk.method = "POST"
LUA
sleep 0.5
rps() { $WRK_PREFIX wrk -t"$1" -c"$2" -d"${DUR}s" ${4:+-s "$4"} "$3" 2>/dev/null | awk '/Requests\/sec/ {printf "%.0f", $2}'; }
WRK_PREFIX=""
# Every thread of both servers (nginx's workers too) onto the given CPUs.
pin_servers() {
  local p
  for p in $pid $npid $(pgrep -P "$npid"); do taskset -a -p -c "$1" "$p" >/dev/null; done
}
median() { tr ' ' '\n' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# Medians of ROUNDS alternating runs: "vintrel nginx".
compare() {
  local threads=$1 conns=$2 ours=$3 theirs=$4 script=${5:-} a="" b=""
  for _ in $(seq "$ROUNDS"); do
    a="$a $(rps "$threads" "$conns" "$ours" "$script")"
    b="$b $(rps "$threads" "$conns" "$theirs" "$script")"
  done
  echo "$(echo $a | median) $(echo $b | median)"
}
line() { awk -v what="$1" -v a="$2" -v b="$3" 'BEGIN {printf "%-26s vintrel %7d rps   nginx %7d rps   ratio %.2f\n", what, a, b, a / b}'; }

echo "binary size:               $(stat -c %s "$BIN") bytes"
echo "start to first answer:     $startup_ms ms (median of 5)"
echo "idle RSS:                  $rss kB, of which shared libraries $libs_kb kB"
printf '%s\n' "$rss_parts" | awk '{printf "    %6d kB  %s\n", $1, $2}'
echo "RSS, 1,000 idle conns:     ${idle_rss% *} kB (+$(( ${idle_rss% *} - rss )) kB; ${idle_rss#* } still open after 1 s)"
vcode=$(curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$port/api/settings/version")
for conns in 1 50; do
  threads=$([ "$conns" = 1 ] && echo 1 || echo 2)
  read -r a b <<<"$(compare "$threads" "$conns" "http://127.0.0.1:$port/app_gen/small.txt" "http://127.0.0.1:$nport/small.txt")"
  line "static 1 KiB, $conns conn:" "$a" "$b"
  if [ "$vcode" = 200 ]; then
    read -r a b <<<"$(compare "$threads" "$conns" "http://127.0.0.1:$port/api/settings/version" \
      "http://127.0.0.1:$nport/api/settings/version" "$work/post.lua")"
    line "version JSON, $conns conn:" "$a" "$b"
  else
    echo "version JSON, $conns conn:  endpoint not served by this build"
  fi
done
cpus=$(nproc)
if [ "$vcode" = 200 ] && [ "$cpus" -ge 2 ] && command -v taskset >/dev/null; then
  for placement in "one CPU:0:0" "two CPUs:1:0"; do
    IFS=: read -r what server client <<<"$placement"
    pin_servers "$server"
    WRK_PREFIX="taskset -c $client"
    read -r a b <<<"$(compare 1 1 "http://127.0.0.1:$port/api/settings/version" \
      "http://127.0.0.1:$nport/api/settings/version" "$work/post.lua")"
    line "JSON, 1 conn, $what:" "$a" "$b"
  done
  pin_servers "0-$((cpus - 1))"
  WRK_PREFIX=""
fi
echo "RSS after load:            $(awk '/VmRSS/ {print $2}' /proc/$pid/status) kB"
