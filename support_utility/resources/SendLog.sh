#!/bin/sh
# Collects the client's and the utility's files for a support mail: six zip archives left in
# the utility's work folder. Runs as the user. Locations follow the programs' own rules: HOME
# and XDG_DATA_HOME for the user's files, QUOR_ROOT in front of every machine-wide path.
# A file that is not there is replaced in its archive by a note saying so, so support always
# gets all six archives and sees what was missing.
# The archives hold the user's logs, job store and waiting jobs: they and their folder are the
# user's alone (0600 in 0700). What the script removes before anything is archived:
# - the waiting jobs: the account password of the access-control line and the secure-print PIN
#   are replaced by "****";
# - the job store: a copy is archived, never the file itself; in the copy every value of the
#   job owners other than the job, the kind of owner, the user name and id and the time is
#   blanked (a credential or a session held there), every release code of the jobs and of
#   their recorded steps is blanked, and the copy is rewritten whole, so nothing blanked
#   stays in its free pages;
# - the archived settings (Quor.bin): a copy is archived without any "PasswordVal" (a
#   provisioning password copied into it).
# Both copies are made by the program quor-support-copy; without it, or when a copy cannot be
# made, the file is left out and a note says why.
# The client's log holds no password, token or release code: it writes them masked.
set -u
umask 077

name="${1:-SendLog.sh}"
root="${QUOR_ROOT:-}"
root="${root%/}"
data="${XDG_DATA_HOME:-}"
case "$data" in
  /*) ;;
  *) data="$HOME/.local/share" ;;
esac
work="$data/QUORUtility"
user="$(id -un)"

if ! command -v zip >/dev/null 2>&1; then
  echo "$name: the zip program is missing" >&2
  exit 1
fi
if ! mkdir -p "$work" || ! chmod 700 "$work"; then
  echo "$name: cannot make $work" >&2
  exit 1
fi
notes="$(mktemp -d)" || exit 1
trap 'rm -rf -- "$notes"' EXIT

failed=0
# archive <archive name> <source file or folder>
archive() {
  target="$work/$1"
  source="$2"
  rm -f -- "$target"
  if [ -f "$source" ] || { [ -d "$source" ] && [ -n "$(ls -A -- "$source" 2>/dev/null)" ]; }; then
    if [ -d "$source" ]; then
      (cd -- "$source" && zip -q -r "$target" .) || failed=1
    else
      zip -q -j "$target" "$source" || failed=1
    fi
  else
    note="$notes/$1.txt"
    printf '%s was not found on this computer.\n' "$source" > "$note"
    zip -q -j "$target" "$note" || failed=1
  fi
  if [ -f "$target" ] && chmod 600 "$target"; then
    echo "collected $1"
  else
    echo "could not collect $1"
    failed=1
  fi
}

# The waiting jobs as the filter's own copy shows them: the account password of the
# access-control line and the secure-print PIN replaced by "****".
masked_jobs() {
  source="$1"
  target="$notes/jobs"
  if ! [ -d "$source" ] || [ -z "$(ls -A -- "$source" 2>/dev/null)" ]; then
    printf '%s' "$source"
    return
  fi
  mkdir -p "$target" || return 1
  for job in "$source"/* "$source"/.[!.]*; do
    [ -f "$job" ] && [ ! -L "$job" ] || continue
    LC_ALL=C sed -e 's/\(@PJL ZEPACCESSCONTROL .*PASSWORD="\)[^"]*"/\1****"/' \
                 -e 's/\(@PJL ZEPSECURE PASSWORD=\)[^[:space:]]*/\1****/' \
                 -- "$job" > "$target/${job##*/}" || return 1
  done
  printf '%s' "$target"
}

# The program that makes the copies for support (the client's crash report makes its copy of
# the job store with the same code): beside this script's bundle as installed or built, else
# on the PATH.
copier="${QUOR_SUPPORT_COPY:-}"
if [ -z "$copier" ]; then
  here="$(cd -- "$(dirname -- "$0")" 2>/dev/null && pwd)"
  if [ -n "$here" ] && [ -x "$here/../../bin/quor-support-copy" ]; then
    copier="$here/../../bin/quor-support-copy"
  else
    copier="$(command -v quor-support-copy 2>/dev/null || true)"
  fi
fi

# scrubbed <kind: store or settings> <source> <copy's name> <what, for the note>: a copy
# without its secrets (see the header); prints the copy's path, or the path of a note saying
# why there is none. A source that is not there is printed as it is (archive() notes it).
scrubbed() {
  kind="$1"
  source="$2"
  target="$notes/$3"
  if ! [ -f "$source" ]; then
    printf '%s' "$source"
    return
  fi
  if [ -z "$copier" ] || ! [ -x "$copier" ]; then
    why="the program quor-support-copy is missing"
  elif ! why="$("$copier" "$kind" "$source" "$target" 2>&1)"; then
    why="${why:-it could not be copied}"
  else
    why=""
  fi
  if [ -n "$why" ]; then
    rm -f -- "$target"
    target="$notes/$3.txt"
    printf '%s %s was left out: %s.\n' "$4" "$source" "$why" > "$target" || return 1
  fi
  printf '%s' "$target"
}

archive installLog.zip "$root/var/log/dpkg.log"
if settings="$(scrubbed settings "$data/QUOR/Quor.bin" Quor.bin "The archived settings")"; then
  archive QuorBin.zip "$settings"
else
  echo "could not collect QuorBin.zip"
  failed=1
fi
archive QuorLog.zip "$data/QUOR/Quor.log"
if store="$(scrubbed store "$data/FileTracking.sqlite" FileTracking.sqlite "The job store")"; then
  archive FileTrackingSqlite.zip "$store"
else
  echo "could not collect FileTrackingSqlite.zip"
  failed=1
fi
archive QuorUtilLog.zip "$work/QuorUtil.log"
if jobs="$(masked_jobs "$root/var/spool/QuorQueue/$user")"; then
  archive PSFile.zip "$jobs"
else
  echo "could not collect PSFile.zip"
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "$name: some files could not be collected"
  exit 1
fi
echo "Send log script completed"
