#!/usr/bin/env python3
"""Finds the vendor's own labels for the properties that system_ext labels exact.

A property's label is its exact line if it has one, else its longest prefix line, over every
partition's property_contexts together. A vendor line for one of these names:
- exact: the device build stops (the platform's checker refuses two exact lines for a name);
- the prefix that would label the name without system_ext: the build passes, the exact line
  wins, and every vendor domain that read the property under the vendor's type is denied.
Exits 1 on an exact clash; prints the prefix case as a warning.

Usage: vendor_clash.py PLATFORM SYSTEM_EXT VENDOR
"""
import sys


def lines(path):
    with open(path) as f:
        for number, text in enumerate(f, 1):
            fields = text.split()
            if fields and not fields[0].startswith("#") and len(fields) >= 2:
                match = fields[2] if len(fields) > 2 else "prefix"
                yield number, fields[0], fields[1], match


def main():
    platform, system_ext, vendor = sys.argv[1:4]
    ours = [(n, name, ctx) for n, name, ctx, match in lines(system_ext) if match == "exact"]
    platform_prefixes = [name for _, name, _, match in lines(platform) if match == "prefix"]
    theirs = list(lines(vendor))
    clashes = 0
    for our_line, name, ctx in ours:
        longest = max((p for p in platform_prefixes if name.startswith(p)), key=len, default="")
        for line, vname, vctx, match in theirs:
            where = "%s:%d" % (vendor, line)
            ours_at = "%s:%d" % (system_ext, our_line)
            if match == "exact" and vname == name:
                print("%s: the vendor labels %s exact (%s), as %s does (%s): a device build "
                      "stops with \"Duplicate exact match detected for '%s'\". Remove the "
                      "vendor's line and let its domains read %s (docs/device.md)"
                      % (where, name, vctx, ours_at, ctx, name, ctx.split(":")[2]),
                      file=sys.stderr)
                clashes += 1
            elif match == "prefix" and name.startswith(vname) and len(vname) > len(longest):
                print("%s: warning: the vendor's prefix %s (%s) would label %s, but the exact "
                      "line at %s wins: every vendor domain that reads %s under %s is denied "
                      "until the vendor's policy grants it get_prop on %s (docs/device.md)"
                      % (where, vname, vctx, name, ours_at, name, vctx.split(":")[2],
                         ctx.split(":")[2]), file=sys.stderr)
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
