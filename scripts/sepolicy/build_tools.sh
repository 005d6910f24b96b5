#!/usr/bin/env bash
# Builds the platform's own policy checkers from their sources in TOOLS (kept outside the
# project, unchanged) into OUT: libsepolwrap.so for sepolicy_tests.py, checkfc and
# property_info_checker. Debian's static libsepol.a, because the shared library hides the
# policydb internals they use; Android's libselinux (the property backend) and libbase from
# Debian's android-* packages. Each is rebuilt only when a source is newer.
# file_lookup and property_lookup, this project's own, label a path or a property as the device
# does, with the same libselinux and the platform's property parser.
# Usage: scripts/sepolicy/build_tools.sh TOOLS OUT
set -euo pipefail
tools=$1 out=$2
mkdir -p "$out"
libdir=/usr/lib/$(gcc -print-multiarch)
android=$libdir/android
libsepol=$libdir/libsepol.a
[ -f "$libsepol" ] || { echo "sepolicy-check: $libsepol missing (package libsepol-dev)" >&2; exit 2; }
tests=$tools/sepolicy/tests props=$tools/property_service
missing=0
for source in "$tests/sepol_wrap.cpp" "$tests/policy.py" "$tests/sepolicy_tests.py" \
  "$tools/sepolicy/tools/checkfc.c" "$props/property_info_checker/property_info_checker.cpp" \
  "$props/libpropertyinfoparser/property_info_parser.cpp" \
  "$props/libpropertyinfoserializer/property_info_serializer.cpp"; do
  [ -f "$source" ] || { echo "sepolicy-check: $source: no such file (TOOLS is the platform's sepolicy-tools)" >&2; missing=1; }
done
[ $missing -eq 0 ] || exit 2

# Whether OUTPUT is older than any of the files after it.
stale() {
  local output=$1 source
  shift
  [ -f "$output" ] || return 0
  for source in "$@"; do
    [ "$source" -nt "$output" ] && return 0
  done
  return 1
}
# Their sources predate these warnings; they are not this project's to fix.
flags=(-O2 -w -I/usr/include/android -L"$android" -Wl,-rpath,"$android")

if stale "$out/libsepolwrap.so" "$tests/sepol_wrap.cpp" "$tests/include/sepol_wrap.h"; then
  g++ "${flags[@]}" -shared -fPIC -include memory -I"$tests/include" "$tests/sepol_wrap.cpp" \
    "$libsepol" -lbase -Wl,--no-undefined -o "$out/libsepolwrap.so"
fi
if stale "$out/checkfc" "$tools/sepolicy/tools/checkfc.c"; then
  gcc "${flags[@]}" "$tools/sepolicy/tools/checkfc.c" "$libsepol" -lselinux -o "$out/checkfc"
fi
here=$(dirname "$0")
if stale "$out/file_lookup" "$here/file_lookup.c"; then
  gcc "${flags[@]}" "$here/file_lookup.c" -lselinux -o "$out/file_lookup"
fi
checker_sources=("$props/property_info_checker/property_info_checker.cpp"
  "$props/libpropertyinfoparser/property_info_parser.cpp" "$props"/libpropertyinfoserializer/*.cpp)
if stale "$out/property_info_checker" "${checker_sources[@]}" "$props"/*/*.h "$props"/*/include/*/*.h; then
  g++ "${flags[@]}" -std=c++17 -include memory -include cstring -include algorithm \
    -I"$props/libpropertyinfoparser/include" -I"$props/libpropertyinfoserializer/include" \
    -I"$props/libpropertyinfoserializer" "${checker_sources[@]}" "$libsepol" -lbase \
    -o "$out/property_info_checker"
fi
parser_sources=("$props/libpropertyinfoparser/property_info_parser.cpp" "$props"/libpropertyinfoserializer/*.cpp)
if stale "$out/property_lookup" "$here/property_lookup.cpp" "${parser_sources[@]}"; then
  g++ "${flags[@]}" -std=c++17 -include memory -include cstring -include algorithm \
    -I"$props/libpropertyinfoparser/include" -I"$props/libpropertyinfoserializer/include" \
    -I"$props/libpropertyinfoserializer" "$here/property_lookup.cpp" "${parser_sources[@]}" -lbase \
    -o "$out/property_lookup"
fi
