# shellcheck shell=bash
# Free loopback ports for the private servers of scripts/db and scripts/db-cluster, which source
# this file. Messages name the script that sourced it.

# Nothing answers on 127.0.0.1 port $1.
port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# pick_port [TAKEN]: a free port, below the system's range of local ports for outgoing
# connections: every client of these servers takes its local port from that range, and a server
# cannot bind a port that a client socket holds, though a probe finds nothing listening there.
# TAKEN, a file of ports already handed out (one a line), keeps two picks of one set of servers
# apart before either is bound; the pick is added to it.
pick_port() {
  local taken=${1:-} p low=32768 high=60999
  read -r low high </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || { low=32768; high=60999; }
  local first=10000 last=$(( low - 1 ))
  if (( last - first < 1000 )); then first=$(( high + 1 )); last=65535; fi
  if (( last - first < 1000 )); then first=20000; last=39999; fi
  for _ in $(seq 200); do
    p=$(( first + (RANDOM * 32768 + RANDOM) % (last - first + 1) ))
    [[ -n "$taken" ]] && grep -qx "$p" "$taken" 2>/dev/null && continue
    port_free "$p" || continue
    [[ -n "$taken" ]] && echo "$p" >>"$taken"
    echo "$p"
    return 0
  done
  echo "${0##*/}: no free port found" >&2
  return 1
}

# kept_port FILE [TAKEN]: the port kept in FILE, or a new one (written there) when the file is
# missing or its port is no longer free.
kept_port() {
  local file=$1 taken=${2:-} p
  if [[ -f "$file" ]] && port_free "$(cat "$file")"; then
    cat "$file"
  else
    p=$(pick_port "$taken") || return 1
    echo "$p" >"$file"
    echo "$p"
  fi
}
