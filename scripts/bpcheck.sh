#!/usr/bin/env bash
# Loads Android.bp with Debian's packaged Soong (scripts/bpcheck): unknown properties, wrong
# types, dependencies a variant cannot have. Skipped, with a message, when the Go packages
# cannot be had.
# Usage: scripts/bpcheck.sh BUILD_DIR
set -euo pipefail
build=$1
packages=(golang-go golang-android-soong-dev golang-github-google-blueprint-dev
  golang-github-golang-protobuf-1-3-dev)
if ! scripts/deps.sh "${packages[@]}" 2>/dev/null; then
  echo "Android.bp load check skipped: needs the Debian packages ${packages[*]}" >&2
  exit 0
fi
mkdir -p "$build"
root=$(pwd)
(cd scripts/bpcheck && GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE="$root/$build/gocache" \
  go build -o "$root/$build/bpcheck" .)
"$build/bpcheck" .
