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
#   stays in its free pages. Without the sqlite3 program the store is left out and a note says
#   so.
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

# A copy of the job store without its secrets (see the header); prints the copy's path, or
# the path of a note saying why there is none.
scrubbed_store() {
  source="$1"
  target="$notes/FileTracking.sqlite"
  if ! [ -f "$source" ]; then
    printf '%s' "$source"
    return
  fi
  why=""
  if ! command -v sqlite3 >/dev/null 2>&1; then
    why="the sqlite3 program is missing"
  elif ! sqlite3 -bail -batch "$source" ".timeout 15000" ".backup '$target'" >/dev/null 2>&1; then
    why="it could not be copied"
  else
    blank=""
    # Owners keep only what names the job and its account; any other column is blanked.
    for column in $(sqlite3 -batch "$target" \
        "SELECT name FROM pragma_table_info('JobOwner') WHERE name NOT IN \
         ('uuid', 'kind', 'user_name', 'user_id', 'update_dt');" 2>/dev/null); do
      blank="$blank UPDATE JobOwner SET \"$column\" = NULL;"
    done
    for table in FileDetail JobRoad; do
      if [ -n "$(sqlite3 -batch "$target" "SELECT 1 FROM pragma_table_info('$table') \
          WHERE name = 'release_code';" 2>/dev/null)" ]; then
        blank="$blank UPDATE $table SET release_code = NULL;"
      fi
    done
    if ! sqlite3 -bail -batch "$target" "PRAGMA secure_delete = ON; $blank VACUUM;" \
        >/dev/null 2>&1; then
      why="its secrets could not be removed"
    fi
  fi
  if [ -n "$why" ]; then
    rm -f -- "$target"
    target="$notes/FileTracking.sqlite.txt"
    printf 'The job store %s was left out: %s.\n' "$source" "$why" > "$target" || return 1
  fi
  printf '%s' "$target"
}

archive installLog.zip "$root/var/log/dpkg.log"
archive QuorBin.zip "$data/QUOR/Quor.bin"
archive QuorLog.zip "$data/QUOR/Quor.log"
if store="$(scrubbed_store "$data/FileTracking.sqlite")"; then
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
