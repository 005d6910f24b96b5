// bpcheck loads Android.bp the way a platform build does, with Debian's packaged (older) Soong:
// the C++ and prebuilt module types are registered, the platform libraries the file names are
// stand-in modules, and every module is resolved for the device and the build host. It reports
// unknown properties, values of the wrong type and dependencies that a variant cannot have
// (a host module that needs a device-only library, for one).
//
// Usage: bpcheck SOURCE_ROOT
package main

import (
	"fmt"
	"io/ioutil"
	"os"
	"path/filepath"
	"strings"

	"android/soong/android"
	"android/soong/cc"
	"android/soong/etc"
)

// The platform's libraries as the file uses them: the ones a platform tree builds for the host
// too are host_supported, as there. bionic's libc, libm and libdl come from Soong's own list,
// device only.
const standIns = `
cc_library {
    name: "libcutils",
    host_supported: true,
}
cc_library {
    name: "liblog",
    host_supported: true,
}
cc_library {
    name: "libxml2",
    host_supported: true,
}
cc_library {
    name: "libbase",
    host_supported: true,
}
cc_library_static {
    name: "libgmock",
    host_supported: true,
}
cc_library_static {
    name: "libgtest",
    host_supported: true,
}
cc_library_static {
    name: "libgtest_main",
    host_supported: true,
}
cc_library_static {
    name: "libFuzzer",
    host_supported: true,
}
cc_library_headers {
    name: "libnlohmann_json",
    host_supported: true,
}
`

// The source tree as the build sees it, so that globs and file references resolve.
func sourceFiles(root string) (map[string][]byte, error) {
	files := map[string][]byte{}
	err := filepath.Walk(root, func(path string, info os.FileInfo, err error) error {
		if err != nil {
			return err
		}
		rel, _ := filepath.Rel(root, path)
		if info.IsDir() {
			if rel != "." && (strings.HasPrefix(rel, "build") || strings.HasPrefix(info.Name(), ".")) {
				return filepath.SkipDir
			}
			return nil
		}
		if rel == "Android.bp" {
			return nil
		}
		data, err := ioutil.ReadFile(path)
		files[rel] = data
		return err
	})
	return files, err
}

func min(a, b int) int {
	if a < b {
		return a
	}
	return b
}

func report(stage string, errs []error) {
	if len(errs) == 0 {
		return
	}
	for _, err := range errs {
		// The first two lines say what is wrong; the rest lists every variant Soong has.
		lines := strings.SplitN(err.Error(), "\n", 3)
		fmt.Fprintf(os.Stderr, "%s: %s\n", stage, strings.Join(lines[:min(2, len(lines))], "\n"))
	}
	os.Exit(1)
}

func main() {
	if len(os.Args) != 2 {
		fmt.Fprintln(os.Stderr, "usage: bpcheck SOURCE_ROOT")
		os.Exit(2)
	}
	root := os.Args[1]
	bp, err := ioutil.ReadFile(filepath.Join(root, "Android.bp"))
	if err == nil {
		var files map[string][]byte
		files, err = sourceFiles(root)
		if err == nil {
			check(string(bp), files)
			return
		}
	}
	fmt.Fprintln(os.Stderr, "bpcheck:", err)
	os.Exit(2)
}

func check(bp string, files map[string][]byte) {
	buildDir, err := ioutil.TempDir("", "bpcheck")
	if err != nil {
		fmt.Fprintln(os.Stderr, "bpcheck:", err)
		os.Exit(2)
	}
	defer os.RemoveAll(buildDir)

	// Soong's own stand-ins for the toolchain and bionic. Its list knows host fuzzers' runtime
	// only for the device; a platform tree builds it for the host too.
	deps := strings.Replace(cc.GatherRequiredDepsForTest(android.Android),
		`name: "libclang_rt.fuzzer-x86_64",`,
		`name: "libclang_rt.fuzzer-x86_64", host_supported: true,`, 1)
	config := android.TestArchConfig(buildDir, nil, bp+standIns+deps, files)
	ctx := cc.CreateTestContext()
	ctx.RegisterModuleType("cc_test_host", cc.TestHostFactory)
	ctx.RegisterModuleType("prebuilt_etc", etc.PrebuiltEtcFactory)
	ctx.Register(config)

	_, errs := ctx.ParseFileList(".", []string{"Android.bp"})
	report("parse", errs)
	_, errs = ctx.PrepareBuildActions(config)
	report("resolve", errs)

	fmt.Println("Android.bp: every module loaded and resolved for the device and the host")
}
