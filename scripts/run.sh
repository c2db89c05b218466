#!/usr/bin/env bash
# Installs the dependencies, builds the player and the game's data folder, starts the local game,
# match and web-API servers and runs the game against them; the servers stop once no game plays
# against them any more (at once on Ctrl-C or a termination signal). Servers that already run
# (another run.sh started them) are joined, not started again: `--player N` adds player N's game
# to them. It shares build/ and its options with scripts/test.sh, so neither rebuilds what the
# other built. `scripts/run.sh --help` lists the options.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
usage: scripts/run.sh [options] [velto options]
  --servers local|none|URL  local (default): start the local servers and play against them;
                            none: the data folder as shipped (its own configuration address);
                            URL: a data folder whose server configuration address is URL
  --players N               1 (default) or 2 players on this machine against the same servers
  --player N                the game of player N (1 to 4) alone, e.g. one closed beside a running
                            partner started again: joins the servers when they already run
  --headless                no window (the default when neither DISPLAY nor WAYLAND_DISPLAY is set)
  --demo DIR                headless: the scripted demo road (title, guest, home, a practice battle,
                            home again); its frames and contact-sheet.png go into DIR
  --new-player              start from empty preferences and documents (a new guest)
  --own-folders             keep preferences and documents in your own XDG_CONFIG_HOME and
                            XDG_DATA_HOME instead of build/LocalServers/player-N/
  --build DIR               the build folder (default: build)
  --no-build                run what the build folder holds: no install, no build
  --help, -h                print this help
Any other option goes to the player (velto --help lists them), e.g. --frames 600 --size 1280x720.
EOF
}

servers=local
players=1
only_player=""
headless=""
demo=""
new_player=""
own_folders=""
build=build
no_build=""
velto_args=()
data_named=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --servers) [[ $# -ge 2 ]] || { echo "run.sh: --servers needs local, none or a URL" >&2; exit 2; }; servers=$2; shift ;;
    --players) [[ ${2:-} =~ ^[12]$ ]] || { echo "run.sh: --players needs 1 or 2" >&2; exit 2; }; players=$2; shift ;;
    --player) [[ ${2:-} =~ ^[1-4]$ ]] || { echo "run.sh: --player needs 1 to 4" >&2; exit 2; }; only_player=$2; shift ;;
    --headless) headless=1 ;;
    --demo) [[ -n ${2:-} ]] || { echo "run.sh: --demo needs a folder" >&2; exit 2; }; demo=$2; shift ;;
    --new-player) new_player=1 ;;
    --own-folders) own_folders=1 ;;
    --build) [[ -n ${2:-} ]] || { echo "run.sh: --build needs a folder" >&2; exit 2; }; build=$2; shift ;;
    --no-build) no_build=1 ;;
    --help|-h) usage; exit 0 ;;
    --data) data_named=1; velto_args+=("$1"); ;;
    *) velto_args+=("$1") ;;
  esac
  shift
