#!/usr/bin/env bash
# Each row breaks a copy of the fragments the way a device rule could, or gives the copy a
# vendor property_contexts; the check must refuse every broken copy with the row's message
# (or, for a "passes:" row, pass and print it), or this test fails. The rows run
# SEPOLICY_JOBS (4) at a time.
# Usage: scripts/sepolicy_check_test.sh TREE TOOLS BIN FRAGMENTS OUT_DIR
set -euo pipefail
tree=$1 tools=$2 bin=$3 fragments=$4 out=$5
rows=(
  # file to append to | line appended | what the check must print
  # The rules: every neverallow, with the vendor's folder in the build.
  "private/system_server.te|allow system_server vendor_file:file { read open getattr map execute };|neverallow on line"
  "private/system_server.te|get_prop(system_server, vendor_default_prop)|neverallow on line"
  # A game daemon in a vendor domain: the host may not connect to it.
  "private/gamed.te|type vendor_gamed, domain; allow system_server vendor_gamed:unix_stream_socket connectto;|neverallow on line"
  "private/property.te|set_prop(vendor_init, default_prop)|neverallow on line"
  "private/system_server.te|allow system_server self:capability dac_override;|neverallow on line"
  "private/system_server.te|allow system_server gamed_sock:sock_file write;|unknown type gamed_sock"
  # Broken only by what the platform's vendor folder grants.
  "private/gamed.te|neverallow hal_can_socketcan self:capability net_admin;|neverallow on line"
  # file_contexts, as checkfc reads them.
  "private/file_contexts|/dev/socket/gamed2 u:object_r:gamed2_socket:s0|invalid context u:object_r:gamed2_socket:s0"
  "private/file_contexts|/system_ext/bin/gamed_helper -x u:object_r:gamed_exec:s0|invalid file type -x"
  "private/file_contexts|/system_ext/bin/gamed_helper u:object_r:gamed_exec:s1|invalid MLS context s1"
  # file_contexts against sepolicy_tests.py's path rules.
  "private/file_contexts|/system_ext/bin/gamed_helper u:object_r:vendor_file:s0|('vendor_file', '/system_ext/bin/gamed_helper')"
  "private/file_contexts|/data/gamed(/.*)? u:object_r:gamed_socket:s0|('gamed_socket', '/data/gamed(/.*)?')"
  "private/file_contexts|/data/vendor/gamed(/.*)? u:object_r:system_data_file:s0|('system_data_file', '/data/vendor/gamed(/.*)?')"
  "private/file_contexts|/dev/gamed u:object_r:gamed_socket:s0|('gamed_socket', '/dev/gamed')"
  # property_contexts, as checkfc and property_info_checker read them.
  "private/property_contexts|ro.vendor.extension_library2 u:object_r:zan_gt_config_prop:s0|invalid context u:object_r:zan_gt_config_prop:s0"
  "private/property_contexts|sys.games.gt.mode u:object_r:gamed_exec:s0 exact int|does not have property_type attribute"
  "private/property_contexts|sys.games.gt.mode u:object_r:zan_gt_vendor_config_prop:s0 exact float|Type 'float' is not valid"
  "private/property_contexts|sys.games.gt.mode u:object_r:zan_gt_vendor_config_prop:s0 exactly int|Match operation 'exactly' is not valid"
  "private/property_contexts|sys.games.gt.prof u:object_r:zan_gt_vendor_config_prop:s0 exact int|Duplicate exact match detected for 'sys.games.gt.prof'"
  # A vendor that labels the same properties.
  "vendor_property_contexts|ro.vendor.extension_library u:object_r:vendor_default_prop:s0 exact string|the vendor labels ro.vendor.extension_library exact"
  "vendor_property_contexts|sys.games. u:object_r:vendor_default_prop:s0|passes: warning: the vendor's prefix sys.games."
  "vendor_property_contexts|vendor.gt.mode u:object_r:vendor_default_prop:s0 exact int|passes: sepolicy: "
)

run_row() {
  local row=$1 case=$2 file line expected vendor=()
  IFS='|' read -r file line expected <<<"$row"
  rm -rf "$case"
  mkdir -p "$case"
  cp -r "$fragments/." "$case/fragments"
  if [ "$file" = vendor_property_contexts ]; then
    echo "$line" >"$case/vendor_property_contexts"
    vendor=(env SEPOLICY_VENDOR_PROPERTY_CONTEXTS="$case/vendor_property_contexts")
  else
    echo "$line" >>"$case/fragments/$file"
  fi
  local passed=false
  # One build variant is enough to see a rule refused.
  if "${vendor[@]}" env SEPOLICY_VARIANTS=user scripts/sepolicy_check.sh "$tree" "$tools" "$bin" \
    "$case/fragments" "$case/out" >"$case/log" 2>&1; then
    passed=true
  fi
  if [ "${expected#passes: }" != "$expected" ]; then
    expected=${expected#passes: }
    if ! $passed; then
      echo "REFUSED: $file + $line (it must pass)"
    elif ! grep -qF "$expected" "$case/log"; then
      echo "PASSED WITHOUT SAYING: $file + $line (expected: $expected)"
    else
      echo "passed, as it must: $file + $line"
      return
    fi
  elif $passed; then
    echo "NOT CAUGHT: $file + $line"
  elif ! grep -qF "$expected" "$case/log"; then
    echo "CAUGHT FOR ANOTHER REASON: $file + $line (expected: $expected)"
  else
    echo "caught: $file + $line"
    return
  fi
  sed 's/^/    /' "$case/log" | cut -c1-300
  return 1
}

mkdir -p "$out"
pids=()
for i in "${!rows[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "${SEPOLICY_JOBS:-4}" ]; do
    wait -n || true
  done
  run_row "${rows[$i]}" "$out/case$i" >"$out/result$i" 2>&1 &
  pids[$i]=$!
done
failed=0
for i in "${!rows[@]}"; do
  wait "${pids[$i]}" || failed=$((failed + 1))
  cat "$out/result$i"
done
rm -rf "$out"/case* "$out"/result*
echo "sepolicy mutations: $((${#rows[@]} - failed)) passed, $failed failed"
[ $failed -eq 0 ]
