#!/usr/bin/env bash
# Runs on FRAGMENTS (a system_ext policy: public/ and private/) what a platform build runs on a
# device's policy. The monolithic policy: TREE's (a tree's system/sepolicy) public and private
# policy, FRAGMENTS laid over it as system_ext's, then the vendor's folders (TREE/vendor unless
# SEPOLICY_VENDOR_DIRS names the device's): m4 over the files in the platform's order, then
# checkpolicy, which fails on any neverallow the result breaks. Over that policy and every
# partition's context files, the platform's own checkers, built into BIN from their sources in
# TOOLS: sepolicy_tests.py (every test), checkfc on each file_contexts and property_contexts,
# property_info_checker over the platform's, system_ext's and the vendor's property_contexts
# together. Then the vendor's property_contexts (SEPOLICY_VENDOR_PROPERTY_CONTEXTS, else the
# vendor folders', else the platform's empty one) against FRAGMENTS' exact names. Then what the
# device must grant (sepolicy/device_needs.py): each property, path and permission the system process,
# init and vendor_init need, looked up through those context files and asserted on the policy,
# and FRAGMENTS/gamed.rc against the library's socket type, uids and labels.
# Every check runs; the script fails if any refuses.
# Usage: scripts/sepolicy_check.sh TREE TOOLS BIN FRAGMENTS OUT_DIR
set -euo pipefail
tree=$1 tools=$2 bin=$3 fragments=$4 out=$5
here=$(dirname "$0")
missing=0
for dir in "$tree/public" "$tree/private" "$tree/flagging"; do
  [ -d "$dir" ] || { echo "sepolicy-check: $dir: no such folder (TREE is a tree's system/sepolicy)" >&2; missing=1; }
done
[ $missing -eq 0 ] || exit 2
read -r -a vendor_dirs <<<"${SEPOLICY_VENDOR_DIRS:-$tree/vendor}"
mkdir -p "$out"
dirs=("$tree/public" "$tree/private" "$fragments/public" "$fragments/private" "${vendor_dirs[@]}")

# Each name's files: the platform's public, then private, then system_ext's, then the vendor's.
files_named() {
  local dir
  for dir in "${dirs[@]}"; do
    [ -f "$dir/$1" ] && echo "$dir/$1"
  done
  return 0
}
te_files() {
  local dir
  for dir in "${dirs[@]}"; do
    find "$dir" -maxdepth 1 -name '*.te' | LC_ALL=C sort
  done
}
{
  for name in security_classes initial_sids access_vectors global_macros neverallow_macros \
    mls_macros mls_decl mls policy_capabilities te_macros; do
    files_named "$name"
  done
  echo "$tree/flagging/te_macros"
  for name in ioctl_defines ioctl_macros attributes; do
    files_named "$name"
  done
  te_files
  for name in roles_decl roles users initial_sid_contexts fs_use genfs_contexts port_contexts; do
    files_named "$name"
  done
} >"$out/files"

