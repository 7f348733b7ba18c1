#!/usr/bin/env bash
# Installs everything QuillMarsh needs to build, run and test on Debian 12, idempotently:
# the Debian packages (as root, or through sudo for a normal user) and the page's Node packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libsqlite3-dev sqlite3 libicu-dev nlohmann-json3-dev libsimdjson-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libbrotli-dev brotli gperf clang clang-format-14 libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  xvfb xauth xdotool imagemagick librsvg2-bin dbus-x11 at-spi2-core
  python3 python3-gi gir1.2-gtk-3.0 gir1.2-gdkpixbuf-2.0
  desktop-file-utils appstream x11-utils
  nodejs chromium stress-ng
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page is built and tested with Node.js. Debian 12's own nodejs is version 18, too old for
# them: the bundler (vite) needs ^20.19.0 || >=22.12.0 and the page's test DOM (jsdom)
# ^20.19.0 || ^22.13.0 || >=24.0.0, as "engines" in web/package-lock.json records. Stop here,
# before anything is built, rather than halfway through the build.
node_needed="Node.js 20.19 or a later 20.x, 22.13 or a later 22.x, or 24 or later"
node_version=$(node --version 2>/dev/null || true)
if [[ ! $node_version =~ ^v([0-9]+)\.([0-9]+)\. ]]; then
  echo "QuillMarsh's page needs $node_needed, and no node command was found." >&2
  exit 1
fi
node_major=${BASH_REMATCH[1]} node_minor=${BASH_REMATCH[2]}
if ! (( (node_major == 20 && node_minor >= 19) || (node_major == 22 && node_minor >= 13) || node_major >= 24 )); then
  echo "QuillMarsh's page needs $node_needed; this machine has Node.js $node_version." >&2
  echo "Install a newer Node.js (Debian 12's own nodejs package is 18) and run this script again." >&2
  exit 1
fi

# Debian's own nodejs package comes without npm, which is a package of its own there.
if ! command -v npm >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm
fi

# The page's packages, exactly as the lock file records them.
if [ -f web/package-lock.json ]; then
  if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
