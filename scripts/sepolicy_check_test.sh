#!/usr/bin/env bash
# Each row breaks a copy of the fragments the way a device rule could (a line appended, or
# "~FROM~TO": the first FROM replaced by TO, TO empty to drop it), or gives the copy a vendor
# property_contexts; the check must refuse every broken copy with the row's message
# (or, for a "passes:" row, pass and print it), or this test fails. The rows run
# SEPOLICY_JOBS (4) at a time.
# Usage: scripts/sepolicy_check_test.sh TREE TOOLS BIN FRAGMENTS OUT_DIR
set -euo pipefail
tree=$1 tools=$2 bin=$3 fragments=$4 out=$5
rows=(
  # file to append to | line appended | what the check must print
  # The rules: every neverallow, with the vendor's folder in the build.
  # private/domain.te and public/domain.te (full Treble): no core domain reads or runs a /vendor
  # file.
  "private/system_server.te|allow system_server vendor_file:file { read open getattr map execute };|neverallow on line"
  # public/property.te: vendor_default_prop is vendor-internal, which no core domain reads.
  "private/system_server.te|get_prop(system_server, vendor_default_prop)|neverallow on line"
  # A game daemon in a vendor domain: public/domain.te (full Treble) lets no core domain open a
  # socket to a vendor domain.
  "private/gamed.te|type vendor_gamed, domain; allow system_server vendor_gamed:unix_stream_socket connectto;|neverallow on line"
  # private/property.te: only init sets default_prop.
  "private/property.te|set_prop(vendor_init, default_prop)|neverallow on line"
  # private/domain.te: dac_override only for the dac_override_allowed domains.
  "private/system_server.te|allow system_server self:capability dac_override;|neverallow on line"
  # checkpolicy: every type a rule names must be declared.
  "private/system_server.te|allow system_server gamed_sock:sock_file write;|unknown type gamed_sock"
  # Broken only by what the platform's vendor folder grants (vendor/hal_can_socketcan.te).
  "private/gamed.te|neverallow hal_can_socketcan self:capability net_admin;|neverallow on line"
  # file_contexts, as checkfc loads them through libselinux: a type the policy declares, a file
  # type of -b -c -d -p -l -s or --, and a level of the policy (mls_num_sens=1: s0 alone).
  "private/file_contexts|/dev/socket/gamed2 u:object_r:gamed2_socket:s0|invalid context u:object_r:gamed2_socket:s0"
  "private/file_contexts|/system_ext/bin/gamed_helper -x u:object_r:gamed_exec:s0|invalid file type -x"
  "private/file_contexts|/system_ext/bin/gamed_helper u:object_r:gamed_exec:s1|invalid MLS context s1"
  # file_contexts against sepolicy_tests.py's path rules: TestSystemTypeViolations
  # (system_file_type under /system_ext), TestDataTypeViolations and TestCoreDataTypeViolations
  # (data_file_type and core_data_file_type under /data, core_data_file_type never under
  # /data/vendor), TestDevTypeViolations (dev_type under /dev).
  "private/file_contexts|/system_ext/bin/gamed_helper u:object_r:vendor_file:s0|('vendor_file', '/system_ext/bin/gamed_helper')"
  "private/file_contexts|/data/gamed(/.*)? u:object_r:gamed_socket:s0|('gamed_socket', '/data/gamed(/.*)?')"
  "private/file_contexts|/data/vendor/gamed(/.*)? u:object_r:system_data_file:s0|('system_data_file', '/data/vendor/gamed(/.*)?')"
  "private/file_contexts|/dev/gamed u:object_r:gamed_socket:s0|('gamed_socket', '/dev/gamed')"
  # property_contexts, as checkfc and property_info_checker read them: a declared type (checkfc
  # -p), a property_type one (property_info_checker), then libpropertyinfoserializer's
  # property_info_file.cpp (types string bool int uint double size enum, match exact or
  # prefix) and trie_builder.cpp (one exact line a name).
  "private/property_contexts|ro.vendor.extension_library2 u:object_r:zan_gt_config_prop:s0|invalid context u:object_r:zan_gt_config_prop:s0"
  "private/property_contexts|sys.games.gt.mode u:object_r:gamed_exec:s0 exact int|does not have property_type attribute"
  "private/property_contexts|sys.games.gt.mode u:object_r:zan_gt_vendor_config_prop:s0 exact float|Type 'float' is not valid"
  "private/property_contexts|sys.games.gt.mode u:object_r:zan_gt_vendor_config_prop:s0 exactly int|Match operation 'exactly' is not valid"
  "private/property_contexts|sys.games.gt.prof u:object_r:zan_gt_vendor_config_prop:s0 exact int|Duplicate exact match detected for 'sys.games.gt.prof'"
  # A vendor that labels the same properties: init builds one trie from every partition's
  # property_contexts, where a second exact line stops the build (trie_builder.cpp) and a
  # longest prefix loses to an exact line; a name of the vendor's own clashes with nothing.
  "vendor_property_contexts|ro.vendor.extension_library u:object_r:vendor_default_prop:s0 exact string|the vendor labels ro.vendor.extension_library exact"
  "vendor_property_contexts|sys.games. u:object_r:vendor_default_prop:s0|passes: warning: the vendor's prefix sys.games."
  "vendor_property_contexts|vendor.gt.mode u:object_r:vendor_default_prop:s0 exact int|passes: sepolicy: "
  # What the device needs, absent: every neverallow still holds.
  # init's CheckPermissions: vendor_init sets only a type the policy lets it set.
  "public/property.te|~system_vendor_config_prop(~system_restricted_prop(|vendor_init lacks set on zan_gt_vendor_config_prop:property_service"
  # init's property service refuses a value its declared type does not parse.
  "private/property_contexts|~exact string~exact int|ro.vendor.extension_library is zan_gt_vendor_config_prop, int: typed int, but the library reads a file name"
  # bionic's property reads map the context's area file.
  "private/system_server.te|~get_prop(system_server, zan_gt_vendor_config_prop)~|system_server lacks getattr map open read on zan_gt_vendor_config_prop:file"
  # connect(2) on a unix socket: write on its file, connectto on the listener's domain.
  "private/system_server.te|~unix_socket_connect(system_server, gamed, gamed)~|system_server lacks write on gamed_socket:sock_file"
  # init labels a socket it creates from file_contexts; /dev/socket's default is socket_device.
  "private/file_contexts|~/dev/socket/gamed ~/dev/socket/gamed-old |/dev/socket/gamed is socket_device"
  # A name no line covers falls to default_prop, which only init may set.
  "private/property_contexts|~sched.colocate.enable ~sched.colocate.enabled |sched.colocate.enable: no property_contexts line labels it"
  # TARGET_COPY_OUT_SYSTEM_EXT defaults to system/system_ext: the daemon is then at
  # /system/system_ext/bin/gamed, and init starts a service only through a transition.
  "private/file_contexts|~/(system_ext|system/system_ext)/bin/gamed~/system_ext/bin/gamed|/system/system_ext/bin/gamed is labelled system_file: no transition to gamed"
  # The daemon's .rc: init's socket types, its uid names (android_filesystem_config.h), the
  # label of the file it runs, and the system process's write on the socket it makes.
  "gamed.rc|~ seqpacket ~ stream |socket gamed is stream, but the library connects with SOCK_SEQPACKET"
  "gamed.rc|~user system~user gamed|user gamed: no such Android uid"
  "gamed.rc|~service gamed /system_ext/bin/gamed~service gamed /system/bin/gamed|runs /system/bin/gamed, labelled system_file"
  "gamed.rc|~0660 system system~0660 root root|the system process (uid and gid system) cannot write it"
)

run_row() {
  local row=$1 case=$2 file line expected vendor=()
  # The line may hold a |; the file and the message do not.
  file=${row%%|*} expected=${row##*|}
  line=${row#*|}
  line=${line%|*}
  rm -rf "$case"
  mkdir -p "$case"
  cp -r "$fragments/." "$case/fragments"
  if [ "$file" = vendor_property_contexts ]; then
    echo "$line" >"$case/vendor_property_contexts"
    vendor=(env SEPOLICY_VENDOR_PROPERTY_CONTEXTS="$case/vendor_property_contexts")
  elif [ "${line:0:1}" = "~" ]; then
    python3 - "$case/fragments/$file" "$line" <<'EOF'
import sys
path, edit = sys.argv[1:]
_, old, new = edit.split("~")
text = open(path).read()
if old not in text:
    sys.exit("%s no longer holds %r: update the row" % (path, old))
open(path, "w").write(text.replace(old, new, 1))
EOF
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
