# How scripts/build-windows.sh and scripts/build-web.sh build their dependencies: Debian's
# source packages, fetched through an apt configuration of our own, each built once into a
# prefix that every checkout on the machine shares. Sourced by them once they have set
#   say             a function that prints one line of progress
#   sources         the source packages, name=version
#   stamp           the recipe's hash (this file among what it hashes)
#   deps            the prefix
#   build_packages  a function that builds the packages, each through step
# and then call use_deps_prefix.

# Each package once, in a subshell of its own under set -e (a command that fails anywhere in
# a build function stops it; a cd stays there), its output in a log: an interrupted build
# starts again at the package it was building.
step() {
  local name="$1" status
  shift
  [ -e "$work/done-$name" ] && return 0
  say "building $name"
  # Not as the condition of an if or ||: there bash ignores set -e in the subshell too.
  set +e
  (
    set -e
    "$@"
  ) > "$work/$name.log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 30 "$work/$name.log" >&2
    say "building $name failed (its log: $work/$name.log)"
    exit 1
  fi
  touch "$work/done-$name"
}

# The source packages into $work/src, unpacked. Source lines only, in files of our own:
# nothing of the system's apt state is read or written (its status file, its lists, its
# sources).
fetch_sources() {
  local list="$work/apt/sources.list"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main" > "$list"
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main" >> "$list"
  : > "$work/apt/status"
  local apt=(apt-get -q -o "Dir::Etc::SourceList=$list"
    -o "Dir::Etc::SourceParts=$work/apt/none" -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache=$work/apt/cache" -o "Dir::State::status=$work/apt/status"
    -o "APT::Sandbox::User=$(id -un)")
  say "fetching the source packages ${sources[*]}"
  "${apt[@]}" update >/dev/null
  (cd "$work/src" && "${apt[@]}" source --download-only "${sources[@]}" >/dev/null)
  # apt checked every file against the archive's signed index; the uploaders' own
  # signatures need a keyring Debian installs only on request, so gpgv's notes are hidden.
  (cd "$work/src" && for dsc in *.dsc; do
    dpkg-source -q -x "$dsc" >/dev/null 2>&1 || { say "cannot unpack $dsc"; exit 1; }
  done)
  touch "$work/done-sources"
}

# The prefix's work folder, $deps.work, is kept until the prefix is whole (a stamp of its
# own says which recipe it is for); the prefix's stamp is written last.
build_deps() {
  work="$deps.work"
  if [ "$(cat "$work/stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$work" "$deps"
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src" "$deps"
    echo "$stamp" > "$work/stamp"
  fi
  rm -f "$deps/stamp"
  if [ ! -e "$work/done-sources" ]; then
    fetch_sources
  fi
  build_packages
  rm -rf "$work"
  echo "$stamp" > "$deps/stamp"
}

# A prefix whose stamp matches is used as it is. One build of a prefix at a time: another
# checkout building the same one is waited for.
use_deps_prefix() {
  mkdir -p "$(dirname "$deps")"
  exec 8> "$deps.lock"
  flock 8
  if [ "$(cat "$deps/stamp" 2>/dev/null)" = "$stamp" ]; then
    say "dependencies in $deps (stamp $stamp)"
  else
    local start=$SECONDS
    build_deps
    say "dependencies built into $deps in $((SECONDS - start)) s"
  fi
  flock -u 8
}
