#!/usr/bin/env bash
# Tries the README's two commands as a new user would, each on a Debian 12 that has nothing
# else installed: a minimal bookworm file system (debootstrap --variant=minbase), with proc,
# sys, dev, dev/pts and dev/shm mounted and a clone of this repository's HEAD commit in
# /root/quillmarsh, where it runs as root, with CI=true and no standard input:
#   run:  bash scripts/run.sh, on a display (an Xvfb started here: the user's display), until
#         the window is shown; a screenshot of it goes to artifacts/fresh-debian/run.png;
#   test: bash scripts/test.sh, which must pass.
# Each command gets its own fresh copy of the file system; the time each took is printed, and
# each command's output is kept in artifacts/fresh-debian/. Run on demand, as root, on a Debian
# machine with network access to Debian's packages and the npm registry; not part of CI.
#
#   bash scripts/fresh-debian-check.sh [--host-certificates] [--folder DIR] [run] [test]
#
# Without command names, both run, run first. DIR (default: chroot-bookworm beside the
# repository) is wiped and made anew: DIR/base is the new system, DIR/run and DIR/test the
# copies the commands ran in, left there, unmounted, for a look afterwards.
# --host-certificates copies this machine's certificate authorities (/etc/ssl/certs and
# /usr/local/share/ca-certificates) into the new system, for a machine whose connections go
# through an intercepting proxy: that proxy's authority belongs to the machine, not to Debian.
# The machine's apt settings (its mirror in the Debian sources, its Acquire:: options) are used
# as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

folder=$(dirname "$repo")/chroot-bookworm
host_certificates=false
commands=()
while [ $# -gt 0 ]; do
  case $1 in
    --host-certificates) host_certificates=true ;;
    --folder) folder=$2; shift ;;
    run | test) commands+=("$1") ;;
    *) echo "usage: $0 [--host-certificates] [--folder DIR] [run] [test]" >&2; exit 2 ;;
  esac
  shift
