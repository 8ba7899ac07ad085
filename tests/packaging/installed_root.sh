# Sourced by a packaging test with $build set: installs that build into a new temporary root,
# $root (removed on exit), and gives fail, which ends the test.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$root/install.log")"
