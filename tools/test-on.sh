#!/usr/bin/env bash
# Runs the test command on a fresh Debian of another release (or this one):
# makes a minbase tree of that release with Debian's mmdebstrap in
# build-tree-RELEASE/, puts a clone of this checkout's current commit in
# it (/root/velmora: changes not committed are not in it), and runs
# tools/test.sh there, as root, in a chroot, with the arguments given.
#
#   tools/test-on.sh trixie|bookworm [--quick | --stage NAME...]
#
# Run as root. The tree is made afresh every run (the old one removed) and
# trusts what this machine trusts, as pbuilder's and sbuild's hooks have a
# build tree do: its apt sources are this machine's Debian entries (the
# same mirrors, and signing keys) with the release's suites in place of
# this machine's; it gets this machine's apt proxy settings (Acquire::
# ...::Proxy) and the proxy variables of this run's environment
# (http_proxy, https_proxy, no_proxy), and the certificate authorities
# this machine adds to Debian's (/usr/local/share/ca-certificates). /proc,
# /dev (with a /dev/shm of its own) and /sys are mounted in the tree in a
# mount namespace of this command's, so they are gone when it ends,
# whatever way it ends; nothing is mounted on this machine.
#
# A stage the tree's mirror cannot serve (the Windows build needs its
# release's freeglut source package, and a mirror may serve a release's
# programs without its sources) is named with the reason, and the others
# run: the tree's run is given VELMORA_STAGES_MAY_NOT_RUN="windows release"
# (the release stage makes the Windows zip). tools/test.sh run on its own
# still fails on a stage that cannot run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: tools/test-on.sh trixie|bookworm [--quick | --stage NAME...]" >&2; exit 2; }
[ $# -ge 1 ] || usage
release=$1
shift
case $release in trixie|bookworm) ;; *) usage ;; esac
[ "$(id -u)" -eq 0 ] || { echo "tools/test-on.sh makes a Debian tree and runs in it as root: run it as root" >&2; exit 1; }
command -v mmdebstrap >/dev/null 2>&1 || { echo "tools/test-on.sh needs mmdebstrap (Debian: mmdebstrap)" >&2; exit 1; }
commit=$(git -C "$root" rev-parse HEAD)
tree=$root/build-tree-$release
work=$root/build-tree-$release.setup
here=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$here" ] || { echo "this machine's /etc/os-release names no release (VERSION_CODENAME)" >&2; exit 1; }

# This machine's apt sources for its own release (suite HERE or HERE-*), the
# suites renamed for the tree's release; other repositories are left out.
one_line_sources() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk -v here="$here" -v there="$release" '
            /^[[:space:]]*deb[[:space:]]/ {
                # deb [options] URI SUITE COMPONENT...
                i = ($2 ~ /^\[/) ? 2 : 1; while ($i !~ /\]$/ && i > 1) i++
                suite = $(i + 2)
                if (suite == here || index(suite, here "-") == 1) { sub("^" here, there, suite); $(i + 2) = suite; print }
            }' "$file"
    done
}
deb822_sources() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v here="$here" -v there="$release" 'BEGIN { RS = ""; ORS = "\n\n" }
            {
                out = ""; keep = 0; n = split($0, lines, "\n")
                for (i = 1; i <= n; i++) {
                    if (lines[i] ~ /^#/) continue
                    if (lines[i] ~ /^Suites:/) {
                        m = split(substr(lines[i], 8), suites, " "); line = "Suites:"
                        for (j = 1; j <= m; j++)
                            if (suites[j] == here || index(suites[j], here "-") == 1) {
                                sub("^" here, there, suites[j]); line = line " " suites[j]; keep = 1
                            }
                        lines[i] = line
                    }
                    out = out lines[i] "\n"
                }
                if (keep) printf "%s\n", out
            }' "$file"
    done
}

# This machine's apt proxy settings, as apt.conf lines.
proxy_settings() {
    local settings
    settings=$(apt-config dump 2>/dev/null) || return 0
    grep -Ei '^Acquire::[a-z]+::Proxy' <<<"$settings" || true
}

echo "== a fresh $release tree in $tree (mmdebstrap, minbase, with git)" >&2
# Anything a run left mounted in an old tree would be removed with it.
mounts=$(findmnt -rno TARGET)
if [[ $'\n'$mounts == *$'\n'$tree/* ]]; then
    echo "something is mounted in $tree; unmount it first:" >&2
    grep -F "$tree/" <<<"$mounts" >&2
    exit 1
fi
rm -rf "$tree" "$work"
mkdir -p "$work"
# One-line entries and deb822 stanzas, each kind in a file of its own, each
# file one of mmdebstrap's mirrors.
one_line_sources >"$work/velmora.list"
deb822_sources >"$work/velmora.sources"
mirrors=()
for file in "$work/velmora.list" "$work/velmora.sources"; do [ -s "$file" ] && mirrors+=("$file"); done
[ ${#mirrors[@]} -gt 0 ] || { echo "none of this machine's apt sources is for its release, $here" >&2; exit 1; }
echo "   apt sources (this machine's, for $release):" >&2
cat "${mirrors[@]}" | sed 's/^/     /' >&2
aptopts=()
while IFS= read -r line; do aptopts+=(--aptopt="$line"); done < <(proxy_settings)
[ ${#aptopts[@]} -eq 0 ] || echo "   apt proxy settings: ${aptopts[*]#--aptopt=}" >&2
mmdebstrap --variant=minbase --include=git,ca-certificates "${aptopts[@]}" \
    --customize-hook='mkdir -p "$1/usr/local/share/ca-certificates"' \
    --customize-hook='copy-in /usr/local/share/ca-certificates/. /usr/local/share/ca-certificates' \
    --customize-hook='chroot "$1" update-ca-certificates >/dev/null' \
    "$release" "$tree" "${mirrors[@]}"
cp /etc/resolv.conf "$tree/etc/resolv.conf" 2>/dev/null || true

echo "== a clone of $commit in $tree/root/velmora" >&2
git clone -q --no-hardlinks "$root" "$tree/root/velmora"
git -C "$tree/root/velmora" checkout -q --detach "$commit"

# The run's environment: a root login's, the proxy variables of this one.
environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
             TERM="${TERM:-dumb}" VELMORA_STAGES_MAY_NOT_RUN="windows release")
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY VELMORA_FUZZ_SECONDS; do
    [ -n "${!name:-}" ] && environment+=("$name=${!name}")
done
echo "== tools/test.sh $* in the $release tree" >&2
unshare --mount --propagation private -- bash -euc '
    tree=$1
    shift
    mount -t proc proc "$tree/proc"
    mount --rbind /dev "$tree/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$tree/dev/shm"
    mount --rbind /sys "$tree/sys"
    exec chroot "$tree" "$@"
' sh "$tree" env -i "${environment[@]}" bash -c 'cd /root/velmora && exec tools/test.sh "$@"' sh "$@"
