// bpcheck loads Android.bp the way a platform build does, with Debian's packaged (older) Soong:
// the C++, prebuilt and genrule module types are registered, the platform libraries the file
// names and the platform's licence kinds are stand-in modules, and every module is resolved for
// the device and the build host. It reports unknown properties, values of the wrong type,
// dependencies that a variant cannot have (a host module that needs a device-only library, a
// licence kind no module defines) and genrule commands that name what they do not list. From
// what Soong computed, the catalog's install name and the library's partition; then tree.go's
// checks: every path and glob exists, the catalog lands where the library reads it, required
// and TEST_MAPPING name modules that exist, and each test TEST_MAPPING names is in a suite with
// the right host flag.
//
// Then zan-gt.mk (product.go) and the library's sources compiled under Android.bp's own flags
// (compile.go).
//
// Usage: bpcheck SOURCE_ROOT
package main

import (
	"fmt"
	"io/ioutil"
	"os"
	"path/filepath"
	"regexp"
	"strconv"
	"strings"

	"android/soong/android"
	"android/soong/cc"
	"android/soong/etc"
	"android/soong/genrule"
	"android/soong/xml"
	_ "unsafe" // go:linkname, below

	"github.com/google/blueprint"
	"github.com/google/blueprint/proptools"
)

// The genrule package registers its module types with the mutator that makes each tool a host
// dependency only through this unexported function; without the mutator no $(location) of a
// tool resolves. (linkname.s lets the declaration go without a body.)
//
//go:linkname registerGenruleBuildComponents android/soong/genrule.registerGenruleBuildComponents
func registerGenruleBuildComponents(ctx android.RegistrationContext)

var _ = genrule.GenRuleFactory // links the package the declaration above names

// This Soong predates licence metadata: package, license and license_kind stand in as modules
// that take their properties. A license depends on each of its kinds, which must be
// license_kind modules, as in a platform tree.
type licenseModule struct {
	android.ModuleBase
	properties struct {
		License_kinds []string
		License_text  []string
	}
}

type licenseKindTag struct{ blueprint.BaseDependencyTag }

func (m *licenseModule) DepsMutator(ctx android.BottomUpMutatorContext) {
	ctx.AddDependency(ctx.Module(), licenseKindTag{}, m.properties.License_kinds...)
}

func (m *licenseModule) GenerateAndroidBuildActions(ctx android.ModuleContext) {
	ctx.VisitDirectDepsWithTag(licenseKindTag{}, func(dep android.Module) {
		if _, ok := dep.(*licenseKindModule); !ok {
			ctx.PropertyErrorf("license_kinds", "%q is a %s, not a license_kind",
				ctx.OtherModuleName(dep), ctx.OtherModuleType(dep))
		}
	})
}

func licenseFactory() android.Module {
	m := &licenseModule{}
	m.AddProperties(&m.properties)
	android.InitAndroidModule(m)
	return m
}

type licenseKindModule struct {
	android.ModuleBase
	properties struct {
		Conditions []string
		Url        string
	}
}

func (m *licenseKindModule) GenerateAndroidBuildActions(android.ModuleContext) {}

func licenseKindFactory() android.Module {
	m := &licenseKindModule{}
	m.AddProperties(&m.properties)
	android.InitAndroidModule(m)
	return m
}

type packageModule struct {
	android.ModuleBase
	properties struct {
		Default_applicable_licenses []string
		Default_visibility          []string
	}
}

func (m *packageModule) GenerateAndroidBuildActions(android.ModuleContext) {}

func packageFactory() android.Module {
	m := &packageModule{}
	m.AddProperties(&m.properties)
	android.InitAndroidModule(m)
	android.AddLoadHook(m, func(ctx android.LoadHookContext) {
		ctx.AppendProperties(&struct{ Name *string }{proptools.StringPtr("//" + ctx.ModuleDir())})
	})
	return m
}

