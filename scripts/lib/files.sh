# shellcheck shell=bash
# Files: the tracked tree copied, two files compared. Sourced.

qdrill_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Copies the files git tracks in this tree (those of the pathspecs given, or all), as they are in
# the working tree, into the folder $1, which is made if need be: what a fresh clone holds, with
# what is being changed.
copy_tracked() {
    local dest=$1
    shift
    mkdir -p "$dest"
    git -C "$qdrill_root" ls-files -z -- "$@" | tar -C "$qdrill_root" --null -T - -cf - |
        tar -xf - -C "$dest"
}

# Says whether the files $2 and $3 hold the same bytes, under the name $1; status 1 if not.
same_bytes() {
    if cmp -s "$2" "$3"; then
        echo "$1: the same bytes, sha256 $(sha256sum <"$2" | cut -c1-16)..."
    else
        echo "$1: differ: $2 and $3"
        return 1
    fi
}
