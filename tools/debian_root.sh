#!/usr/bin/env bash
# Fresh Debian roots for CI and the package's clean-root check, and a way
# into them. Needs root and debootstrap (tools/setup.sh installs it).
#   tools/debian_root.sh base RELEASE
#       prints the path of a bare minbase root of RELEASE (bookworm, trixie),
#       made from the Debian archive this machine's apt sources name
#   tools/debian_root.sh setup RELEASE
#       prints the path of RELEASE with what this clone's tools/setup.sh
#       installs, and nothing else
#   tools/debian_root.sh test RELEASE
#       copies the clone into a throwaway layer over that root and runs its
#       tools/test.sh there
#   tools/debian_root.sh enter ROOT CMD...
#       runs CMD in a throwaway layer over ROOT; with SHARE=DIR, the folder
#       DIR is seen at the same path inside
# Each root is entered in a mount namespace of its own, with / a mount point,
# its own /proc, /sys and /dev. Roots are kept under PULSORO_ROOT_CACHE
# (/var/cache/pulsoro-ci), the set-up's root keyed by a hash of
# tools/setup.sh; the layers are removed after each run, so a kept root never
# changes.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cache=${PULSORO_ROOT_CACHE:-/var/cache/pulsoro-ci}

die() { echo "debian_root: $*" >&2; exit 1; }
((EUID == 0)) || die "needs root"