done
if [[ -z $headless && -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then headless=1; fi
if [[ -n $demo ]]; then
  headless=1
  if [[ $servers != local || $players != 1 || -n $only_player ]]; then
    echo "run.sh: --demo plays against the local servers, one player" >&2
    exit 2
  fi
fi
if [[ -n $only_player && $players != 1 ]]; then echo "run.sh: --player N runs one game: no --players with it" >&2; exit 2; fi

if [[ -z $no_build ]]; then
  bash scripts/install-deps.sh
  bash scripts/build.sh "$build" -DVELTO_BUILD_TESTS=ON -DVELTO_BUILD_BENCH=ON velto velto_game_data velto_make_game_data
fi
python=/usr/bin/python3  # Debian's, which python3-websockets installs into
velto=$build/Classes/velto
local_dir=$build/LocalServers
mkdir -p "$local_dir"
# Absolute, since the player takes XDG folders only as absolute paths (as the XDG rules say).
local_dir=$(cd "$local_dir" && pwd)

pids=()  # the players', then the servers' (stopped in that order)
server_pid=""  # none when the servers were joined (another run.sh started them and stops them)
cleanup() {
  local pid
  for pid in "${pids[@]}" $server_pid; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}" $server_pid; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- the servers and the data folder --------------------------------------------------------------
data=$build/Game/Data
profile=()
if [[ $servers == local ]]; then
  certs=$local_dir/certificates
  if [[ ! -f $certs/server.pem || ! -f $certs/server.key || ! -f $certs/ca.pem ]]; then
    "$python" tools/LocalServers/certificates.py "$certs"
  fi
  # The demo's servers, state and data folder are its own: a plain run's data folder keeps the
  # address of the plain run's servers.
  state=$local_dir/state
  game_folder=$local_dir/game
  if [[ -n $demo ]]; then
    state=$local_dir/demo-state
    game_folder=$local_dir/demo-game
  fi
  mkdir -p -m 0700 "$state"
  (umask 077 && : >>"$state/lock")
  if ! flock -n "$state/lock" true; then
    # The servers of this state folder already run (their process holds the lock): this run's
    # games play against them, and the run.sh that started them stops them.
    deadline=$((SECONDS + 30))
    until [[ -f $state/servers.json ]]; do
      if ((SECONDS > deadline)); then echo "run.sh: the local servers of $state run but never said where" >&2; exit 1; fi
      sleep 0.1
    done
    read -r configuration remote < <("$python" -c 'import json, sys; s = json.load(open(sys.argv[1])); print(s["configuration"], s["remote"])' \
      "$state/servers.json")
    echo "run.sh: joins the local servers that already run (configuration $configuration; the run.sh that started them" \
      "stops them)"
  else
    log=$state/servers.out
    web_port=$(cat "$state/web-port" 2>/dev/null || echo 0)
    rm -f "$log"  # the line waited for below is this start's, never one of an earlier start
    (umask 077 && : >"$log")  # the player's alone, as the servers' own log and state
    # Their standard output up to the ready line goes to servers.out (their requests, which follow,
    # are in servers.log, which they rotate); their standard error, where a verification code asked
    # for is shown ("verification code for <contact>: <digits>"), to this terminal.
    "$python" tools/LocalServers/local_servers.py --state "$state" --cert "$certs/server.pem" --key "$certs/server.key" \
      --web-port "$web_port" > >(while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        [[ $line == "ready "* ]] && break
      done; cat >/dev/null) &
    server_pid=$!
    # The servers print "ready <configuration> <remote>" once they listen.
    until grep -q '^ready ' "$log" 2>/dev/null; do
      if ! kill -0 "$server_pid" 2>/dev/null; then
        cat "$log" >&2
        echo "run.sh: the local servers did not start (their errors are above)" >&2
        exit 1
      fi
      sleep 0.1
    done
    read -r _ configuration remote < <(grep -m1 '^ready ' "$log")
    port=${configuration#https://127.0.0.1:}
    echo "${port%%/*}" >"$state/web-port"
    echo "run.sh: local servers up (configuration $configuration; their log: $state/servers.log, their accounts:" \
      "$state/accounts.sqlite)"
  fi
  data=$("$python" tools/LocalServers/game_data.py --maker "$build/tools/GameData/velto_make_game_data" --data "$data" \
    --sheet Game/Content --out "$game_folder" --configuration "$configuration" --remote "$remote" --ca "$certs/ca.pem")
  profile=(--device-profile "$game_folder/profile.json")
elif [[ $servers != none ]]; then
  data=$("$python" tools/LocalServers/game_data.py --maker "$build/tools/GameData/velto_make_game_data" --data "$data" \
    --sheet Game/Content --out "$local_dir/game-other" --configuration "$servers")
fi

# --- the players ----------------------------------------------------------------------------------
# Player N keeps its preferences and documents under build/LocalServers/player-N/ (a player of its
# own: its own device identifier, so its own guest account) unless --own-folders is given.
session_runtime=${XDG_RUNTIME_DIR:-}
player_folders() {
  local folder=$1
  [[ -n $new_player ]] && rm -rf "$folder"
  mkdir -p "$folder/config" "$folder/documents"
  export XDG_CONFIG_HOME=$folder/config XDG_DATA_HOME=$folder/documents
  # Without a session's runtime folder the sound-server client makes a new randomly named one
  # under /tmp whenever the configuration folder is new (every demo): the player's own instead.
  if [[ -z $session_runtime ]]; then
    mkdir -p "$folder/runtime"
    chmod 0700 "$folder/runtime"
    export XDG_RUNTIME_DIR=$folder/runtime
  fi
}
data_args=()
[[ -z $data_named ]] && data_args=(--data "$data")

if [[ -n $demo ]]; then
  mkdir -p "$demo"
  rm -f "$demo"/frame_*.png "$demo/contact-sheet.png"
  new_player=1
  player_folders "$local_dir/demo-player"
  # The road's script, and the player options it was timed for (frames, captures, frame time).
  read -r -a road < <("$python" tools/LocalServers/demo_road.py script "$local_dir/demo-road.txt")
  "$velto" --headless "${data_args[@]}" "${profile[@]}" --input "$local_dir/demo-road.txt" --capture "$demo" \
    "${road[@]}" "${velto_args[@]}" >"$demo/velto.log" 2>&1 &
  pids+=($!)
  echo "run.sh: the demo road runs headless (${road[*]}; the player's log: $demo/velto.log)"
  status=0
  wait "${pids[0]}" || status=$?
  pids=()
  "$python" tools/LocalServers/demo_road.py sheet "$demo" "$demo/contact-sheet.png"
  grep -E '^velto: [0-9]+ frames in ' "$demo/velto.log" || true
  exit "$status"
fi

mode=()
if [[ -n $headless ]]; then
  mode=(--headless)
  echo "run.sh: headless (no window; Ctrl-C ends the run): see --demo for a road you can look at afterwards"
fi
numbers=$(seq 1 "$players")
[[ -n $only_player ]] && numbers=$only_player
for n in $numbers; do
  if [[ -n $own_folders ]]; then
    "$velto" "${mode[@]}" "${data_args[@]}" "${profile[@]}" "${velto_args[@]}" &
  else
    player_folders "$local_dir/player-$n"
    # One game a player: its folder's lock, held by the game itself for as long as it runs.
    (
      exec 9>>"$local_dir/player-$n/lock"
      flock -n 9 || { echo "run.sh: player $n's game already runs (its folders: $local_dir/player-$n)" >&2; exit 3; }
      exec "$velto" "${mode[@]}" "${data_args[@]}" "${profile[@]}" "${velto_args[@]}"
    ) &
  fi
  pids+=($!)
done
# The run ends with its players: the first status that is not 0, else 0.
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || { code=$?; [[ $status -eq 0 ]] && status=$code; }
done
pids=()

# The ids of the running games whose data folder is the servers' (started by any run.sh, or by
# hand with --data and that folder), found by their command lines.
games_of_servers() {
  local folder proc args i named found=()
  folder=$(readlink -m "$data")
  for proc in /proc/[0-9]*; do
    mapfile -d '' -t args 2>/dev/null <"$proc/cmdline" || continue
    [[ ${#args[@]} -gt 0 && ${args[0]##*/} == velto ]] || continue
    for ((i = 1; i + 1 < ${#args[@]}; i++)); do
      [[ ${args[i]} == --data ]] || continue
      named=${args[i + 1]}
      [[ $named == /* ]] || named=$(readlink -f "$proc/cwd" 2>/dev/null)/$named
      [[ $(readlink -m "$named") == "$folder" ]] && found+=("${proc#/proc/}")
    done
  done
  echo "${found[*]}"
}
# The servers this run started stop once no game of theirs runs, whoever started it.
if [[ -n $server_pid ]]; then
  told=""
  while others=$(games_of_servers) && [[ -n $others ]]; do
    if [[ -z $told ]]; then
      echo "run.sh: the local servers keep running while a game plays against them (process $others); Ctrl-C stops them"
      told=1
    fi
    sleep 1
  done
fi
exit "$status"
