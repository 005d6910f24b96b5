package main

// zan-gt.mk as the platform's product configuration reads it: GNU make includes it from a
// folder of the tree with ZAN_GT_CATALOG set, and what it sets must name modules this
// Android.bp defines and installs, folders that exist, and variables the build reads.

import (
	"fmt"
	"io/ioutil"
	"os"
	"os/exec"
	"path/filepath"
	"sort"
	"strings"
)

const productMakefile = "zan-gt.mk"

// Where a maker puts this folder in the tree, and the catalog module the README has them name.
const (
	productDir     = "vendor/maker/libzan-gt"
	productCatalog = "zan-gt-example-whitelistedapps.xml"
)

// The variables a product makefile may set here, each with what the build does with it
// (build/make's product and board configuration).
var productVariables = map[string]string{
	"PRODUCT_PACKAGES": "modules installed on the device",
	"PRODUCT_ARTIFACT_PATH_REQUIREMENT_ALLOWED_LIST": "paths under PRODUCT_OUT let onto system",
	"SYSTEM_EXT_PUBLIC_SEPOLICY_DIRS":                "system_ext's public policy",
	"SYSTEM_EXT_PRIVATE_SEPOLICY_DIRS":               "system_ext's private policy",
	"PRODUCT_SYSTEM_EXT_PROPERTIES":                  "system_ext's build.prop",
	"PRODUCT_SYSTEM_PROPERTIES":                      "system's build.prop",
	"PRODUCT_PRODUCT_PROPERTIES":                     "product's build.prop",
	"PRODUCT_VENDOR_PROPERTIES":                      "vendor's build.prop",
	"PRODUCT_ODM_PROPERTIES":                         "odm's build.prop",
	"BOARD_VENDOR_SEPOLICY_DIRS":                     "the vendor's policy",
	"BOARD_ODM_SEPOLICY_DIRS":                        "odm's policy",
}

// The library's properties a vendor partition's build.prop may carry: vendor_init sets them
// from there, and it may set only zan_gt_vendor_config_prop (sepolicy/public/property.te); the
// two debug switches are the platform's debug_prop and persist_debug_prop, which the platform's
// vendor_init.te keeps it from setting.
var vendorSettable = map[string]bool{
	"ro.vendor.extension_library": true, "sys.games.gt.prof": true, "sched.colocate.enable": true,
}
var systemOnly = map[string]string{
	"debug.enable.gamed":          "debug_prop",
	"persist.debug.gtlogs_enable": "persist_debug_prop",
}

// Soong's android package empties the environment when it loads, so tools are found in the
// system's own folders.
const toolPath = "/usr/local/bin:/usr/bin:/bin"

func hostTool(name string) (string, error) {
	for _, dir := range filepath.SplitList(toolPath) {
		if info, err := os.Stat(filepath.Join(dir, name)); err == nil && !info.IsDir() {
			return filepath.Join(dir, name), nil
		}
	}
	return "", fmt.Errorf("%s: not found in %s", name, toolPath)
}

// productVars includes the makefile with GNU make as a product's would, and returns each
// variable it set with its words.
func productVars(mk []byte) (map[string][]string, error) {
	dir, err := ioutil.TempDir("", "bpcheck-product")
	if err != nil {
		return nil, err
	}
	defer os.RemoveAll(dir)
	if err := os.MkdirAll(filepath.Join(dir, productDir), 0o755); err != nil {
		return nil, err
	}
	if err := ioutil.WriteFile(filepath.Join(dir, productDir, productMakefile), mk, 0o644); err != nil {
		return nil, err
	}
	driver := "ZAN_GT_CATALOG := " + productCatalog + "\n" +
		"zan_gt_before := $(.VARIABLES)\n" +
		"include " + productDir + "/" + productMakefile + "\n" +
		"$(foreach v,$(filter-out $(zan_gt_before) zan_gt_before,$(.VARIABLES))," +
		"$(if $(filter file,$(origin $v)),$(info $v=$($v))))\n" +
		"all: ;@:\n"
	gnuMake, err := hostTool("make")
	if err != nil {
		return nil, err
	}
	cmd := exec.Command(gnuMake, "--no-print-directory", "-s", "-f", "-", "all")
	cmd.Dir = dir
	cmd.Env = []string{"PATH=" + toolPath}
	cmd.Stdin = strings.NewReader(driver)
	out, err := cmd.CombinedOutput()
	if err != nil {
		return nil, fmt.Errorf("GNU make refuses it (%v): %s", err, strings.TrimSpace(string(out)))
	}
	vars := map[string][]string{}
	for _, line := range strings.Split(string(out), "\n") {
		if i := strings.Index(line, "="); i > 0 {
			vars[line[:i]] = strings.Fields(line[i+1:])
		}
	}
	return vars, nil
}

