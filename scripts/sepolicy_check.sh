#!/usr/bin/env bash
# Builds the platform's SELinux policy from TREE (a tree's system/sepolicy) with the policy
# folders of FRAGMENTS laid over it as system_ext's public and private policy, the way the
# platform does: m4 over the files in its order, then checkpolicy, which fails on any
# neverallow the result breaks. Then every type that FRAGMENTS' context files name must be in
# the compiled policy, as the platform's context checks require.
# Usage: scripts/sepolicy_check.sh TREE FRAGMENTS OUT_DIR
set -euo pipefail
tree=$1 fragments=$2 out=$3
for dir in "$tree/public" "$tree/private" "$tree/flagging"; do
  [ -d "$dir" ] || { echo "sepolicy-check: $dir: no such folder (TREE is a tree's system/sepolicy)" >&2; exit 2; }
done
mkdir -p "$out"
dirs=("$tree/public" "$tree/private" "$fragments/public" "$fragments/private")

# Each name's files: the platform's public, then private, then system_ext's public and private.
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

# The release flags the policy tests, all off as on a device that has none of them.
flags=()
while read -r flag; do
  flags+=("-D" "target_flag_$flag=false")
done < <(cat $(te_files) | grep -o 'is_flag_\(en\|dis\)abled(RELEASE_[A-Z0-9_]*' | sed 's/.*(//' | sort -u)

status=0
for variant in ${SEPOLICY_VARIANTS:-user userdebug}; do
  conf="$out/policy.$variant.conf"
  xargs m4 --fatal-warnings -s -D mls_num_sens=1 -D mls_num_cats=1024 -D target_arch=arm64 \
    -D target_with_asan=false -D target_with_dexpreopt=true -D target_with_native_coverage=false \
    -D target_build_variant="$variant" -D target_full_treble=true \
    -D target_compatible_property=true -D target_treble_sysprop_neverallow=true \
    -D target_enforce_sysprop_owner=true -D target_exclude_build_test=false \
    -D target_requires_insecure_execmem_for_swiftshader=false \
    -D target_enforce_debugfs_restriction=true -D target_recovery=false \
    -D target_board_api_level=202404 "${flags[@]}" <"$out/files" >"$conf"
  if ! checkpolicy -M -c 30 -o "$out/policy.$variant" "$conf" >"$out/checkpolicy.$variant.log" 2>&1; then
    # checkpolicy names the line of policy.conf; the line markers m4 -s wrote name the file.
    grep -v '^checkpolicy:  loading\|^checkpolicy:  policy configuration loaded\|^checkpolicy:  writing' \
      "$out/checkpolicy.$variant.log" >&2 || true
    echo "sepolicy-check: the $variant policy does not build (policy.conf: $conf)" >&2
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

# Every type a context file names must be declared in the compiled policy.
seinfo "$out/policy.user" -t | sed -n 's/^   //p' | sort -u >"$out/types"
missing=0
for contexts in "$fragments"/*/file_contexts "$fragments"/*/property_contexts; do
  [ -f "$contexts" ] || continue
  while read -r line type; do
    if ! grep -qx "$type" "$out/types"; then
      echo "$contexts:$line: type $type is not in the compiled policy" >&2
      missing=1
    fi
  done < <(grep -n -o 'u:object_r:[a-z0-9_]*:' "$contexts" | sed 's/^\([0-9]*\):u:object_r:\(.*\):$/\1 \2/')
done
[ $missing -eq 0 ] || exit 1
echo "sepolicy: $(wc -l <"$out/files") policy files built for ${SEPOLICY_VARIANTS:-user and userdebug} with every neverallow; every context type declared"
