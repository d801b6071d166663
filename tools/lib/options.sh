# The commands' options. Sourced by the test, build and release commands.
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
        usage_error "$usage"
    fi
}

#   picked=$(named_choices --stage "optimised sanitize" "tools/test.sh [--stage NAME]..." "$@") || exit 2
#
# prints the names given, each after the option (`--stage web --stage
# release`), in the order given, a line each; nothing when there are no
# arguments. A name not among the choices is refused with the choices, and
# anything else with the usage, on standard error.
named_choices() {
    local option=$1 choices=$2 usage=$3
    shift 3
    while [ $# -gt 0 ]; do
        [ "$1" = "$option" ] && [ $# -ge 2 ] || usage_error "$usage" || return
        [[ " $choices " == *" $2 "* ]] ||
            { echo "no ${option#--} \"$2\"; the choices: $choices" >&2; usage_error "$usage" || return; }
        echo "$2"
        shift 2
    done
}

usage_error() {
    echo "usage: $1" >&2
    return 2
}
