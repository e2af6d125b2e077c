#!/usr/bin/env bash
# Start-up time and idle memory of the murvane executable, inside the private desktop session.
# Usage: scripts/desktop-session bench/startup.sh path/to/murvane [runs]
# Start-up: from exec until the start line reaches the log file. Idle RSS: VmRSS 3 s later.
set -euo pipefail
exe=$1
runs=${2:-5}
for run in $(seq "$runs"); do
  home=$(mktemp -d)
  export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state
  log=$XDG_STATE_HOME/Murvane/Murvane.log
  start=$(date +%s%N)
  "$exe" >/dev/null 2>&1 &
  pid=$!
  until grep -qs " started " "$log"; do sleep 0.005; done
  ready=$(date +%s%N)
  sleep 3
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  echo "run $run: start-up $(( (ready - start) / 1000000 )) ms, idle RSS $(( rss / 1024 )) MiB ($rss kB)"
done