# The Debian archive of this machine's apt sources: a stanza for this
# release signed with Debian's own keyring (not a snapshot, not a third
# party's repository), else a "deb" line of sources.list.
debian_mirror() {
  [[ -n ${DEBIAN_MIRROR:-} ]] && { echo "$DEBIAN_MIRROR"; return; }
  local codename url
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  url=$(awk -v rel="$codename" '
    function flush() { if (uri != "" && suites ~ ("(^| )" rel "( |$)") && (key == "" || key ~ /debian-archive-keyring/) && found == "") found = uri
                       uri = suites = key = "" }
    /^[ \t]*$/ { flush(); next }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { $1 = ""; suites = $0 }
    /^Signed-By:/ { key = $2 }
    END { flush(); print found }' /etc/apt/sources.list.d/*.sources 2>/dev/null)
  [[ -n $url ]] || url=$(awk -v rel="$codename" '$1 == "deb" && $0 ~ (" " rel " ") { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null)
  [[ -n $url ]] || die "no Debian archive in this machine's apt sources; set DEBIAN_MIRROR"
  echo "${url%/}"
}

# One run makes a root at a time; a root in use is not removed.
lock_cache() {
  mkdir -p "$cache"
  exec {cache_lock}>"$cache/.lock"
  flock "$cache_lock"
}
unlock_cache() { exec {cache_lock}>&-; }
hold_root() {
  exec {root_lock}<"$1"
  flock -s "$root_lock"
}

# The Valid-Until date of the Release debootstrap fetched into ROOT, if it
# has one.
release_valid_until() {
  sed -n 's/^Valid-Until: *//p' "$1"/var/lib/apt/lists/*_Release "$1"/var/lib/apt/lists/*_InRelease 2>/dev/null | head -n1
}

# A bare root, made once: debootstrap into a temporary folder, then renamed.
base_root() {
  local release=$1 root=$cache/$1-minbase script
  if [[ ! -x $root/usr/bin/apt-get ]]; then
    command -v debootstrap >/dev/null || die "debootstrap is missing: run tools/setup.sh"
    local mirror tmp
    mirror=$(debian_mirror)
    tmp=$(mktemp -d "$cache/.$release.XXXXXX")
    chmod 755 "$tmp" # its /: apt's own user and the tests' other users enter it
    # A debootstrap older than the release has no script for it: the one
    # for sid makes any release after the last it knows.
    script=/usr/share/debootstrap/scripts/$release
    [[ -e $script ]] || script=/usr/share/debootstrap/scripts/sid
    echo "debian_root: debootstrap --variant=minbase $release from $mirror" >&2
    debootstrap --variant=minbase "$release" "$tmp" "$mirror" "$script" >"$tmp.log" 2>&1 ||
      { tail -n 20 "$tmp.log" >&2; rm -rf "$tmp" "$tmp.log"; die "debootstrap $release failed"; }
    rm -f "$tmp.log"
    echo "deb $mirror $release main" >"$tmp/etc/apt/sources.list"
    # A mirror or snapshot of testing may be older than its Release's week
    # of validity (the stable releases' Release has no Valid-Until); the
    # signature is still checked.
    if [[ -n $(release_valid_until "$tmp") ]]; then
      echo 'Acquire::Check-Valid-Until "false";' >"$tmp/etc/apt/apt.conf.d/99pulsoro-valid-until"
    fi
    rm -rf "$root" && mv "$tmp" "$root"
  fi
  echo "$root"
}

# Runs CMD... chrooted into ROOT, in a mount namespace of its own (and a pid
# namespace, so that nothing started there outlives it), with / a mount
# point, its own /proc and /sys, and a /dev of its own: a test that replaces
# a device node cannot touch the machine's. With LAYER, ROOT is the lower
# layer of an overlay whose changes go to LAYER; without, ROOT itself changes.
run_in() {
  local root=$1 layer=$2
  shift 2
  unshare --mount --pid --fork --propagation private -- bash -euc '
    root=$1 layer=$2 share=$3
    shift 3
    if [[ -n $layer ]]; then
      mount -t overlay overlay -o "lowerdir=$root,upperdir=$layer/upper,workdir=$layer/work" "$layer/merged"
      root=$layer/merged
    else
      mount --bind "$root" "$root"
    fi
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
    node() { mknod -m 666 "$root/dev/$1" c "$2" "$3"; }
    node null 1 3; node zero 1 5; node full 1 7; node random 1 8; node urandom 1 9; node tty 5 0; node fuse 10 229
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    if [[ -n $share ]]; then
      mkdir -p "$root/$share"
      mount --bind "$share" "$root/$share"
    fi
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" "$@"
  ' _ "$root" "$layer" "${SHARE:-}" "$@"
}

# A throwaway layer over ROOT for CMD...; with WITH_SOURCES set, the clone
# is copied in first (as /src). The folders KEEP names (paths in the root)
# are copied to KEEP_TO afterwards, under the same paths. Where the cache
# itself lies on an overlay (in a root of this script: the package's clean
# root), which cannot hold another's upper layer, the layer is a copy of ROOT.
layer=""
layered() {
  local root=$1 status=0 kept top
  shift
  hold_root "$root"
  layer=$(mktemp -d "$cache/layer.XXXXXX")
  trap 'rm -rf "$layer"' EXIT
  mkdir "$layer/upper" "$layer/work" "$layer/merged"
  top=$layer/upper
  if [[ $(stat -f -c %T "$cache") == overlayfs ]]; then
    top=$layer/merged
    cp -a "$root/." "$top/"
    chmod 755 "$top"
  fi
  if [[ -n ${WITH_SOURCES:-} ]]; then
    copy_clone "$top/src"
  fi
  if [[ $top == "$layer/upper" ]]; then
    run_in "$root" "$layer" "$@" || status=$?
  else
    run_in "$top" "" "$@" || status=$?
  fi
  if [[ -n ${KEEP:-} ]]; then
    rm -rf "${KEEP_TO:?}" && mkdir -p "$KEEP_TO"
    for kept in $KEEP; do
      [[ -e $top/$kept ]] && (cd "$top" && cp -a --parents "$kept" "$KEEP_TO/")
    done
  fi
  return $status
}

# The clone as a fresh clone of it would be, with the changes not yet
# committed: a repository of its own (this one may be a worktree, whose .git
# names a folder outside), and the files git knows or does not ignore.
copy_clone() {
  local to=$1
  if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    git clone -q --no-checkout "$src" "$to"
    (cd "$src" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
      [[ -e $f || -L $f ]] && printf '%s\0' "$f"
    done | tar --null -T - -cf -) | tar -C "$to" --no-same-owner -xf -
    git -C "$to" reset -q
  else
    mkdir -p "$to"
    tar -C "$src" --exclude='./build' --exclude='./build-*' -cf - . | tar -C "$to" --no-same-owner -xf -
  fi
}

# RELEASE with the set-up's packages, made once per version of tools/setup.sh.
test_root() {
  local release=$1 key root base tmp old
  key=$(sha256sum "$src/tools/setup.sh" | cut -c1-16)
  root=$cache/$release-setup-$key
  lock_cache
  if [[ ! -x $root/usr/bin/cmake ]]; then
    base=$(base_root "$release")
    tmp=$(mktemp -d "$cache/.$release-setup.XXXXXX")
    cp -a "$base/." "$tmp/"
    chmod 755 "$tmp"
    cp "$src/tools/setup.sh" "$tmp/tmp/setup.sh"
    echo "debian_root: $release: installing what tools/setup.sh names" >&2
    run_in "$tmp" "" bash -c 'bash /tmp/setup.sh && rm /tmp/setup.sh && apt-get clean' >&2 ||
      { rm -rf "$tmp"; die "tools/setup.sh failed in a fresh $release root"; }
    mv "$tmp" "$root"
    # The roots of other versions of the set-up, unless a run uses them.
    for old in "$cache/$release-setup-"*; do
      [[ $old == "$root" ]] && continue
      (flock -n -x 9 && rm -rf "$old") 9<"$old" || true
    done
  fi
  unlock_cache
  echo "$root"
}

case ${1:-} in
  base)
    lock_cache
    base_root "${2:?release}"
    ;;
  setup) test_root "${2:?release}" ;;
  test)
    root=$(test_root "${2:?release}")
    echo "debian_root: tools/test.sh in a fresh layer over $root" >&2
    # What the tests left to look at (their log, the screenshots) comes
    # back to build-RELEASE/.
    WITH_SOURCES=1 KEEP="src/build/Testing src/build-asan/Testing src/build/test-artifacts" KEEP_TO=$src/build-$2 \
      layered "$root" bash -c 'cd /src && tools/test.sh'
    ;;
  enter)
    root=${2:?root}
    shift 2
    layered "$root" "$@"
    ;;
  *) die "usage: $0 base RELEASE | setup RELEASE | test RELEASE | enter ROOT CMD..." ;;
esac
