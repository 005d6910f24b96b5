package main

import (
	"io/ioutil"
	"strings"
	"testing"
)

// Each row changes the project's own Android.bp or TEST_MAPPING: one way that fails a platform
// tree or a device, which the check must report with the row's words, or (want empty) a change
// that must still pass.
var mutations = []struct {
	name, file, from, to, want string
}{
	{"missing source", "Android.bp", `"src/catalog/lookup.cpp"`, `"src/catalog/lookups.cpp"`,
		`srcs "src/catalog/lookups.cpp": no such file`},
	{"source in a target block", "Android.bp", `srcs: ["src/common/device_path_android.cpp"]`,
		`srcs: ["src/common/device_path_droid.cpp"]`, `no such file`},
	{"glob matching nothing", "Android.bp", `"sim/*.cpp",
        "tests/*_test.cpp",`, `"sim/*.cc",
        "tests/*_test.cpp",`, `srcs glob "sim/*.cc" matches no file`},
	{"recursive glob matching nothing", "Android.bp", `"tests/*_test.cpp"`, `"tests/**/*_tests.cpp"`,
		`glob "tests/**/*_tests.cpp" matches no file`},
	{"version script", "Android.bp", `"src/libzan-gt.map"`, `"src/zan-gt.map"`, `version_script "src/zan-gt.map": no such file`},
	{"dictionary", "Android.bp", `"fuzz/dict/lookup.dict"`, `"fuzz/dict/lookups.dict"`, `dictionary "fuzz/dict/lookups.dict": no such file`},
	{"corpus", "Android.bp", `"fuzz/corpus/catalog/*"`, `"fuzz/corpora/catalog/*"`, `corpus glob "fuzz/corpora/catalog/*" matches no file`},
	{"include folder", "Android.bp", `export_include_dirs: ["include"]`, `export_include_dirs: ["includes"]`, `export_include_dirs "includes": no such folder`},
	{"catalog source", "Android.bp", `src: "examples/device/system/etc/whitelistedapps.xml"`,
		`src: "examples/device/etc/whitelistedapps.xml"`, `src "examples/device/etc/whitelistedapps.xml": no such file`},
	{"catalog file name", "Android.bp", `filename: "whitelistedapps.xml"`, `filename: "whitelisted_apps.xml"`,
		`installs as "whitelisted_apps.xml"`},
	{"catalog without filename", "Android.bp", `src: "examples/device/system/etc/whitelistedapps.xml",
    filename: "whitelistedapps.xml",`, `src: "examples/device/system/etc/whitelistedapps.xml",`,
		`installs as "zan-gt-example-whitelistedapps.xml"`},
	{"catalog named from its source", "Android.bp", `filename: "whitelistedapps.xml",`,
		`filename_from_src: true,`, ``},
	{"catalog sub_dir", "Android.bp", `filename: "whitelistedapps.xml"`, `filename: "whitelistedapps.xml",
    sub_dir: "zan-gt"`, `sub_dir "zan-gt" moves the catalog`},
	{"catalog on system_ext", "Android.bp", `filename: "whitelistedapps.xml"`, `filename: "whitelistedapps.xml",
    system_ext_specific: true`, `system_ext_specific moves the catalog off the system partition`},
	{"library on vendor", "Android.bp", `system_ext_specific: true,
    // The host variant`, `vendor: true,
    // The host variant`, `libzan-gt: installs on /vendor, outside the system process's linker namespace`},
	{"library on product", "Android.bp", `system_ext_specific: true,
    // The host variant`, `product_specific: true,
    // The host variant`, `libzan-gt: installs on /product`},
	{"library on system", "Android.bp", `system_ext_specific: true,
    // The host variant`, `// The host variant`, ``},
	{"misspelt required", "Android.bp", `"libperflock-stub",
        "libzan-gt",
    ],`, `"libperflock_stub",
        "libzan-gt",
    ],`, `required "libperflock_stub" names no module`},
	{"undefined dependency", "Android.bp", `static_libs: ["libjsoncpp"]`, `header_libs: ["libnlohmann_json"]`,
		`"libnlohmann_json"`},
	{"licence naming no module", "Android.bp", `default_applicable_licenses: ["libzan-gt_license"]`,
		`default_applicable_licenses: ["libzan_gt_license"]`, `names no license module`},
	{"licence kind no module defines", "Android.bp", `"SPDX-license-identifier-Apache-2.0"`,
		`"SPDX-license-identifier-Apache-2"`, `depends on undefined module "SPDX-license-identifier-Apache-2"`},
	{"TEST_MAPPING not JSON", "TEST_MAPPING", `"host": true
    },`, `"host": true
    }`, `TEST_MAPPING: invalid character`},
	{"TEST_MAPPING unknown test", "TEST_MAPPING", `"name": "libzan-gt_test"`, `"name": "libzan-gt_tests"`,
		`"libzan-gt_tests" is no module of Android.bp`},
	{"TEST_MAPPING host test without host", "TEST_MAPPING", `"host": true`, `"host": false`,
		`libzan-gt_test is a host test: it needs "host": true`},
	{"TEST_MAPPING device test with host", "TEST_MAPPING", `"name": "libzan-gt_device_test"`,
		`"name": "libzan-gt_device_test", "host": true`, `is a device test`},
	{"TEST_MAPPING names no test", "TEST_MAPPING", `"name": "libzan-gt_device_test"`, `"name": "libzan-gt"`,
		`libzan-gt is a cc_library_shared, not a test module`},
	{"test in no suite", "Android.bp", `test_suites: ["general-tests"],`, ``,
		`libzan-gt_test is in no test suite that presubmit runs`},
}

