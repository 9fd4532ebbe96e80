#!/usr/bin/env bash
# Refreshes the translation sources (Qt Linguist's .ts) from the program's texts: every
# qsTr/tr/QT_TR_NOOP/QT_TRANSLATE_NOOP text of the C++ code, the QML documents and the forms.
# A new text comes in unfinished and must then be translated in every language (Qt Linguist, or
# by hand in the file); a text gone from the code is dropped. The English file holds only the
# texts with plural forms (%n): everywhere else the source text is the English text.
# Usage: translations/update.sh [folder]. The default folder is this one; the tests refresh
# copies in a folder of their own and compare. LUPDATE names another lupdate.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
folder="$(cd "${1:-$here}" && pwd)"
lupdate="${LUPDATE:-lupdate}"
cd "$here/.."
# No line numbers in the files: moving code changes nothing there.
options=(-silent -locations none -no-obsolete -no-ui-lines -extensions cpp,h,qml,js,ui)
sources=(app apputils base feedback gui notification qml softwareupdate)
for file in "$here"/Tralume_*.ts; do
  name="$(basename "$file" .ts)"
  language="${name#Tralume_}"
  extra=()
  [ "$language" = en ] && extra=(-pluralonly)
  "$lupdate" "${options[@]}" "${extra[@]}" -target-language "$language" "${sources[@]}" -ts "$folder/$name.ts"
done
