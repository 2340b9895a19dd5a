# shellcheck shell=bash
# Sourced by package_check.sh and chroot_build.sh: the lintian tags the package may get, each with
# its reason, by the Debian release whose lintian judges it, and the check of a report against
# them. The package aims at unstable and builds on Debian 12 (bookworm) too, so each release's
# lintian finds what the other's does not ask for.

# This machine's Debian release, by its code name.
host_release() { (. /etc/os-release && echo "$VERSION_CODENAME"); }

# Prints the tags allowed to the lintian of release $1, a line each: the tag, a tab, the reason.
lintian_allowed() {
    # Only an upload to Debian's archive can mend these.
    printf '%s\t%s\n' \
        initial-upload-closes-no-bugs "the changelog can close an ITP bug only once one is filed" \
        debian-watch-file-is-missing "a watch file needs a public upstream address to watch" \
        no-homepage-field "a homepage needs a public upstream address"
    case $1 in
    bookworm)
        printf '%s\t%s\n' \
            newer-standards-version "the package follows Policy 4.7.4; Debian 12's lintian knows 4.6.2 at most" \
            recommended-field "Debian 12's lintian asks for Priority; unstable's calls optional, the default, redundant" \
            silent-on-rules-requiring-root "Debian 12's lintian asks for Rules-Requires-Root; unstable's dpkg takes no by default, and its lintian calls the field redundant"
        ;;
    *)
        printf '%s\t%s\n' \
            upstream-metadata-file-is-missing "upstream metadata names a public repository and bug tracker, which only an upload has" \
            package-uses-old-debhelper-compat-version "the package builds on Debian 12 too, whose debhelper gives compat 13 at most"
        ;;
    esac
}

# $1: what was checked; $2: lintian's report; $3: the release whose lintian made it; the rest:
# further tags allowed, each followed by its reason. Prints the tags found and their reasons, or
# the report and what is not allowed; status 1 then.
lintian_verdict() {
    local name=$1 report=$2 release=$3 tag reason tags status=0
    shift 3
    local -A allowed=()
    while IFS=$'\t' read -r tag reason; do
        allowed[$tag]=$reason
    done < <(lintian_allowed "$release")
    while (($#)); do
        allowed[$1]=$2
        shift 2
    done
    tags=$(sed -n 's/^[A-Z]: [^:]*: \([^ ]*\).*/\1/p' <<<"$report" | sort -u)
    for tag in $tags; do
        if [[ -z ${allowed[$tag]:-} ]]; then
            echo "$name: lintian: $tag is not allowed"
            status=1
        fi
    done
    if ((status)); then
        printf '%s\n' "$report"
        return 1
    fi
    echo "$name: lintian -I --pedantic of $release: no tag but those allowed:" "${tags//$'\n'/ }"
    for tag in $tags; do
        echo "  $tag: ${allowed[$tag]}"
    done
}
