# Copies of the clone, for the tests that run a command of ours in a clone
# of their own (bash; sourced).
#
#   copy_clone SOURCE-FOLDER FOLDER
#
# copies into FOLDER the files git has or would take, as they are in the
# working tree (a file deleted there is left out, as a commit would leave
# it); fails, saying so, where SOURCE-FOLDER is not a git clone.
copy_clone() {
    local source=$1 folder=$2 files
    files=$(git -C "$source" ls-files -z --cached --others --exclude-standard | tr '\0' '\n') ||
        { echo "FAIL: $source is not a git clone, and the copies are made of the files git has"; return 1; }
    mkdir -p "$folder" &&
        (cd "$source" && while IFS= read -r file; do [ -e "$file" ] && printf '%s\0' "$file"; done <<<"$files" |
            xargs -0 cp -a --parents -t "$folder")
}