// The platform's libraries as the file uses them: the ones a platform tree builds for the host
// too are host_supported, as there. bionic's libc, libm and libdl come from Soong's own list,
// device only.
var standIns = `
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
cc_library {
    name: "libjsoncpp",
    host_supported: true,
}
cc_library {
    name: "libziparchive",
    host_supported: true,
}
` + licenseKinds

// The licence kinds a platform tree defines (build/soong/licenses) that a project like this
// could name; any other kind is a module a Soong build cannot find.
var licenseKinds = func() string {
	var b strings.Builder
	for _, kind := range []string{
		"SPDX-license-identifier-Apache-2.0", "SPDX-license-identifier-BSD",
		"SPDX-license-identifier-BSD-2-Clause", "SPDX-license-identifier-BSD-3-Clause",
		"SPDX-license-identifier-ISC", "SPDX-license-identifier-MIT",
		"SPDX-license-identifier-MPL-2.0", "SPDX-license-identifier-Zlib",
		"legacy_by_exception_only", "legacy_notice", "legacy_permissive", "legacy_proprietary",
		"legacy_reciprocal", "legacy_restricted", "legacy_unencumbered",
	} {
		fmt.Fprintf(&b, "license_kind {\n    name: %q,\n}\n", kind)
	}
	return b.String()
}()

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

func stage(name string, errs []error) []error {
	var out []error
	for _, err := range errs {
		// The first two lines say what is wrong; the rest lists every variant Soong has.
		lines := strings.SplitN(err.Error(), "\n", 3)
		out = append(out, fmt.Errorf("%s: %s", name, strings.Join(lines[:min(2, len(lines))], "\n")))
	}
	return out
}

func main() {
	if len(os.Args) != 2 {
		fmt.Fprintln(os.Stderr, "usage: bpcheck SOURCE_ROOT")
		os.Exit(2)
	}
	root := os.Args[1]
	bp, err := ioutil.ReadFile(filepath.Join(root, "Android.bp"))
	var page []byte
	if err == nil {
		page, err = ioutil.ReadFile(filepath.Join(root, recipePage))
	}
	var recipe string
	if err == nil {
		recipe, err = deviceRecipe(page)
	}
	if err == nil {
		var files map[string][]byte
		files, err = sourceFiles(root)
		if err == nil {
			errs := check(withRecipe(string(bp), recipe, files))
			errs = append(errs, checkCompile(root, string(bp))...)
			for _, err := range errs {
				fmt.Fprintln(os.Stderr, inRecipe(err, strings.Count(string(bp), "\n")+1))
			}
			if len(errs) > 0 {
				os.Exit(1)
			}
			fmt.Println("Android.bp: every module loaded and resolved for the device and the host; " +
				"so does " + recipePage + "'s build-time check of a catalog beside them; every path, the catalog's install path, the library's partition, the licence kinds, " +
				"required and TEST_MAPPING hold; zan-gt.mk sets what the build reads, naming modules it installs; " +
				"libzan-gt's sources compile with clang under its own flags, every platform header from a library it lists")
			return
		}
	}
	fmt.Fprintln(os.Stderr, "bpcheck:", err)
	os.Exit(2)
}

// The page whose recipe for a catalog the build checks a maker copies into the device's
// Android.bp, beside the device's whitelistedapps.xml.
const recipePage = "docs/device.md"

// deviceRecipe is the page's indented block that starts "genrule {", with its prebuilt_etc.
func deviceRecipe(page []byte) (string, error) {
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
		return "", fmt.Errorf("%s holds no genrule recipe with its prebuilt_etc; found %q", recipePage, recipe)
	}
	return recipe, nil
}

// withRecipe puts the recipe after Android.bp's modules (their lines keep their numbers) and
// the device's catalog it reads beside the files.
func withRecipe(bp, recipe string, files map[string][]byte) (string, map[string][]byte) {
	copied := map[string][]byte{"whitelistedapps.xml": []byte("<catalog/>\n")}
	for k, v := range files {
		copied[k] = v
	}
	return bp + "\n" + recipe, copied
}

