#!/usr/bin/env bash
# Writes how a person reaches the watermark extraction from a freedesktop file manager: the
# desktop entry "透かしの抽出" (shown under "Open With" for pictures) and a GNOME Files script
# of that name, both running `shellmenu --invoke` of the context-menu extension's command on
# the chosen files.
#   desktop_files.sh INSTALL_FOLDER APPLICATIONS_FOLDER SCRIPTS_FOLDER
set -euo pipefail
dest=$1 apps=$2 scripts=$3
class='{58D3F1B6-0A2E-4C97-A41D-92E7B6C3F805}'
name='透かしの抽出'
mkdir -p "$apps" "$scripts"
printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=$name" \
  "Comment=Extracts the watermark items hidden in pictures" \
  "Exec=$dest/shellmenu --invoke $class 1 %F" \
  "MimeType=image/bmp;image/jpeg;image/png;image/gif;image/tiff;" "Icon=mail-attachment" \
  "NoDisplay=true" "Terminal=false" >"$apps/imagesuite-watermark-extract.desktop"
printf '%s\n' "#!/bin/sh" "# $name: the watermark items of each selected picture." \
  "for f in \"\$@\"; do" "  \"$dest/shellmenu\" --invoke '$class' 1 \"\$f\"" "done" \
  >"$scripts/$name"
chmod +x "$scripts/$name"