func projectFiles(t *testing.T) (string, map[string][]byte) {
	files, err := sourceFiles("../..")
	if err != nil {
		t.Fatal(err)
	}
	bp, err := ioutil.ReadFile("../../Android.bp")
	if err != nil {
		t.Fatal(err)
	}
	return string(bp), files
}

func TestProjectPasses(t *testing.T) {
	bp, files := projectFiles(t)
	if errs := check(bp, files); len(errs) > 0 {
		t.Fatalf("the project's own files fail: %v", errs)
	}
}

func TestEachMutationIsCaught(t *testing.T) {
	for _, row := range mutations {
		t.Run(row.name, func(t *testing.T) {
			bp, files := projectFiles(t)
			text := bp
			if row.file != "Android.bp" {
				text = string(files[row.file])
			}
			if !strings.Contains(text, row.from) {
				t.Fatalf("%s no longer holds %q: update the row", row.file, row.from)
			}
			text = strings.Replace(text, row.from, row.to, 1)
			copied := map[string][]byte{}
			for k, v := range files {
				copied[k] = v
			}
			if row.file == "Android.bp" {
				bp = text
			} else {
				copied[row.file] = []byte(text)
			}
			errs := check(bp, copied)
			if row.want == "" {
				if len(errs) > 0 {
					t.Errorf("refused: %v", errs)
				}
				return
			}
			for _, err := range errs {
				if strings.Contains(err.Error(), row.want) {
					return
				}
			}
			t.Errorf("not caught as %q; the check said %v", row.want, errs)
		})
	}
}

// docs/device.md's recipe for a catalog the build checks, as a maker copies it into the
// device's Android.bp beside the device's whitelistedapps.xml: it must load as written, and a
// tool the command names but does not list must fail.
func TestDeviceRecipe(t *testing.T) {
	page, err := ioutil.ReadFile("../../docs/device.md")
	if err != nil {
		t.Fatal(err)
	}
	recipe := ""
	lines := strings.Split(string(page), "\n")
	for i, line := range lines {
		if line != "    genrule {" {
			continue
		}
		for ; i < len(lines) && (lines[i] == "" || strings.HasPrefix(lines[i], "    ")); i++ {
			recipe += strings.TrimPrefix(lines[i], "    ") + "\n"
		}
		break
	}
	if !strings.Contains(recipe, "prebuilt_etc {") {
		t.Fatalf("docs/device.md holds no genrule recipe with its prebuilt_etc; found %q", recipe)
	}
	for _, row := range []struct{ name, from, to, want string }{
		{"as written", "", "", ""},
		{"a tool the command names but does not list", "$(location zan-gt)", "$(location zan_gt)",
			`unknown location label "zan_gt"`},
		{"the checked file installed under another name", `filename: "whitelistedapps.xml"`,
			`filename: "mydevice.xml"`, `installs as "mydevice.xml"`},
	} {
		t.Run(row.name, func(t *testing.T) {
			bp, files := projectFiles(t)
			if !strings.Contains(recipe, row.from) {
				t.Fatalf("the recipe no longer holds %q: update the row", row.from)
			}
			copied := map[string][]byte{"whitelistedapps.xml": []byte("<catalog/>\n")}
			for k, v := range files {
				copied[k] = v
			}
			errs := check(bp+"\n"+strings.Replace(recipe, row.from, row.to, 1), copied)
			if row.want == "" {
				if len(errs) > 0 {
					t.Errorf("the recipe fails: %v", errs)
				}
				return
			}
			for _, err := range errs {
				if strings.Contains(err.Error(), row.want) {
					return
				}
			}
			t.Errorf("not caught as %q; the check said %v", row.want, errs)
		})
	}
}

func TestGlobs(t *testing.T) {
	for _, row := range []struct {
		glob, file string
		match      bool
	}{
		{"tools/**/*.cpp", "tools/cli/main.cpp", true},
		{"tools/**/*.cpp", "tools/main.cpp", true},
		{"tools/**/*.cpp", "tools/cli/main.h", false},
		{"tools/*.cpp", "tools/cli/main.cpp", false},
		{"tests/dlopen_*_test.cpp", "tests/dlopen_catalog_test.cpp", true},
		{"fuzz/corpus/catalog/*", "fuzz/corpus/catalog/seed-1", true},
		{"fuzz/corpus/catalog/*", "fuzz/corpus/catalogue/seed-1", false},
		{"src/a+b.cpp", "src/aab.cpp", false},
	} {
		if got := globPattern(row.glob).MatchString(row.file); got != row.match {
			t.Errorf("%s against %s: %v, want %v", row.glob, row.file, got, row.match)
		}
	}
}
