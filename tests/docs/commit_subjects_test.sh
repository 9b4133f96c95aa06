#!/usr/bin/env bash
# Every commit after BASE holds to the commit-msg hook: a subject of at most 72 characters.
# The commits up to BASE keep the subjects they were made with.
#
#   commit_subjects_test.sh SOURCE_DIR BASE HOOK
#
# Exits 77 (skipped) where there is nothing to check: no git, a tree that is no checkout
# (a source package), or a clone without BASE (a shallow one) or not descending from it.
set -uo pipefail
source_dir=$1
base=$2
hook=$3
skip() { echo "skipped: $*"; exit 77; }
command -v git > /dev/null || skip "git is not installed"
git -C "$source_dir" rev-parse --git-dir > /dev/null 2>&1 || skip "$source_dir is not a git checkout"
git -C "$source_dir" cat-file -e "$base^{commit}" 2> /dev/null ||
    skip "commit $base is not in this clone (a shallow clone?)"
git -C "$source_dir" merge-base --is-ancestor "$base" HEAD ||
    skip "HEAD does not descend from $base"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0
checked=0
while read -r commit; do
    git -C "$source_dir" log -1 --format=%B "$commit" > "$work/message"
    if ! "$hook" "$work/message" 2> "$work/reason"; then
        echo "commit ${commit:0:12}: $(head -1 "$work/reason")" >&2
        bad=1
    fi
    checked=$((checked + 1))
done < <(git -C "$source_dir" rev-list "$base..HEAD")
[ "$bad" -eq 0 ] || exit 1
echo "the subjects of the $checked commits after $base hold at most 72 characters"