var bpLine = regexp.MustCompile(`Android\.bp:(\d+):`)

// inRecipe names the recipe, and its line, where an error's line is past Android.bp's own.
func inRecipe(err error, bpLines int) string {
	return bpLine.ReplaceAllStringFunc(err.Error(), func(at string) string {
		line, _ := strconv.Atoi(bpLine.FindStringSubmatch(at)[1])
		if line <= bpLines {
			return at
		}
		return fmt.Sprintf("%s's genrule recipe, line %d:", recipePage, line-bpLines)
	})
}

func check(bp string, files map[string][]byte) []error {
	buildDir, err := ioutil.TempDir("", "bpcheck")
	if err != nil {
		return []error{err}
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
	// prebuilt_etc that also checks the file is well-formed XML; it installs the same.
	ctx.RegisterModuleType("prebuilt_etc_xml", xml.PrebuiltEtcXmlFactory)
	ctx.RegisterModuleType("license", licenseFactory)
	ctx.RegisterModuleType("license_kind", licenseKindFactory)
	ctx.RegisterModuleType("package", packageFactory)
	registerGenruleBuildComponents(ctx)
	ctx.Register(config)

	_, errs := ctx.ParseFileList(".", []string{"Android.bp"})
	if len(errs) > 0 {
		return stage("parse", errs)
	}
	if _, errs = ctx.PrepareBuildActions(config); len(errs) > 0 {
		return stage("resolve", errs)
	}
	return checkTree(bp, standIns, files, soongFacts(ctx))
}

// What Soong itself decided for each module: the file name and folder a prebuilt_etc installs
// under, the partition of each device module that is not on system or system_ext, and whether
// it makes a host variant and a device variant it installs.
type facts struct {
	installNames map[string]string
	subDirs      map[string]string
	partitions   map[string]string
	hasHost      map[string]bool
	// Why a device module is never installed on the platform, where it is not.
	notInstalled map[string]string
}

func soongFacts(ctx *android.TestContext) facts {
	f := facts{installNames: map[string]string{}, subDirs: map[string]string{},
		partitions: map[string]string{}, hasHost: map[string]bool{}, notInstalled: map[string]string{}}
	type placed interface {
		Os() android.OsType
		SocSpecific() bool
		DeviceSpecific() bool
		ProductSpecific() bool
	}
	ctx.VisitAllModules(func(m blueprint.Module) {
		name := ctx.ModuleName(m)
		if p, ok := m.(etc.PrebuiltEtcModule); ok && p.OutputFile().String() != "" {
			f.installNames[name] = p.OutputFile().Base()
			f.subDirs[name] = p.SubDir()
		}
		p, ok := m.(placed)
		if !ok {
			return
		}
		if p.Os().Class == android.Host {
			f.hasHost[name] = true
			return
		}
		switch {
		case p.SocSpecific():
			f.partitions[name] = "vendor"
		case p.DeviceSpecific():
			f.partitions[name] = "odm"
		case p.ProductSpecific():
			f.partitions[name] = "product"
		}
		if why := notInstalled(m); why != "" {
			f.notInstalled[name] = why
		}
	})
	return f
}

// Why Soong leaves a device variant out of the platform's images, or "".
func notInstalled(m blueprint.Module) string {
	if a, ok := m.(android.Module); ok && !a.Enabled() {
		return "enabled: false: Soong makes no variant of it to install"
	}
	if a, ok := m.(interface{ AvailableFor(string) bool }); ok && !a.AvailableFor(android.AvailableToPlatform) {
		return "apex_available without \"//apex_available:platform\": its platform variant is " +
			"made uninstallable (build/soong's apex mutator), so only an APEX would carry it"
	}
	switch c := m.(type) {
	case *cc.Module:
		if !proptools.BoolDefault(c.Properties.Installable, true) {
			return "installable: false: never installed on the device"
		}
	case interface{ Installable() bool }:
		if !c.Installable() {
			return "installable: false: never installed on the device"
		}
	}
	return ""
}
