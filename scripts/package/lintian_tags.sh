# shellcheck shell=bash
# Sourced by package_check.sh and chroot_build.sh: the lintian tags the package may get, each with
# its reason, and the check of a lintian report against them.

# Tags that only an upload to Debian's archive can mend.
declare -A upload_only=(
    [initial-upload-closes-no-bugs]="the changelog can close an ITP bug only once one is filed"
    [debian-watch-file-is-missing]="a watch file needs a public upstream address to watch"
    [no-homepage-field]="a homepage needs a public upstream address"
    [upstream-metadata-file-is-missing]="upstream metadata names a public repository and bug tracker"
)

# Tags of a lintian newer than Debian 12's, which asks for what Debian 12 cannot build: the
# package builds on both, so it keeps what Debian 12's tools need.
declare -A newer_release=(
    [out-of-date-standards-version]="Debian 12's lintian knows Policy 4.6.2 at most, and warns of a newer one"
    [package-uses-old-debhelper-compat-version]="Debian 12's debhelper provides compat 13 at most"
    [redundant-priority-optional-field]="Debian 12's lintian warns when Priority is missing"
    [redundant-rules-requires-root-no-field]="Debian 12's dpkg builds as root (fakeroot) without the field"
)

# $1: what was checked; $2: lintian's report; the rest: the names of further arrays like those
# above, whose tags are allowed too. Prints the tags found and their reasons, or the report and
# what is not allowed; status 1 then.
lintian_verdict() {
    local name=$1 report=$2 tag tags status=0 list
    shift 2
    local -A allowed=()
    for list in upload_only "$@"; do
        local -n reasons=$list
        for tag in "${!reasons[@]}"; do
            allowed[$tag]=${reasons[$tag]}
        done
        unset -n reasons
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
    echo "$name: lintian -I --pedantic: no tag but those allowed:" $tags
    for tag in $tags; do
        echo "  $tag: ${allowed[$tag]}"
    done
}
