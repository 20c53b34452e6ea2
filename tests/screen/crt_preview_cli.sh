#!/usr/bin/env bash
# The CRT preview tool as a user runs it: every scheme and size into a folder of the build tree
# (kept, to look at), the screen component in Amber (kept too), one scheme and size, and the error
# exits for bad arguments and a folder it cannot make.
# Usage: crt_preview_cli.sh TOOL OUT_DIR
set -u
tool="$1"
out="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]; }

rm -rf "$out"
if timeout 120 "$tool" "$out" > "$dir/stdout" 2> "$dir/stderr"; then
    count=$(find "$out" -name '*.png' | wc -l)
    [ "$count" -eq 48 ] || fail "all schemes and sizes: $count pictures, not 48"
    for name in amber_646x496_framed.png harbor-blue_646x496_plain.png lagoon-teal_400x300_framed.png; do
        [ -f "$out/$name" ] && is_png "$out/$name" || fail "no PNG picture $name"
    done
    grep -q "wrote 48 pictures" "$dir/stdout" || fail "no summary line"
else
    fail "all schemes and sizes: exit $?"; cat "$dir/stderr"
fi

if timeout 60 "$tool" "$out/screen" --screen --scheme 0 > "$dir/stdout" 2> "$dir/stderr"; then
    [ "$(ls "$out/screen" | tr '\n' ' ')" = "amber_400x300_screen.png amber_646x496_screen.png " ] \
        || fail "the screen in Amber: $(ls "$out/screen" | tr '\n' ' ')"
    is_png "$out/screen/amber_646x496_screen.png" || fail "the screen in Amber: not a PNG picture"
else
    fail "the screen in Amber: exit $?"; cat "$dir/stderr"
fi

if timeout 60 "$tool" "$dir/one" --scheme 11 --size 100x80 > /dev/null 2> "$dir/stderr"; then
    [ "$(ls "$dir/one" | tr '\n' ' ')" = "harbor-blue_100x80_framed.png harbor-blue_100x80_plain.png " ] \
        || fail "one scheme and size: $(ls "$dir/one" | tr '\n' ' ')"
else
    fail "one scheme and size: exit $?"
fi

touch "$dir/file"
for args in "" "$dir/x --screen --scheme 12" "$dir/x --scheme 12" "$dir/x --size 4x4" "$dir/x --size 10" "$dir/x --colour 1" "$dir/file/below"; do
    # shellcheck disable=SC2086
    if timeout 60 "$tool" $args > /dev/null 2> "$dir/stderr"; then
        fail "\"$args\" succeeded"
    elif [ ! -s "$dir/stderr" ]; then
        fail "\"$args\": no message"
    fi
done

[ $failures -eq 0 ] && echo "the CRT preview tool writes its pictures and reports its errors"
exit $failures
