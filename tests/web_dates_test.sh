#!/usr/bin/env bash
# The dates of the web zip's files (web_date, tools/lib/zip.sh), which
# hosts turn into validators: releases made one after another, of commits
# minutes or seconds apart, are never dated before the one before; two
# builds of one commit with other content are dated apart, the same files
# the same; no date is after the build's time. And the release's dates
# taken from a scratch clone of two commits.
#
#   web_dates_test.sh ZIP-SH WORK-FOLDER
set -uo pipefail
zip_sh=$1 work=$2
source "$(dirname "$0")/kit/checks.sh"
source "$zip_sh"
rm -rf "$work" && mkdir -p "$work" || exit 1

# The digests of some contents, as the release makes them.
sums=()
for content in 1.0.2 1.0.3 "1.0.3 with a change" another-toolchain; do
    sums+=("$(echo "$content" | sha256sum)")
done
now=2000000000

# Releases of commits one after another (each commit's date after the one
# before): every date of a later one after every date of an earlier one,
# whatever its content; each within its span.
for gaps in "3600 120" "600 5" "60 2" "1 1" "7200 0"; do
    read -r first second <<<"$gaps"
    a=$((now - 10000)) b=$((now - 10000 + first)) c=$((now - 10000 + first + second))
    latest_of_b=0 earliest_of_c=$now
    for sum in "${sums[@]}"; do
        dated_b=$(web_date "$b" "$a" "$sum" "$now") dated_c=$(web_date "$c" "$b" "$sum" "$now")
        [ "$dated_b" -gt "$latest_of_b" ] && latest_of_b=$dated_b
        [ "$dated_c" -lt "$earliest_of_c" ] && earliest_of_c=$dated_c
        { [ "$dated_b" -le "$b" ] && { [ "$dated_b" -gt "$a" ] || [ "$b" -le $((a + 1)) ]; }; } ||
            fail "commits $first s apart: dated $dated_b, outside ($a, $b]"
    done
    [ "$latest_of_b" -le "$earliest_of_c" ] ||
        fail "commits $second s apart: the later release dated $earliest_of_c, before the earlier one's $latest_of_b"
done

# Two builds of one commit with other content: dated apart (an hour after
# the commit before); the same content, the same date.
day=$((now - 86400))
dates=()
for sum in "${sums[@]}"; do dates+=("$(web_date "$day" $((day - 3600)) "$sum" "$now")"); done
[ "$(printf '%s\n' "${dates[@]}" | sort -u | wc -l)" -eq "${#sums[@]}" ] ||
    fail "other contents of one commit dated alike: ${dates[*]}"
same "the same content, dated again" "${dates[0]}" "$(web_date "$day" $((day - 3600)) "${sums[0]}" "$now")"

# A commit dated ahead of the build's clock: the build's time, not later.
dated=$(web_date $((now + 600)) $((now - 600)) "${sums[1]}" "$now")
[ "$dated" -le "$now" ] || fail "a commit ahead of the clock: dated $dated, after the build's $now"

# The release's dates from a clone: its last commit's, and the one before.
clone=$work/clone
git init -q "$clone" && git -C "$clone" config user.email t@example.org && git -C "$clone" config user.name t
for at in 1700000000 1700000300; do
    echo "$at" >"$clone/file" && git -C "$clone" add file &&
        GIT_COMMITTER_DATE="@$at +0000" GIT_AUTHOR_DATE="@$at +0000" git -C "$clone" commit -qm "$at"
done
same "the clone's dates" "1700000300 1700000000" \
    "$(unset SOURCE_DATE_EPOCH VELMORA_EARLIER_DATE; release_dates "$clone"; echo "$SOURCE_DATE_EPOCH $VELMORA_EARLIER_DATE")"
same "dates given" "1800000000 1799999000" \
    "$(SOURCE_DATE_EPOCH=1800000000 VELMORA_EARLIER_DATE=1799999000 release_dates "$clone"; echo "$SOURCE_DATE_EPOCH $VELMORA_EARLIER_DATE")"

finish "web dates: never back, apart for other content, never ahead" "$work"
