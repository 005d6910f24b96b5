#!/usr/bin/env python3
"""What the device must grant the library and its daemon, asserted on the compiled policy.

The neverallows prove that nothing forbidden is allowed; this proves that what the system process, init
and vendor_init need is there. Each path and property is looked up as the device does: paths
through every partition's file_contexts (file_lookup, the platform's libselinux) under both
system_ext layouts, properties through every partition's property_contexts built into the trie
init maps (property_lookup, the platform's parser). Then the daemon's .rc against the library's
socket type, the platform's uid names, the labels of its executable and the system process's access.

Usage: device_needs.py TESTS_DIR LIBSEPOLWRAP POLICY FILE_LOOKUP PROPERTY_LOOKUP RC HEADER
         --fc FILE_CONTEXTS... --pc PROPERTY_CONTEXTS...
"""
import re
import subprocess
import sys

# The system process reads a property by mapping its context's area file read-only (bionic's system
# properties, the platform's get_prop macro).
READ = {"file": {"read", "open", "getattr", "map"}}
# init's property service asks the policy for set on the context before it stores a value
# (CheckPermissions: "Do not have permissions to set").
SET = {"property_service": {"set"}}

# name: (value type the library parses, who sets it, what the library does with it)
PROPERTIES = {
    "ro.vendor.extension_library": ("string", "vendor_init", "a file name for dlopen"),
    "sys.games.gt.prof": ("int", "vendor_init", "the profile number"),
    "sched.colocate.enable": ("int", "vendor_init", "0 turns colocation off"),
    "debug.enable.gamed": ("string", None, "a number, gamed mode"),
    "persist.debug.gtlogs_enable": ("string", None, "1 or true, the debug log"),
}

# Where init starts the daemon: system_ext is its own image at /system_ext, or, on a device
# without one (TARGET_COPY_OUT_SYSTEM_EXT defaults to system/system_ext), inside system.
DAEMON_PATHS = ["/system_ext/bin/gamed", "/system/system_ext/bin/gamed"]
DAEMON_DOMAIN = "gamed"
SOCKET_PATH = "/dev/socket/gamed"
SYSTEM_PROCESS = "system_server"

# The user-space uid names init's `user`, `group` and `socket` accept: the platform's
# android_filesystem_config.h (AID_*); any other name and init drops the service.
ANDROID_IDS = set("""
root system radio bluetooth graphics input audio camera log compass mount wifi adb install
media dhcp sdcard_rw vpn keystore usb drm mdnsr gps media_rw mtp drmrpc nfc sdcard_r clat
loop_radio mediadrm package_info sdcard_pics sdcard_av sdcard_all logd shared_relro dbus tlsdate
mediaex audioserver metrics_coll metricsd webserv debuggerd mediacodec cameraserver firewall
trunks nvram dns dns_tether webview_zygote vehicle_network media_audio media_video media_image
tombstoned media_obb ese ota_update automotive_evs lowpan hsm reserved_disk statsd incidentd
secure_element lmkd llkd iorapd gpu_service network_stack gsid fsverity_cert credstore
external_storage extvm_user prng_seeder uwb_system shell cache diag net_bt_admin net_bt inet
net_raw net_admin net_bw_stats net_bw_acct readproc wakelock uhid readtracefs everybody misc
nobody
""".split())
# The system process runs as uid system in group system (the zygote's fork of system_server).
SYSTEM_UID = "system"
# init's socket types and the socket(2) type each is (init's CreateSocket).
SOCKET_TYPES = {"stream": "SOCK_STREAM", "dgram": "SOCK_DGRAM", "seqpacket": "SOCK_SEQPACKET"}

failures = []


def fail(message):
    failures.append(message)


def lookup(tool, files, names):
    out = subprocess.run([tool] + files + ["--"] + names, check=True, capture_output=True,
                         text=True).stdout
    return {fields[0]: fields[1:] for fields in (line.split() for line in out.splitlines())}


def grants(policy):
    """Every allow rule, attributes expanded: (source, target, class) -> permissions."""
    table = {}
    for rule in policy.QueryExpandedTERule():
        table.setdefault((rule.sctx, rule.tctx, rule.tclass), set()).update(rule.perms)
    return table


def need(table, subject, target, classes, why, fix):
    for tclass, perms in classes.items():
        missing = perms - table.get((subject, target, tclass), set())
        if missing:
            fail("%s lacks %s on %s:%s (%s): %s" % (subject, " ".join(sorted(missing)), target,
                                                    tclass, why, fix))


def check_properties(table, labels):
    for name, (value_type, setter, use) in PROPERTIES.items():
        target, declared = labels[name]
        where = "%s is %s, %s" % (name, target, declared)
        if target == "default_prop":
            fail("%s: no property_contexts line labels it, so it falls to default_prop, which "
                 "only init may set; label it in sepolicy/private/property_contexts" % name)
        if declared != value_type:
            fail("%s: typed %s, but the library reads %s: init's property service refuses a "
                 "value its type does not parse (\"Property type check failed\"); type it %s"
                 % (where, declared, use, value_type))
        need(table, SYSTEM_PROCESS, target, READ, where, "the system process reads it as unset; grant "
             "get_prop(%s, %s) in sepolicy/private/system_server.te" % (SYSTEM_PROCESS, target))
        if setter:
            need(table, setter, target, SET, where + "; set from the vendor's build.prop",
                 "init logs \"Do not have permissions to set\"; declare the type with "
                 "system_vendor_config_prop (sepolicy/public/property.te)")


