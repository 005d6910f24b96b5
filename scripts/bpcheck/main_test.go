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
	// android/paths.go: a platform build stops on a path property naming no file ("module
	// source path ... does not exist"); the packaged Soong's test config lets it through.
	{"missing source", "Android.bp", `"src/catalog/lookup.cpp"`, `"src/catalog/lookups.cpp"`,
		`srcs "src/catalog/lookups.cpp": no such file`},
	// srcs is arch_variant: target: { android: { srcs } } reaches the device variant, held alike.
	{"source in a target block", "Android.bp", `srcs: ["src/common/device_path_android.cpp"]`,
		`srcs: ["src/common/device_path_droid.cpp"]`, `no such file`},
	// android/paths.go expands a glob that matches nothing to no files, without a word: the
	// module builds without the tests it meant.
	{"glob matching nothing", "Android.bp", `"sim/*.cpp",
        "tests/*_test.cpp",`, `"sim/*.cc",
        "tests/*_test.cpp",`, `srcs glob "sim/*.cc" matches no file`},
	// blueprint's pathtools: ** spans any depth of folders, and still matches nothing here.
	{"recursive glob matching nothing", "Android.bp", `"tests/*_test.cpp"`, `"tests/**/*_tests.cpp"`,
		`glob "tests/**/*_tests.cpp" matches no file`},
	// cc/linker.go: version_script, the library's exported symbols, is a path property.
	{"version script", "Android.bp", `"src/libzan-gt.map"`, `"src/zan-gt.map"`, `version_script "src/zan-gt.map": no such file`},
	// cc/fuzz.go: cc_fuzz's dictionary is a path property, its corpus a list of globs.
	{"dictionary", "Android.bp", `"fuzz/dict/lookup.dict"`, `"fuzz/dict/lookups.dict"`, `dictionary "fuzz/dict/lookups.dict": no such file`},
	{"corpus", "Android.bp", `"fuzz/corpus/catalog/*"`, `"fuzz/corpora/catalog/*"`, `corpus glob "fuzz/corpora/catalog/*" matches no file`},
	// cc/library.go: export_include_dirs are module source paths, held as srcs are.
	{"include folder", "Android.bp", `export_include_dirs: ["include"]`, `export_include_dirs: ["includes"]`, `export_include_dirs "includes": no such folder`},
	// etc/prebuilt_etc.go: prebuilt_etc's src is a path property.
	{"catalog source", "Android.bp", `src: "examples/device/system/etc/whitelistedapps.xml"`,
		`src: "examples/device/etc/whitelistedapps.xml"`, `src "examples/device/etc/whitelistedapps.xml": no such file`},
	// etc/prebuilt_etc.go installs as filename, else src's base name with filename_from_src,
	// else the module's name; the library opens /system/etc/whitelistedapps.xml alone.
	{"catalog file name", "Android.bp", `filename: "whitelistedapps.xml"`, `filename: "whitelisted_apps.xml"`,
		`installs as "whitelisted_apps.xml"`},
	{"catalog without filename", "Android.bp", `src: "examples/device/system/etc/whitelistedapps.xml",
    filename: "whitelistedapps.xml",`, `src: "examples/device/system/etc/whitelistedapps.xml",`,
		`installs as "zan-gt-example-whitelistedapps.xml"`},
	{"catalog named from its source", "Android.bp", `filename: "whitelistedapps.xml",`,
		`filename_from_src: true,`, ``},
	// etc/prebuilt_etc.go: sub_dir installs under etc/SUB_DIR.
	{"catalog sub_dir", "Android.bp", `filename: "whitelistedapps.xml"`, `filename: "whitelistedapps.xml",
    sub_dir: "zan-gt"`, `installs under /system/etc/zan-gt`},
	// build/soong's etc: relative_install_path is sub_dir's other name.
	{"catalog relative_install_path", "Android.bp", `filename: "whitelistedapps.xml"`, `filename: "whitelistedapps.xml",
    relative_install_path: "zan-gt"`, `installs under /system/etc/zan-gt`},
	// build/soong's xml: prebuilt_etc_xml installs as prebuilt_etc does and checks the XML.
	{"catalog as prebuilt_etc_xml", "Android.bp", `prebuilt_etc {
    name: "zan-gt-example-whitelistedapps.xml",`, `prebuilt_etc_xml {
    name: "zan-gt-example-whitelistedapps.xml",`, ``},
	// android/module.go: system_ext_specific installs on /system_ext, so the catalog lands in
	// /system_ext/etc.
	{"catalog on system_ext", "Android.bp", `filename: "whitelistedapps.xml"`, `filename: "whitelistedapps.xml",
    system_ext_specific: true`, `system_ext_specific moves the catalog off the system partition`},
	// system/linkerconfig's systemdefault namespace: on a Treble device the system process
	// loads from /system/${LIB} and /system_ext/${LIB} only.
	{"library on vendor", "Android.bp", `system_ext_specific: true,
    // The host variant`, `vendor: true,
    // The host variant`, `libzan-gt: installs on /vendor, outside the system process's linker namespace`},
	{"library on product", "Android.bp", `system_ext_specific: true,
    // The host variant`, `product_specific: true,
    // The host variant`, `libzan-gt: installs on /product`},
	{"library on system", "Android.bp", `system_ext_specific: true,
    // The host variant`, `// The host variant`, ``},
	// What the product installs and Soong does not: the apex mutator makes a module without
	// //apex_available:platform uninstallable on the platform; enabled and installable.
	{"library only for an APEX", "Android.bp", `system_ext_specific: true,
    // The host variant`, `system_ext_specific: true,
    apex_available: ["com.android.gt"],
    // The host variant`, `libzan-gt, which Android.bp never installs: apex_available without`},
	{"library disabled", "Android.bp", `system_ext_specific: true,
    // The host variant`, `system_ext_specific: true,
    enabled: false,
    // The host variant`, `libzan-gt, which Android.bp never installs: enabled: false`},
	{"library not installable", "Android.bp", `system_ext_specific: true,
    // The host variant`, `system_ext_specific: true,
    installable: false,
    // The host variant`, `libzan-gt, which Android.bp never installs: installable: false`},
	{"a module the product leaves out not installable", "Android.bp", `name: "libzan-gt_device_test",
    defaults: ["libzan-gt-defaults"],`, `name: "libzan-gt_device_test",
    defaults: ["libzan-gt-defaults"],
    installable: false,`, ``},
	// A host module's required installs the host variant of the module it names.
	{"library without its host variant", "Android.bp", `    // The host variant is what zan-gt loads to lint a catalog during the build.
    host_supported: true,
`, ``, `required "libzan-gt" has no host variant`},
	// android/module.go: required names modules installed with this one; a name no module
	// defines stops a platform build.
	{"misspelt required", "Android.bp", `"libperflock-stub",
        "libzan-gt",
    ],`, `"libperflock_stub",
        "libzan-gt",
    ],`, `required "libperflock_stub" names no module`},
	// blueprint: a dependency on a module no Android.bp defines ("depends on undefined module").
	{"undefined dependency", "Android.bp", `static_libs: ["libjsoncpp"]`, `header_libs: ["libnlohmann_json"]`,
		`"libnlohmann_json"`},
	// build/soong's package module: default_applicable_licenses names license modules.
	{"licence naming no module", "Android.bp", `default_applicable_licenses: ["libzan-gt_license"]`,
		`default_applicable_licenses: ["libzan_gt_license"]`, `names no license module`},
	// build/soong/licenses/Android.bp defines the license_kind modules a license may name.
	{"licence kind no module defines", "Android.bp", `"SPDX-license-identifier-Apache-2.0"`,
		`"SPDX-license-identifier-Apache-2"`, `depends on undefined module "SPDX-license-identifier-Apache-2"`},
	// TEST_MAPPING is JSON once its // comment lines are dropped, as atest and presubmit read it.
	{"TEST_MAPPING not JSON", "TEST_MAPPING", `"host": true
    },`, `"host": true
    }`, `TEST_MAPPING: invalid character`},
	// A test group's name is a module of the build; Tradefed finds nothing under another.
	{"TEST_MAPPING unknown test", "TEST_MAPPING", `"name": "libzan-gt_test"`, `"name": "libzan-gt_tests"`,
		`"libzan-gt_tests" is no module of Android.bp`},
	// TEST_MAPPING's "host": true runs the test on the build host: cc_test_host needs it, and a
	// cc_test without host_supported has no host variant to run.
	{"TEST_MAPPING host test without host", "TEST_MAPPING", `"host": true`, `"host": false`,
		`libzan-gt_test is a host test: it needs "host": true`},
	{"TEST_MAPPING device test with host", "TEST_MAPPING", `"name": "libzan-gt_device_test"`,
		`"name": "libzan-gt_device_test", "host": true`, `is a device test`},
	// Test groups name test modules (cc_test, cc_test_host); a library is nothing to run.
	{"TEST_MAPPING names no test", "TEST_MAPPING", `"name": "libzan-gt_device_test"`, `"name": "libzan-gt"`,
		`libzan-gt is a cc_library_shared, not a test module`},
	// Tradefed runs a suite's test from the config Soong writes, unless auto_gen_config is off.
	{"device test without a config", "Android.bp", `name: "libzan-gt_device_test",
    defaults: ["libzan-gt-defaults"],`, `name: "libzan-gt_device_test",
    defaults: ["libzan-gt-defaults"],
    auto_gen_config: false,`, `libzan-gt_device_test: auto_gen_config: false and no test_config`},
	// TEST_MAPPING's imports name folders from the tree's root.
	{"TEST_MAPPING imports a platform folder", "TEST_MAPPING", `"presubmit": [`,
		`"imports": [{"path": "frameworks/base/services/core"}],
  "presubmit": [`, ``},
	{"TEST_MAPPING imports an absolute path", "TEST_MAPPING", `"presubmit": [`,
		`"imports": [{"path": "/frameworks/base"}],
  "presubmit": [`, `path "/frameworks/base": a folder is named from the tree's root`},
	// zan-gt.mk as the product configuration includes it (build/make).
	// build/make stops a product whose PRODUCT_PACKAGES names a module the build lacks.
	{"product names no module", "zan-gt.mk", `PRODUCT_PACKAGES += libzan-gt $(ZAN_GT_CATALOG)`,
		`PRODUCT_PACKAGES += libzan_gt $(ZAN_GT_CATALOG)`, `PRODUCT_PACKAGES names "libzan_gt", no module of Android.bp`},
	// build/make installs on the device only what PRODUCT_PACKAGES names.
	{"product leaves out the catalog", "zan-gt.mk", `PRODUCT_PACKAGES += libzan-gt $(ZAN_GT_CATALOG)`,
		`PRODUCT_PACKAGES += libzan-gt`, `PRODUCT_PACKAGES leaves out zan-gt-example-whitelistedapps.xml`},
	// build/make's config.mk reads SYSTEM_EXT_PRIVATE_SEPOLICY_DIRS for the system_ext policy;
	// a name it does not read sets nothing.
	{"policy variable misspelt", "zan-gt.mk", `SYSTEM_EXT_PRIVATE_SEPOLICY_DIRS +=`,
		`SYSTEM_EXT_PRIVATE_SEPOLICY_DIR +=`, `sets SYSTEM_EXT_PRIVATE_SEPOLICY_DIR, which the build never reads`},
	// system/sepolicy builds the system_ext policy from the folders that variable names.
	{"policy folder missing", "zan-gt.mk", `$(ZAN_GT_DIR)/sepolicy/private`,
		`$(ZAN_GT_DIR)/sepolicy/privat`, `SYSTEM_EXT_PRIVATE_SEPOLICY_DIRS does not name vendor/maker/libzan-gt/sepolicy/private`},
	// build/make's artifact path check matches patterns against paths under PRODUCT_OUT.
	{"artifact path absolute", "zan-gt.mk", `+= system/etc/whitelistedapps.xml`,
		`+= /system/etc/whitelistedapps.xml`, `entry "/system/etc/whitelistedapps.xml": the patterns are relative to PRODUCT_OUT`},
	// The platform's vendor_init.te: vendor_init never sets persist_debug_prop.
	{"debug log from the vendor's build.prop", "zan-gt.mk", `PRODUCT_PACKAGES +=`,
		`PRODUCT_VENDOR_PROPERTIES += persist.debug.gtlogs_enable=1
PRODUCT_PACKAGES +=`, `PRODUCT_VENDOR_PROPERTIES sets persist.debug.gtlogs_enable: vendor_init may not set persist_debug_prop`},
	// check_prop_prefix.py holds vendor and odm property_contexts to vendor names.
	{"fragments as vendor policy", "zan-gt.mk", `SYSTEM_EXT_PRIVATE_SEPOLICY_DIRS +=`,
		`BOARD_VENDOR_SEPOLICY_DIRS +=`, `BOARD_VENDOR_SEPOLICY_DIRS names vendor/maker/libzan-gt/sepolicy/private`},
	// build/make reads product makefiles as GNU make does: a syntax error stops every build.
	{"product makefile not make", "zan-gt.mk", `ZAN_GT_DIR :=`, `ifeq (
ZAN_GT_DIR :=`, `GNU make refuses it`},
	// Tradefed runs a TEST_MAPPING test from its test_suites: general-tests or device-tests.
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
	page, err := ioutil.ReadFile("../../" + recipePage)
	if err != nil {
		t.Fatal(err)
	}
	recipe, err := deviceRecipe(page)
	if err != nil {
		t.Fatal(err)
	}
	for _, row := range []struct{ name, from, to, want string }{
		{"as written", "", "", ""},
		// genrule: $(location X) resolves only a tool the tools property lists.
		{"a tool the command names but does not list", "$(location zan-gt)", "$(location zan_gt)",
			`unknown location label "zan_gt"`},
		// The build's sandbox has no host tools on PATH; $(out) is what installs.
		{"the tool by bare name", "$(location zan-gt) check", "zan-gt check", `cmd runs zan-gt by bare name`},
		{"the report into $(out)", "&& cp $(in) $(out)", "> $(out)", `cmd writes into $(out)`},
		// etc/prebuilt_etc.go installs the checked file as filename; the library reads one name.
		{"the checked file installed under another name", `filename: "whitelistedapps.xml"`,
			`filename: "mydevice.xml"`, `installs as "mydevice.xml"`},
	} {
		t.Run(row.name, func(t *testing.T) {
			bp, files := projectFiles(t)
			if !strings.Contains(recipe, row.from) {
				t.Fatalf("the recipe no longer holds %q: update the row", row.from)
			}
			errs := check(withRecipe(bp, strings.Replace(recipe, row.from, row.to, 1), files))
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
		// blueprint's pathtools: * stays in one folder, ** spans any number, none included;
		// every other character is itself.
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

// Each row changes how Android.bp compiles the library; the sources are the project's own.
func TestCompile(t *testing.T) {
	for _, row := range []struct{ name, from, to, want string }{
		{"as written", "", "", ""},
		// Soong's stl: "none" leaves the module without the C++ library's headers.
		{"no C++ library", `cpp_std: "c++17",
    cppflags: [`, `cpp_std: "c++17",
    stl: "none",
    cppflags: [`, `file not found`},
		// external/libxml2 exports the libxml/ headers to the modules that list it.
		{"libxml2 not listed", `"liblog",
        "libxml2",
    ],`, `"liblog",
    ],`, `is exported by libxml2, which libzan-gt does not list`},
		// The log helper's format check lets the stricter format warnings pass.
		{"-Wformat=2", `"-fvisibility=hidden",
    ],
    cpp_std`, `"-fvisibility=hidden",
        "-Wformat=2",
    ],
    cpp_std`, ``},
	} {
		t.Run(row.name, func(t *testing.T) {
			bp, _ := projectFiles(t)
			if !strings.Contains(bp, row.from) {
				t.Fatalf("Android.bp no longer holds %q: update the row", row.from)
			}
			errs := checkCompile("../..", strings.Replace(bp, row.from, row.to, 1))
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
