#!/usr/bin/env bash
# Brings both translation files up to date with the viewer's sources (Qt
# Linguist's lupdate): new texts are added as unfinished entries, texts no
# longer in the sources are marked vanished. No source locations are kept, so
# the files change only where a text changes. Fill the new entries in both
# files (linguist, or by hand), then build.
set -euo pipefail
cd "$(dirname "$0")/.."
viewer=zav/status_viewer
# -I: the sources include the viewer's headers from its top folder, as the
# compiler finds them; without it lupdate does not know some classes.
lupdate -silent -locations none -I "$viewer" -recursive "$viewer" \
  -ts "$viewer/translations/orva_lang_kr.ts" "$viewer/translations/orva_lang_en.ts"
for ts in "$viewer"/translations/orva_lang_{kr,en}.ts; do
  unfinished=$(grep -c 'type="unfinished"' "$ts" || true)
  [ "$unfinished" = 0 ] || echo "$ts: $unfinished unfinished entries"
done
