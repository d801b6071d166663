#!/usr/bin/env bash
# The page's folder as cmake/web_site.cmake makes it, in a folder that holds
# files of others (the build folder itself, as a VELMORA_WEB_SITE_DIR may
# name it, or a folder of the user's): they stay, every build; the files
# the build made are there, and a rebuild with other content takes away
# what the last one made and no longer names (also in a folder made before
# the build kept a list of what it made).
#
#   web_site_folder_test.sh SOURCE WORK-FOLDER
set -uo pipefail
source=$1
work=$2
source "$source/tests/kit/checks.sh"
rm -rf "$work" && mkdir -p "$work/program"
site=$work/build

# A build folder's own files, and one of the user's.
mkdir -p "$site/CMakeFiles" "$site/notes"
theirs=(CMakeCache.txt Makefile CMakeFiles/Makefile.cmake notes/todo.txt index.html.orig)
for file in "${theirs[@]}"; do echo "not the page's" >"$site/$file"; done

# The program's script and module, stand-ins of a release and the next.
build() {
    printf 'var createVelmora = () => "%s";\n' "$1" >"$work/program/velmora.js"
    printf '\0asm\1\0\0\0%s' "$1" >"$work/program/velmora.wasm"
    passes "the page made ($1)" cmake -DPROGRAM="$work/program" -DSOURCE="$source" -DSITE="$site" -DVERSION=1.2.3 \
        -DESBUILD="$(command -v esbuild)" -DBROTLI="$(command -v brotli)" -DZOPFLI="$(command -v zopfli)" \
        -P "$source/cmake/web_site.cmake"
}
# What is in the page's folder, but the others' files.
page_files() {
    (cd "$site" && find . -type f | sed 's:^\./::' | grep -vxF -f <(printf '%s\n' "${theirs[@]}") | LC_ALL=C sort)
}
# What files.txt lists, with the compressed copies that are there.
listed_files() {
    { echo files.txt
      while read -r _ file; do
          echo "$file"
          for copy in "$file.gz" "$file.br"; do [ -f "$site/$copy" ] && echo "$copy"; done
      done <"$site/files.txt"; } | LC_ALL=C sort
}

# The third build's folder as one made before the build kept its list of
# what it made there (in its own files): the page's files.txt names them.
for release in one two three; do
    [ "$release" = three ] && rm "$work/program/site-files.txt"
    build "$release"
    for file in "${theirs[@]}"; do
        [ "$(cat "$site/$file" 2>/dev/null)" = "not the page's" ] || fail "$file, not the page's, is gone or changed after build $release"
    done
    [ -f "$site/files.txt" ] || { fail "build $release made no files.txt"; continue; }
    same "the page's files after build $release" "$(listed_files)" "$(page_files)"
done
grep -q '"three"' "$site"/velmora.*.js || fail "the page's script is not the last build's"

finish "the page's folder keeps the files of others and holds the last build's alone" "$work"