# A partition's context file: its one source as it is (so that messages name it), several
# joined, none an empty file.
partition_file() {
  local joined=$1
  shift
  local sources=()
  for f in "$@"; do
    [ -f "$f" ] && sources+=("$f")
  done
  if [ ${#sources[@]} -eq 1 ]; then
    echo "${sources[0]}"
  else
    cat "${sources[@]}" /dev/null >"$joined"
    echo "$joined"
  fi
}
vendor_fc=() vendor_pc=()
for dir in "${vendor_dirs[@]}"; do
  vendor_fc+=("$dir/file_contexts")
  vendor_pc+=("$dir/property_contexts")
done
file_contexts=(
  "plat:$tree/private/file_contexts"
  "system_ext:$(partition_file "$out/system_ext_file_contexts" "$fragments"/{public,private}/file_contexts)"
  "vendor:$(partition_file "$out/vendor_file_contexts" "${vendor_fc[@]}")"
)
vendor_properties=${SEPOLICY_VENDOR_PROPERTY_CONTEXTS:-$(partition_file "$out/vendor_property_contexts" "${vendor_pc[@]}")}
[ -f "$vendor_properties" ] || { echo "sepolicy-check: $vendor_properties: no such file" >&2; exit 2; }
property_contexts=(
  "plat:$tree/private/property_contexts"
  "system_ext:$(partition_file "$out/system_ext_property_contexts" "$fragments"/{public,private}/property_contexts)"
  "vendor:$vendor_properties"
)

# The release flags the policy tests, all off as on a device that has none of them.
flags=()
while read -r flag; do
  flags+=("-D" "target_flag_$flag=false")
done < <(cat $(te_files) | grep -o 'is_flag_\(en\|dis\)abled(RELEASE_[A-Z0-9_]*' | sed 's/.*(//' | sort -u)

failed=()
# Runs a checker quietly; on a refusal prints what it said and records the check's name.
# Debian's android-libselinux crashes in checkfc -p after it has refused a line (a double
# free on selabel_open's error path): any non-zero status is a refusal.
check() {
  local name=$1 log=$2
  shift 2
  # In a subshell that outlives the checker, so that a crash is reported into the log.
  (
    "$@"
    exit $?
  ) >"$log" 2>&1 && return 0
  refused "$name" "$log" $? "$1"
}

# Prints what a refused checker said and records the check's name.
# Usage: refused NAME LOG STATUS PROGRAM
refused() {
  local name=$1 log=$2 status=$3
  echo "sepolicy-check: $name refused:" >&2
  sed 's/^/    /' "$log" | grep -v '^    $' | head -40 >&2 || true
  if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
    echo "    ($4 then died of signal $((status - 128)))" >&2
  fi
  failed+=("$name")
  return 0
}

# One variant's policy and every check on it. Run in a subshell of its own: what it refuses
# goes to $out/failed.VARIANT, one name a line, and its messages to $out/messages.VARIANT.
variant_checks() {
  local variant=$1
  conf="$out/policy.$variant.conf" policy="$out/policy.$variant"
  xargs m4 --fatal-warnings -s -D mls_num_sens=1 -D mls_num_cats=1024 -D target_arch=arm64 \
    -D target_with_asan=false -D target_with_dexpreopt=true -D target_with_native_coverage=false \
    -D target_build_variant="$variant" -D target_full_treble=true \
    -D target_compatible_property=true -D target_treble_sysprop_neverallow=true \
    -D target_enforce_sysprop_owner=true -D target_exclude_build_test=false \
    -D target_requires_insecure_execmem_for_swiftshader=false \
    -D target_enforce_debugfs_restriction=true -D target_recovery=false \
    -D target_board_api_level=202404 "${flags[@]}" <"$out/files" >"$conf"
  if ! checkpolicy -M -c 30 -o "$policy" "$conf" >"$out/checkpolicy.$variant.log" 2>&1; then
    # checkpolicy names the line of policy.conf; the line markers m4 -s wrote name the file.
    grep -v '^checkpolicy:  loading\|^checkpolicy:  policy configuration loaded\|^checkpolicy:  writing' \
      "$out/checkpolicy.$variant.log" >&2 || true
    echo "sepolicy-check: the $variant policy does not build (policy.conf: $conf)" >&2
    failed+=("checkpolicy ($variant)")
    return
  fi
  fc_args=() fc_files=() pc_files=()
  for entry in "${file_contexts[@]}"; do fc_files+=("${entry#*:}"); done
  for entry in "${property_contexts[@]}"; do pc_files+=("${entry#*:}"); done
  # device_needs.py and sepolicy_tests.py each load the policy's expanded rules, several seconds
  # apiece: the first runs beside the other checks and is waited for last.
  local needs_log="$out/device_needs.$variant.log" needs
  python3 "$here/sepolicy/device_needs.py" "$tools/sepolicy/tests" "$bin/libsepolwrap.so" \
    "$policy" "$bin/file_lookup" "$bin/property_lookup" "$fragments/gamed.rc" \
    src/gamed/gamed_client.h --fc "${fc_files[@]}" --pc "${pc_files[@]}" >"$needs_log" 2>&1 &
  needs=$!
  for entry in "${file_contexts[@]}"; do
    fc_args+=(-f "${entry#*:}")
    check "checkfc $variant ${entry%%:*}_file_contexts" "$out/checkfc.$variant.${entry%%:*}_fc.log" \
      "$bin/checkfc" -e "$policy" "${entry#*:}"
  done
  check "sepolicy_tests.py ($variant)" "$out/sepolicy_tests.$variant.log" \
    python3 "$here/sepolicy/run_tests.py" "$tools/sepolicy/tests" "$bin/libsepolwrap.so" \
    -p "$policy" "${fc_args[@]}"
  for entry in "${property_contexts[@]}"; do
    check "checkfc -p $variant ${entry%%:*}_property_contexts" "$out/checkfc.$variant.${entry%%:*}_pc.log" \
      "$bin/checkfc" -p -e "$policy" "${entry#*:}"
  done
  check "property_info_checker ($variant)" "$out/property_info_checker.$variant.log" \
    "$bin/property_info_checker" "$policy" "${pc_files[@]}"
  wait "$needs" || refused "the device's needs ($variant)" "$needs_log" $? device_needs.py
}

# The variants side by side; their messages in order once all are done.
variants=(${SEPOLICY_VARIANTS:-user userdebug})
rm -f "$out"/failed.* "$out"/messages.*
for variant in "${variants[@]}"; do
  (
    failed=()
    variant_checks "$variant" 2>"$out/messages.$variant"
    printf '%s\n' "${failed[@]}" >"$out/failed.$variant"
  ) &
done
wait
for variant in "${variants[@]}"; do
  cat "$out/messages.$variant" >&2
  if [ ! -f "$out/failed.$variant" ]; then
    failed+=("the $variant checks, which stopped part-way")
    continue
  fi
  while read -r name; do
    if [ -n "$name" ]; then failed+=("$name"); fi
  done <"$out/failed.$variant"
done

if ! python3 "$here/sepolicy/vendor_clash.py" "${property_contexts[0]#*:}" "${property_contexts[1]#*:}" \
  "$vendor_properties"; then
  failed+=("the vendor's property_contexts")
fi

if [ ${#failed[@]} -gt 0 ]; then
  (IFS=';' && echo "sepolicy-check: refused by: ${failed[*]}" | sed 's/;/; /g' >&2)
  exit 1
fi
echo "sepolicy: $(wc -l <"$out/files") policy files built for ${SEPOLICY_VARIANTS:-user and userdebug}" \
  "with every neverallow and the vendor's folders; sepolicy_tests.py (every test), checkfc on" \
  "${#file_contexts[@]} file_contexts and ${#property_contexts[@]} property_contexts and" \
  "property_info_checker passed; the device's needs granted and gamed.rc held to them; vendor property_contexts: $vendor_properties"
