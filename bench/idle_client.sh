#!/usr/bin/env bash
# How often does a signed-in client left alone wake its main thread? Starts the client's peers
# on loopback (quor-e2e-peers: sshd, service stand-in, analytics collector) and the client, as
# `make run` does, lets the launch settle (the panel opens at a signed-in start; the tray of a
# desktop without a tray host never places the icon), then counts the context switches of the
# client's main thread and of all its threads over IDLE_BENCH_SECONDS (30), beside those of an
# idle `sleep` measured in the same window. Needs root (sshd chroots); skipped otherwise.
#   bench/idle_client.sh [build-dir]     IDLE_BENCH_SECONDS, IDLE_BENCH_SETTLE (45) override.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin"
seconds=${IDLE_BENCH_SECONDS:-30}
settle=${IDLE_BENCH_SETTLE:-45}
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
"$bin/quor-duzidudi" >"$work/client.out" 2>&1 &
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