done
[ ${#commands[@]} -gt 0 ] || commands=(run test)
folder=$(realpath -m "$folder")
base=$folder/base
logs=$repo/artifacts/fresh-debian
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian-check: run it as root (debootstrap, chroot, mount)" >&2; exit 1; }
for tool in debootstrap Xvfb xdotool import; do
  command -v "$tool" >/dev/null || {
    echo "fresh-debian-check: needs $tool (apt-get install debootstrap xvfb xdotool imagemagick)" >&2
    exit 1
  }
done
mkdir -p "$logs"

mounted_under() { awk -v dir="$1" '$2 == dir || index($2, dir "/") == 1 { print $2 }' /proc/mounts; }

# The processes whose root is the new system (what the commands left running), ended one by one.
end_processes_in() {
  local pid root
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    root=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
    if [ "$root" = "$1" ] || [[ $root == "$1"/* ]]; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
}

unmount_all() {
  local dir=$1 point
  end_processes_in "$dir"
  for point in $(mounted_under "$dir" | sort -r); do
    umount "$point" 2>/dev/null || umount -l "$point"
  done
}

# A folder is only ever removed with nothing mounted in it (a bound /dev would go with it).
wipe() {
  unmount_all "$1"
  if [ -n "$(mounted_under "$1")" ]; then
    echo "fresh-debian-check: $1 still has mounts; not removing it" >&2
    exit 1
  fi
  rm -rf --one-file-system "$1"
}

mirror=$(grep -rhoE '^(URIs:|deb) +[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d 2>/dev/null |
  awk '{ print $2; exit }' || true)
mirror=${mirror:-http://deb.debian.org/debian}

started=$SECONDS
echo "== a minimal Debian 12 (debootstrap --variant=minbase bookworm, from $mirror)"
wipe "$folder"
mkdir -p "$folder"
debootstrap --variant=minbase bookworm "$base" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
  { tail -n 20 "$logs/debootstrap.log"; exit 1; }
for sources in /etc/apt/sources.list.d/debian.sources; do
  # The machine's own Debian sources (updates and security too), when they are bookworm's.
  if [ -f "$sources" ] && grep -q bookworm "$sources"; then
    cp "$sources" "$base/etc/apt/sources.list.d/" && rm -f "$base/etc/apt/sources.list"
  fi
done
for conf in /etc/apt/apt.conf.d/*; do
  grep -q 'Acquire::' "$conf" 2>/dev/null && cp "$conf" "$base/etc/apt/apt.conf.d/"
done
cp /etc/resolv.conf "$base/etc/resolv.conf"
if $host_certificates; then
  echo "   with this machine's certificate authorities (--host-certificates)"
  mkdir -p "$base/usr/local/share/ca-certificates" "$base/etc/ssl"
  cp -a /usr/local/share/ca-certificates/. "$base/usr/local/share/ca-certificates/"
  cp -aL /etc/ssl/certs "$base/etc/ssl/"
fi
commit=$(git rev-parse HEAD)
git clone --quiet --no-local "$repo" "$base/root/quillmarsh"
git -C "$base/root/quillmarsh" checkout --quiet --detach "$commit"
echo "   $((SECONDS - started)) s; the clone is at $(git log -1 --format='%h %s' "$commit")"

# A fresh copy of the new system for one command, with its kernel file systems mounted.
prepare() {
  system=$folder/$1
  cp -a "$base" "$system"
  mount -t proc proc "$system/proc"
  mount -t sysfs sys "$system/sys"
  mount --bind /dev "$system/dev"
  mount --bind /dev/pts "$system/dev/pts"
  mount -t tmpfs -o mode=1777 shm "$system/dev/shm"
}

# Runs a command line in the new system as its root would in a fresh login shell.
in_system() {
  chroot "$system" /usr/bin/env -i HOME=/root TERM=dumb CI=true "$@" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/quillmarsh && $command_line" </dev/null
}

trap '[ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null; unmount_all "$folder"' EXIT
trap 'exit 130' INT TERM
failed=0
report=()
for name in "${commands[@]}"; do
  prepare "$name"
  started=$SECONDS
  log=$logs/$name.log
  if [ "$name" = test ]; then
    echo "== bash scripts/test.sh (output in $log)"
    command_line="bash scripts/test.sh"
    if in_system >"$log" 2>&1; then result=passed; else result=FAILED; failed=1; fi
  else
    echo "== bash scripts/run.sh, on a display of its own (output in $log)"
    rm -f "$logs/display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$logs/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$logs/display" ] && break; sleep 0.1; done
    number=$(cat "$logs/display")
    command_line="exec bash scripts/run.sh"
    in_system DISPLAY=":$number" >"$log" 2>&1 &
    app_pid=$!
    # The window shows after the whole set-up and build: bounded, as a failed one ends first.
    result=FAILED
    while kill -0 "$app_pid" 2>/dev/null && ((SECONDS - started < 3600)); do
      if DISPLAY=":$number" xdotool search --onlyvisible --name '^QuillMarsh$' >/dev/null 2>&1; then
        result="showed its window"
        took=$((SECONDS - started))
        # The page paints a moment after the window maps: the picture is taken once the screen
        # shows more than the window's plain background (a few colours), or after two minutes.
        for _ in $(seq 60); do
          colours=$(DISPLAY=":$number" import -window root -format '%k' info:- 2>/dev/null || echo 0)
          ((colours > 16)) && break
          sleep 2
        done
        DISPLAY=":$number" import -window root "$logs/run.png" || true
        break
      fi
      sleep 2
    done
    [ "$result" != FAILED ] || failed=1
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
  [ "$name" = run ] && [ "$result" != FAILED ] || took=$((SECONDS - started))
  line=$(printf '%-4s %s in %d min %02d s' "$name" "$result" $((took / 60)) $((took % 60)))
  echo "   $line"
  report+=("$line")
  unmount_all "$system"
done
unmount_all "$folder"
echo "== fresh Debian 12 at $commit:"
printf '   %s\n' "${report[@]}"
exit "$failed"
