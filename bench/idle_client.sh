#!/usr/bin/env bash
# How often does a signed-in client left alone wake its main thread? Starts the client's peers
# on loopback (quor-e2e-peers: sshd, service stand-in, analytics collector) and the client, as
# `make run` does, lets the launch settle (the panel opens at a signed-in start; the tray of a
# desktop without a tray host never places the icon), then counts the context switches of the
# client's main thread and of all its threads over IDLE_BENCH_SECONDS (30), beside those of an
# idle `sleep` measured in the same window. Then it prints one document (the test fixture job,
# as the print system leaves it in the spool folder), waits for the client to send it, and
# measures what the idle client writes to its log over the next IDLE_BENCH_LOG_SECONDS (60):
# nothing changed, so the goal is nothing. Needs root (sshd chroots); skipped otherwise.
#   bench/idle_client.sh [build-dir]     IDLE_BENCH_SECONDS, IDLE_BENCH_SETTLE (45) and
#                                        IDLE_BENCH_LOG_SECONDS override.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin"
seconds=${IDLE_BENCH_SECONDS:-30}
settle=${IDLE_BENCH_SETTLE:-45}
log_seconds=${IDLE_BENCH_LOG_SECONDS:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "idle_client: skipped (the peers' sshd must chroot, which needs root)"
  exit 0
fi
for program in quor-e2e-peers quor-duzidudi; do
  if [ ! -x "$bin/$program" ]; then
    echo "idle_client: $bin/$program is not built" >&2
    exit 1
  fi
done

work=$(mktemp -d /tmp/quor-idle.XXXXXX)
chmod 755 "$work"
client_pid=
sleep_pid=
cleanup() {
  [ -n "$client_pid" ] && { kill "$client_pid" 2>/dev/null || true; wait "$client_pid" 2>/dev/null || true; }
  [ -n "$sleep_pid" ] && { kill "$sleep_pid" 2>/dev/null || true; wait "$sleep_pid" 2>/dev/null || true; }
  if [ -n "${peers_in:-}" ]; then eval "exec ${peers_in}>&-"; wait "${peers_pid:-}" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" QUOR_ROOT="$work/root"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME QUOR_NOTIFICATION_BUS
mkdir -p "$HOME" "$QUOR_ROOT"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
export QTWEBENGINE_DISABLE_SANDBOX=1

coproc PEERS { "$bin/quor-e2e-peers" 2>"$work/peers.log"; }
peers_pid=$PEERS_PID
peers_in=${PEERS[1]}
ready=
if ! IFS= read -r -t 120 ready <&"${PEERS[0]}" || [[ "$ready" != READY* ]]; then
  echo "idle_client: the peers did not start: $ready" >&2
  exit 1
fi
# The client runs from a copy of the build's program and resources, its configuration changed
# in one respect: a school that keeps its students' spool files after the upload
# ("alwaysDeleteFiles" false), so the idle client has the kept file of its last job to poll.
mkdir -p "$work/prefix/bin" "$work/prefix/share"
cp "$bin/quor-duzidudi" "$work/prefix/bin/"
cp -r "$build/share/quor-duzidudi" "$work/prefix/share/"
sed -i 's/^alwaysDeleteFiles=.*/alwaysDeleteFiles=false/' \
  "$work/prefix/share/quor-duzidudi/config.properties"
"$work/prefix/bin/quor-duzidudi" >"$work/client.out" 2>&1 &
client_pid=$!
log="$HOME/.local/share/QUOR/Quor.log"
for _ in $(seq 1 300); do
  if [ -f "$log" ] && grep -q "clearLogFiles: ends" "$log"; then break; fi
  sleep 0.1
done
sleep "$settle"
sleep $((seconds + 60)) &
sleep_pid=$!

# Voluntary context switches of one thread, or of every thread of a process: each is a wait the
# thread wakes from (a busy machine's preemptions are not counted).
switches() { cat "$@" 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'; }
load_before=$(cut -d' ' -f1 /proc/loadavg)
main_before=$(switches "/proc/$client_pid/task/$client_pid/status")
all_before=$(switches /proc/$client_pid/task/*/status)
sleep_before=$(switches "/proc/$sleep_pid/status")
sleep "$seconds"
main_after=$(switches "/proc/$client_pid/task/$client_pid/status")
all_after=$(switches /proc/$client_pid/task/*/status)
sleep_after=$(switches "/proc/$sleep_pid/status")
load_after=$(cut -d' ' -f1 /proc/loadavg)
threads=$(ls /proc/$client_pid/task | wc -l)
cpu=$(ps -o %cpu= -p "$client_pid" | tr -d ' ')
echo "idle signed-in client over ${seconds} s, after ${settle} s to settle (load $load_before-$load_after)"
awk -v m=$((main_after - main_before)) -v a=$((all_after - all_before)) \
    -v s=$((sleep_after - sleep_before)) -v t="$seconds" -v n="$threads" 'BEGIN {
  printf "  main thread: %.2f wake-ups a second (goal < 1: %s)\n", m / t, (m / t < 1) ? "met" : "NOT met"
  printf "  all %d threads: %.2f wake-ups a second; an idle sleep beside it: %.2f\n", n, a / t, s / t
}'
echo "  CPU over the client's life: ${cpu}%"

# One document printed, sent, and then the client left alone: what its log gains meanwhile.
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "${ready#READY }" "$1"; }
spool=$(field spoolFolder)
cp "$top/tests/fixtures/jobs/postscript-queue.prn" "$work/spool-copy.ps"
cp "$work/spool-copy.ps" "$spool/job7.ps"
echo "wait 120 $work/spool-copy.ps" >&"${PEERS[1]}"
job=
IFS= read -r -t 150 job <&"${PEERS[0]}" || true
state=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1][4:]).get("state"))' "$job" 2>/dev/null || echo none)
# The job's own lines end with its completion; the next poll starts the idle time.
sleep 4
before=$(stat -c %s "$log")
lines_before=$(wc -l <"$log")
sleep "$log_seconds"
after=$(stat -c %s "$log")
lines_after=$(wc -l <"$log")
bytes=$((after - before))
lines=$((lines_after - lines_before))
echo "idle client's log over ${log_seconds} s after one job (state ${state}), polls every 3 s:"
echo "  ${bytes} bytes, ${lines} lines (goal: nothing when nothing changed: $([ "$bytes" -eq 0 ] && echo met || echo "NOT met"))"
if [ "$lines" -gt 0 ]; then
  echo "  the lines, by how often they came (time and thread left out):"
  tail -n "$lines" "$log" | sed -E 's/^[0-9-]+ [0-9:.]+ [^ ]+ //' | sed -E 's/[0-9]+(\.[0-9]+)?/N/g' |
    sort | uniq -c | sort -rn | head -15 | sed 's/^/    /'
fi
