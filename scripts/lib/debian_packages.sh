# shellcheck shell=bash
# Debian packages: each script declares in code those it needs (`needs`), .ci/run gathers them
# from the scripts it runs, and apt_install installs what is missing. Sourced.

# How long apt-get waits for the dpkg lock while another installation holds it, in seconds.
apt_lock_timeout=600
qdrill_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Prints, once each, the packages that the arguments stand for: a name stands for its package, a
# path (it holds a slash, and is taken from the top of the tree) for what that script declares.
needs_list() {
    local arg
    for arg; do
        if [[ $arg == */* ]]; then
            QDRILL_LIST_NEEDS=1 "$qdrill_root/$arg" ||
                { echo "${0##*/}: $arg: cannot list the packages it needs" >&2; return 1; }
        else
            echo "$arg"
        fi
    done | sort -u
}

# Prints those of the packages named that are not installed.
missing_packages() {
    local package
    for package; do
        dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed ||
            echo "$package"
    done
}

# Declares what the calling script needs, as needs_list takes it; a script that needs no Debian
# package calls it with no argument. With QDRILL_LIST_NEEDS set in the environment, prints the
# packages, one a line (nothing at all for none), and ends the script, which has done nothing
# yet: so a caller learns them without running it. Otherwise ends the script, naming what is missing, or
# with --install first, installs that.
needs() {
    local install=0 list missing
    if [[ ${1:-} == --install ]]; then
        install=1
        shift
    fi
    list=$(needs_list "$@")
    if [[ -n ${QDRILL_LIST_NEEDS:-} ]]; then
        [[ -z $list ]] || printf '%s\n' "$list"
        exit 0
    fi
    if ((install)); then
        # shellcheck disable=SC2086 # one name a word
        apt_install $list
        return
    fi
    # shellcheck disable=SC2086
    missing=$(missing_packages $list | tr '\n' ' ')
    if [[ -n $missing ]]; then
        echo "${0##*/}: Debian packages missing: ${missing% } (apt-get install ${missing% })" >&2
        exit 1
    fi
}

# apt-get without questions, waiting for the dpkg lock at most apt_lock_timeout seconds; its
# report goes to standard error, so that a script's own output stays apart.
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$apt_lock_timeout" "$@" >&2
}

# Fetches the package lists. Their own lock is not the dpkg lock that apt-get waits for: while
# another process holds it, tries again every five seconds, at most apt_lock_timeout seconds.
apt_update() {
    local waited=0 report
    until report=$(apt_get update 2>&1); do
        if [[ $report != *"Could not get lock"* ]] || ((waited >= apt_lock_timeout)); then
            printf '%s\n' "$report" >&2
            echo "${0##*/}: apt-get update failed" >&2
            return 1
        fi
        ((waited)) || echo "${0##*/}: waiting for the package lists' lock" >&2
        sleep 5
        waited=$((waited + 5))
    done
    printf '%s\n' "$report" >&2
}

# Fetches the package lists if apt knows one of the packages named not, as on a fresh machine.
apt_lists_for() {
    local package
    for package; do
        if ! apt-cache show --no-all-versions "$package" >/dev/null 2>&1; then
            apt_update
            return
        fi
    done
}

# Installs those of the packages (as needs_list takes them) that are missing, without their
# recommendations. The lists are fetched first only if apt knows one of them not, and once more
# if the installation fails, as it does when they are older than the mirror. Needs root only
# when something is missing.
apt_install() {
    local list missing
    list=$(needs_list "$@")
    # shellcheck disable=SC2086
    missing=$(missing_packages $list | tr '\n' ' ')
    [[ -n $missing ]] || return 0
    if [[ $(id -u) -ne 0 ]]; then
        echo "${0##*/}: installing ${missing% }: only root may; run as root, or install them first" >&2
        return 1
    fi
    echo "${0##*/}: installing ${missing% }" >&2
    # shellcheck disable=SC2086
    apt_lists_for $missing
    # shellcheck disable=SC2086
    apt_get install -y --no-install-recommends $missing ||
        { apt_update && apt_get install -y --no-install-recommends $missing; }
}
