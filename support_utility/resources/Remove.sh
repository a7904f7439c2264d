#!/bin/sh
# Removes the installed client: its program, its bundle resources, the machine-wide preference
# file and the user's open-at-login entry. The user's own logs, settings and job store stay,
# so that support can still ask for them; the utility tells the user where they are. Runs as the user: an installation the user may not
# change is reported, and the completion line is printed only when everything went.
set -u

name="${1:-Remove.sh}"
root="${QUOR_ROOT:-}"
root="${root%/}"
config="${XDG_CONFIG_HOME:-}"
case "$config" in
  /*) ;;
  *) config="$HOME/.config" ;;
esac

failed=0
remove() {
  for path in "$@"; do
    if [ -e "$path" ] || [ -L "$path" ]; then
      if rm -rf -- "$path" && ! [ -e "$path" ]; then
        echo "removed $path"
      else
        echo "could not remove $path"
        failed=1
      fi
    fi
  done
}

remove "$root/usr/bin/quor-duzidudi" \
       "$root/usr/share/quor-duzidudi" \
       "$root/etc/quor/com.quor.preference.plist" \
       "$config/autostart/quor-duzidudi.desktop"
rmdir -- "$root/etc/quor" 2>/dev/null

if [ "$failed" -ne 0 ]; then
  echo "$name: the client could not be removed completely"
  exit 1
fi
echo "Remove script completed"
