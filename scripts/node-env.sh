# Sourced by the scripts (from the repository's root): chooses the Node.js that the page is
# built and tested with. The page's tools need Node.js 20.19 or a later 20.x, 22.13 or a later
# 22.x, or 24 or later (vite: ^20.19.0 || >=22.12.0; jsdom: ^20.19.0 || ^22.13.0 || >=24.0.0, as
# "engines" in web/package-lock.json records). A suitable node on the PATH is used as it is;
# otherwise the one that install-deps.sh put into .tools/node, if it is there, goes first on the
# PATH, for this script and everything it runs (npm, npx, CMake, the tests).

qm_node_needed="Node.js 20.19 or a later 20.x, 22.13 or a later 22.x, or 24 or later"
qm_node_dir=$PWD/.tools/node

# Whether a `node --version` text names a version the page's tools accept.
qm_node_suitable() {
  [[ ${1:-} =~ ^v([0-9]+)\.([0-9]+)\. ]] || return 1
  local major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]}
  ((major == 20 && minor >= 19)) || ((major == 22 && minor >= 13)) || ((major >= 24))
}

# Node.js trusts only the certificates built into it; the system's own (those Debian's own
# programs trust, a proxy's included) are added, as they are for any other program here.
qm_trust_system_certificates() {
  if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -r /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
  fi
}

# Succeeds when a suitable node is (now) the PATH's first.
qm_use_node() {
  qm_node_suitable "$(node --version 2>/dev/null)" && return 0
  [ -x "$qm_node_dir/node_modules/.bin/node" ] || return 1
  qm_node_suitable "$("$qm_node_dir/node_modules/.bin/node" --version 2>/dev/null)" || return 1
  export PATH="$qm_node_dir/node_modules/.bin:$PATH"
  qm_trust_system_certificates
}
