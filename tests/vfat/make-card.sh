#!/usr/bin/env bash
# Makes a FAT card image that holds a folder tree, as the owner's card
# would: mkfs.fat makes the file system and mtools fills it, so no mount is
# needed on the host. Each file keeps its modification time.
# Usage: make-card.sh IMAGE FAT_BITS SIZE_KIB TREE
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 IMAGE FAT_BITS SIZE_KIB TREE" >&2; exit 2; }
image=$1 bits=$2 size_kib=$3 tree=$4
PATH=$PATH:/usr/sbin:/sbin
rm -f "$image"
mkfs.fat -F "$bits" -C "$image" "$size_kib" >/dev/null
shopt -s nullglob
for entry in "$tree"/*; do
  mcopy -i "$image" -s -m -Q "$entry" ::/
done
