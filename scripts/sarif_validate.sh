#!/usr/bin/env bash
# check's SARIF log, fixes included, through the SARIF multitool's validator: every result it
# gives (an error, a warning or a note about the log) fails the test. Exits 77 (skipped) when
# the validator is not installed (scripts/sarif_tool.sh FOLDER installs it; `make test` does).
# Usage: scripts/sarif_validate.sh ZAN_GT FOLDER
set -euo pipefail
tool=$1
validator=$2/node_modules/.bin/sarif-multitool
[ -x "$validator" ] || { echo "no SARIF multitool in $2: skipped" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head='<?xml version="1.0"?>
<AppCatalog>'
printf '%s\n%s\n' "$head" '<GameTriggerApps>
<<<<<<< HEAD
<AppAttributes PackageName="com.a" VersionCode="1"/>
=======
<AppAttributes PackageName="com.a" VersionCode="2"/>
>>>>>>> feature
</GameTriggerApps>
</AppCatalog>' >merge.xml
printf '%s\n%s\n' "$head" '<NetTriggerApps>
<AppAttributes Packagename="com.a"/>
<AppAttributes PackageName="com.tom&jerry.chase"/>
<AppAttributes PackageName="com.b "/>
<AppAttributes PackageName="com.b "/>
</NetTriggerApps>
<GameTrigerApps><AppAttributes PackageName="g" VersionCode="012"/></GameTrigerApps>
</AppCatalog>' >fixes.xml
# A device's bug report, for the findings judged against it.
printf '%s\n' '------ SYSTEM PROPERTIES (getprop) ------' '[debug.enable.gamed]: [1]' \
  '------ DUMPSYS (/system/bin/dumpsys) ------' 'DUMP OF SERVICE package:' 'Packages:' \
  '  Package [com.a] (1):' '    versionCode=3 minSdk=26' '    User 0: installed=true' \
  '--------- 0.1s was the duration of dumpsys package, ending at: 2023-03-01 10:00:05' >report.txt
status=0
"$tool" check --format sarif --device report.txt merge.xml fixes.xml >check.sarif || status=$?
[ "$status" -eq 1 ] || { echo "check exited $status, not 1" >&2; exit 1; }
grep -q '"artifactChanges"' check.sarif || { echo "no fix in the log" >&2; exit 1; }
grep -q '"installed-version"' check.sarif || { echo "no device finding in the log" >&2; exit 1; }
"$validator" validate check.sarif -o validation.sarif >validate.log 2>&1 ||
  { cat validate.log >&2; exit 1; }
node -e '
const log = JSON.parse(require("fs").readFileSync("validation.sarif", "utf8"));
const results = log.runs.flatMap((run) => run.results || []);
for (const r of results) console.error(`${r.level || "warning"} ${r.ruleId}: ${r.message.text || JSON.stringify(r.message)}`);
process.exit(results.length ? 1 : 0);'
