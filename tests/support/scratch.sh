# Sourced by the shell tests: a scratch folder in $work, removed when the test ends, and fail,
# which says what went wrong and ends the test.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
