#!/usr/bin/env bash
# Installs the SARIF multitool (npm's @microsoft/sarif-multitool, no .NET needed) into FOLDER
# unless it is there already; the SARIF validation test uses it.
# Usage: scripts/sarif_tool.sh FOLDER
set -euo pipefail
folder=$1
version=5.7.0
[ -x "$folder/node_modules/.bin/sarif-multitool" ] && exit 0
mkdir -p "$folder"
echo "installing @microsoft/sarif-multitool@$version into $folder" >&2
(cd "$folder" && npm install --no-save --no-audit --no-fund --loglevel=error \
  "@microsoft/sarif-multitool@$version" >/dev/null)
