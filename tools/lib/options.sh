# The commands' one optional flag. Sourced by the test and build commands.
#
#   given=$(optional_flag --tests "tools/build-windows.sh [--tests]" "$@") || exit 2
#
# prints true when the flag is the one argument, false when there is none;
# anything else says how the command is used, on standard error, and fails.
optional_flag() {
    local flag=$1 usage=$2
    shift 2
    if [ $# -eq 0 ]; then
        echo false
    elif [ $# -eq 1 ] && [ "$1" = "$flag" ]; then
        echo true
    else
        echo "usage: $usage" >&2
        return 2
    fi
}