def check_daemon(table, labels):
    for path in DAEMON_PATHS:
        (exec_type,) = labels[path]
        entered = {s for (s, t, c), p in table.items()
                   if t == exec_type and c == "file" and "entrypoint" in p}
        if DAEMON_DOMAIN not in entered:
            fail("%s is labelled %s: no transition to %s from it, so init will not start the "
                 "daemon; label /(system_ext|system/system_ext)/bin/gamed gamed_exec in "
                 "sepolicy/private/file_contexts (a device without a system_ext image installs "
                 "it under /system/system_ext)" % (path, exec_type, DAEMON_DOMAIN))
            continue
        need(table, "init", exec_type, {"file": {"execute", "read", "open", "getattr"}},
             path, "init_daemon_domain(%s)" % DAEMON_DOMAIN)
        need(table, "init", DAEMON_DOMAIN, {"process": {"transition"}}, path,
             "init_daemon_domain(%s)" % DAEMON_DOMAIN)
    (socket_type,) = labels[SOCKET_PATH]
    if socket_type == "socket_device":
        fail("%s is socket_device: no file_contexts line labels it, so init gives it the "
             "platform's default; add \"%s u:object_r:gamed_socket:s0\" to "
             "sepolicy/private/file_contexts" % (SOCKET_PATH, SOCKET_PATH))
    fix = "grant unix_socket_connect(%s, gamed, %s) in sepolicy/private/system_server.te" % (
        SYSTEM_PROCESS, DAEMON_DOMAIN)
    # connect(2) on a unix socket: write on its file, connectto on the listening domain; the
    # policy's unix_stream_socket class covers SOCK_SEQPACKET too.
    need(table, SYSTEM_PROCESS, socket_type, {"sock_file": {"write"}}, SOCKET_PATH + " is " + socket_type,
         fix)
    need(table, SYSTEM_PROCESS, DAEMON_DOMAIN, {"unix_stream_socket": {"connectto"}}, SOCKET_PATH, fix)


def library_socket_type(header):
    with open(header) as f:
        match = re.search(r"kGamedSocketType\s*=\s*(SOCK_[A-Z]+)", f.read())
    if not match:
        sys.exit("device_needs: %s holds no kGamedSocketType" % header)
    return match.group(1)


def check_rc(rc, header, labels):
    wanted = library_socket_type(header)
    service, options = None, []
    with open(rc) as f:
        for number, text in enumerate(f, 1):
            words = text.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "service":
                service = (number, words)
            else:
                options.append((number, words))
    if not service or len(service[1]) < 3:
        fail("%s: no service line" % rc)
        return
    number, words = service
    path = words[2]
    if path not in DAEMON_PATHS:
        (label,) = labels.get(path, ["(not looked up)"])
        fail("%s:%d: service %s runs %s, labelled %s: init needs a transition from the file's "
             "label, only %s have gamed_exec; run /system_ext/bin/gamed"
             % (rc, number, words[1], path, label, " and ".join(DAEMON_PATHS)))
    sockets = 0
    for number, words in options:
        where = "%s:%d" % (rc, number)
        if words[0] in ("user", "group"):
            for name in words[1:]:
                if name not in ANDROID_IDS:
                    fail("%s: %s %s: no such Android uid (android_filesystem_config.h), init "
                         "drops the service; use system" % (where, words[0], name))
        if words[0] == "socket":
            sockets += 1
            if len(words) < 6:
                fail("%s: socket needs a name, type, mode, user and group" % where)
                continue
            name, kind, mode, owner, group = words[1:6]
            if SOCKET_TYPES.get(kind.split("+")[0]) != wanted:
                fail("%s: socket %s is %s, but the library connects with %s "
                     "(src/gamed/gamed_client.h): AF_UNIX refuses a connect across types; "
                     "write %s" % (where, name, kind, wanted,
                                   [k for k, v in SOCKET_TYPES.items() if v == wanted][0]))
            for who in (owner, group):
                if who not in ANDROID_IDS:
                    fail("%s: socket owner %s: no such Android uid" % (where, who))
            bits = int(mode, 8)
            if not ((owner == SYSTEM_UID and bits & 0o200) or (group == SYSTEM_UID and bits & 0o020)
                    or bits & 0o002):
                fail("%s: socket %s %s %s %s: the system process (uid and gid %s) cannot write it, so "
                     "its connect is refused; write 0660 system system"
                     % (where, name, mode, owner, group, SYSTEM_UID))
    if sockets == 0:
        fail("%s: the service makes no socket: the system process has nothing to connect to" % rc)


def main():
    args = sys.argv[1:]
    tests, library, policy_file, file_lookup, property_lookup, rc, header = args[:7]
    fc = args[args.index("--fc") + 1:args.index("--pc")]
    pc = args[args.index("--pc") + 1:]
    sys.path.insert(0, tests)
    import policy  # noqa: E402  (the platform's, beside its tests)

    rc_path = None
    with open(rc) as f:
        found = re.search(r"^\s*service\s+\S+\s+(\S+)", f.read(), re.M)
        rc_path = found.group(1) if found else None
    paths = DAEMON_PATHS + [SOCKET_PATH] + ([rc_path] if rc_path else [])
    labels = lookup(file_lookup, fc, paths)
    labels.update(lookup(property_lookup, pc, list(PROPERTIES)))
    table = grants(policy.Policy(policy_file, None, library))
    check_properties(table, labels)
    check_daemon(table, labels)
    check_rc(rc, header, labels)
    for message in failures:
        print(message, file=sys.stderr)
    if failures:
        return 1
    print("device needs: %d properties read, set and typed as the library needs, the daemon's "
          "executable under both system_ext layouts, its socket and the system process's connect granted; "
          "%s matches the library's socket, uids and paths" % (len(PROPERTIES), rc))
    return 0


if __name__ == "__main__":
    sys.exit(main())
