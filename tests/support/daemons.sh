# Process helpers for the scripts that start servers of their own. Each
# process has a pid file <dir>/<name>.pid; the sourcing script sets $dir.

# Whether a pid runs; a zombie has ended (its new parent may reap it late).
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [[ -n $state && $state != Z ]]
}
alive() { [[ -f $dir/$1.pid ]] && running "$(cat "$dir/$1.pid")"; }

# Stops one process: SIGTERM, up to 5 s to end, then SIGKILL.
stop_one() {
  local pidfile=$dir/$1.pid pid
  [[ -f $pidfile ]] || return 0
  pid=$(cat "$pidfile")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 100); do running "$pid" || break; sleep 0.05; done
  running "$pid" && kill -9 "$pid" 2>/dev/null
  rm -f "$pidfile"
}

# wait_ready <name> <command...>: waits up to 20 s for the command to
# succeed while process <name> lives.
wait_ready() {
  local name=$1; shift
  for _ in $(seq 400); do
    "$@" >/dev/null 2>&1 && return 0
    alive "$name" || return 1
    sleep 0.05
  done
  return 1
}