func has(list []string, word string) bool {
	for _, w := range list {
		if w == word {
			return true
		}
	}
	return false
}

func (t *tree) checkProduct(mk []byte, soong facts) {
	where := stringer(productMakefile)
	vars, err := productVars(mk)
	if err != nil {
		t.fail(where, "%v", err)
		return
	}
	names := make([]string, 0, len(vars))
	for name := range vars {
		names = append(names, name)
	}
	sort.Strings(names)
	for _, name := range names {
		if _, known := productVariables[name]; !known && !strings.HasPrefix(name, "ZAN_GT_") {
			t.fail(where, "sets %s, which the build never reads: nothing of it reaches the device "+
				"(a misspelling? the build reads %s)", name, strings.Join(sortedKeys(productVariables), ", "))
		}
	}

	packages := vars["PRODUCT_PACKAGES"]
	for _, want := range []struct{ module, without string }{
		{libraryName, "library"},
		{productCatalog, "catalog, and the library reads none"},
	} {
		if !has(packages, want.module) {
			t.fail(where, "PRODUCT_PACKAGES leaves out %s: the device gets no %s", want.module, want.without)
		}
	}
	for _, p := range packages {
		if !t.own[p] {
			t.fail(where, "PRODUCT_PACKAGES names %q, no module of Android.bp: the product "+
				"build stops (unknown module) or installs nothing", p)
			continue
		}
		if why := soong.notInstalled[p]; why != "" {
			t.fail(where, "PRODUCT_PACKAGES names %s, which Android.bp never installs: %s", p, why)
		}
	}

	for _, entry := range vars["PRODUCT_ARTIFACT_PATH_REQUIREMENT_ALLOWED_LIST"] {
		if strings.HasPrefix(entry, "/") {
			t.fail(where, "PRODUCT_ARTIFACT_PATH_REQUIREMENT_ALLOWED_LIST entry %q: the patterns "+
				"are relative to PRODUCT_OUT (build/make's artifact path check), so it allows "+
				"nothing; write %q", entry, strings.TrimPrefix(entry, "/"))
		}
	}

	for _, policy := range []struct{ variable, folder string }{
		{"SYSTEM_EXT_PUBLIC_SEPOLICY_DIRS", "sepolicy/public"},
		{"SYSTEM_EXT_PRIVATE_SEPOLICY_DIRS", "sepolicy/private"},
	} {
		want := productDir + "/" + policy.folder
		if !has(vars[policy.variable], want) {
			t.fail(where, "%s does not name %s: the device's policy lacks it", policy.variable, want)
		}
		for _, d := range vars[policy.variable] {
			if rel := strings.TrimPrefix(d, productDir+"/"); rel != d {
				t.checkDir(where, policy.variable, "folder", rel)
			}
		}
	}
	for _, variable := range []string{"BOARD_VENDOR_SEPOLICY_DIRS", "BOARD_ODM_SEPOLICY_DIRS"} {
		for _, d := range vars[variable] {
			if strings.HasPrefix(d, productDir+"/") {
				t.fail(where, "%s names %s: the fragments are system_ext policy, and the vendor "+
					"property-name check (check_prop_prefix.py) refuses their property names on "+
					"vendor and odm; use SYSTEM_EXT_PUBLIC_SEPOLICY_DIRS and "+
					"SYSTEM_EXT_PRIVATE_SEPOLICY_DIRS", variable, d)
			}
		}
	}

	for _, variable := range []string{"PRODUCT_VENDOR_PROPERTIES", "PRODUCT_ODM_PROPERTIES"} {
		for _, assignment := range vars[variable] {
			name := strings.SplitN(assignment, "=", 2)[0]
			if label, ours := systemOnly[name]; ours && !vendorSettable[name] {
				t.fail(where, "%s sets %s: vendor_init may not set %s (the platform's "+
					"vendor_init.te), so init refuses it at boot; set it from a root shell on a "+
					"debug build (docs/device.md)", variable, name, label)
			}
		}
	}
}

func sortedKeys(m map[string]string) []string {
	keys := make([]string, 0, len(m))
	for k := range m {
		keys = append(keys, k)
	}
	sort.Strings(keys)
	return keys
}
