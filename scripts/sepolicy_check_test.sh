#!/usr/bin/env bash
# Each row breaks a copy of the fragments the way a device rule could; the check must refuse
# every copy with the row's message, or this test fails.
# Usage: scripts/sepolicy_check_test.sh TREE FRAGMENTS OUT_DIR
set -euo pipefail
tree=$1 fragments=$2 out=$3
rows=(
  # file to append to | line appended | what the check must print
  "private/system_server.te|allow system_server vendor_file:file { read open getattr map execute };|neverallow on line"
  "private/system_server.te|get_prop(system_server, vendor_default_prop)|neverallow on line"
  # A game daemon in a vendor domain: the host may not connect to it.
  "private/gamed.te|type vendor_gamed, domain; allow system_server vendor_gamed:unix_stream_socket connectto;|neverallow on line"
  "private/property.te|set_prop(vendor_init, default_prop)|neverallow on line"
  "private/system_server.te|allow system_server self:capability dac_override;|neverallow on line"
  "private/file_contexts|/dev/socket/gamed2 u:object_r:gamed2_socket:s0|type gamed2_socket is not in the compiled policy"
  "private/property_contexts|ro.vendor.extension_library2 u:object_r:zan_gt_config_prop:s0|type zan_gt_config_prop is not in the compiled policy"
  "private/system_server.te|allow system_server gamed_sock:sock_file write;|unknown type gamed_sock"
)
failed=0
for row in "${rows[@]}"; do
  IFS='|' read -r file line expected <<<"$row"
  copy="$out/case"
  rm -rf "$copy"
  mkdir -p "$copy"
  cp -r "$fragments/." "$copy/fragments"
  echo "$line" >>"$copy/fragments/$file"
  # One build variant is enough to see a rule refused.
  if SEPOLICY_VARIANTS=user scripts/sepolicy_check.sh "$tree" "$copy/fragments" "$copy/out" >"$copy/log" 2>&1; then
    echo "NOT CAUGHT: $file + $line" >&2
    failed=$((failed + 1))
  elif ! grep -qF "$expected" "$copy/log"; then
    echo "CAUGHT FOR ANOTHER REASON: $file + $line (expected: $expected)" >&2
    sed 's/^/    /' "$copy/log" | cut -c1-300 >&2
    failed=$((failed + 1))
  else
    echo "caught: $file + $line"
  fi
done
rm -rf "$out/case"
echo "sepolicy mutations: $((${#rows[@]} - failed)) passed, $failed failed"
[ $failed -eq 0 ]
