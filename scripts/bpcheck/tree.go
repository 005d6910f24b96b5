package main

// What the packaged Soong lets through and a platform tree does not: its test configuration
// accepts paths that do not exist, and it knows nothing of TEST_MAPPING or of where this
// library's catalog must land.

import (
	"encoding/json"
	"fmt"
	"path"
	"regexp"
	"sort"
	"strings"

	"github.com/google/blueprint/parser"
)

// Properties, at any depth (target: { android: { srcs } } too), that name files or folders.
var pathProperties = map[string]bool{
	"srcs": true, "exclude_srcs": true, "data": true, "corpus": true, "dictionary": true,
	"version_script": true, "src": true, "license_text": true, "test_config": true,
	"init_rc": true,
}
var dirProperties = map[string]bool{"local_include_dirs": true, "export_include_dirs": true}

// The catalog is read from /system/etc/whitelistedapps.xml and nowhere else.
const catalogName = "whitelistedapps.xml"

var partitionProperties = []string{"system_ext_specific", "vendor", "proprietary",
	"soc_specific", "device_specific", "product_specific"}

type bpModule struct {
	kind string
	name string
	m    *parser.Module
}

type tree struct {
	modules map[string]bpModule
	own     map[string]bool // Android.bp's, not the platform's stand-ins
	files   []string
	errs    []error
}

func (t *tree) fail(pos fmt.Stringer, format string, args ...interface{}) {
	t.errs = append(t.errs, fmt.Errorf("%s: %s", pos, fmt.Sprintf(format, args...)))
}

func parseModules(name, text string) ([]bpModule, []error) {
	file, errs := parser.ParseAndEval(name, strings.NewReader(text), parser.NewScope(nil))
	if len(errs) > 0 {
		return nil, errs
	}
	var modules []bpModule
	for _, def := range file.Defs {
		m, ok := def.(*parser.Module)
		if !ok {
			continue
		}
		name := ""
		if p, found := m.Map.GetProperty("name"); found {
			if s, ok := p.Value.Eval().(*parser.String); ok {
				name = s.Value
			}
		}
		modules = append(modules, bpModule{m.Type, name, m})
	}
	return modules, nil
}

func strings_(e parser.Expression) []string {
	switch v := e.Eval().(type) {
	case *parser.String:
		return []string{v.Value}
	case *parser.List:
		var out []string
		for _, item := range v.Values {
			if s, ok := item.Eval().(*parser.String); ok {
				out = append(out, s.Value)
			}
		}
		return out
	}
	return nil
}

// prop finds a top-level property of the module or, failing that, of its defaults.
func (t *tree) prop(m bpModule, name string, seen int) (parser.Expression, bool) {
	if p, found := m.m.Map.GetProperty(name); found {
		return p.Value, true
	}
	if seen > 8 {
		return nil, false
	}
	if d, found := m.m.Map.GetProperty("defaults"); found {
		for _, dn := range strings_(d.Value) {
			if dm, ok := t.modules[dn]; ok {
				if v, ok := t.prop(dm, name, seen+1); ok {
					return v, true
				}
			}
		}
	}
	return nil, false
}

func (t *tree) boolProp(m bpModule, name string) (value, set bool) {
	v, ok := t.prop(m, name, 0)
	if !ok {
		return false, false
	}
	b, isBool := v.Eval().(*parser.Bool)
	return isBool && b.Value, true
}

func globPattern(glob string) *regexp.Regexp {
	var b strings.Builder
	b.WriteString("^")
	for i := 0; i < len(glob); i++ {
		switch {
		case strings.HasPrefix(glob[i:], "**/"):
			b.WriteString("(.*/)?")
			i += 2
		case strings.HasPrefix(glob[i:], "**"):
			b.WriteString(".*")
			i++
		case glob[i] == '*':
			b.WriteString("[^/]*")
		case glob[i] == '?':
			b.WriteString("[^/]")
		default:
			b.WriteString(regexp.QuoteMeta(glob[i : i+1]))
		}
	}
	b.WriteString("$")
	return regexp.MustCompile(b.String())
}

func (t *tree) checkPath(pos fmt.Stringer, module, prop, p string) {
	if strings.HasPrefix(p, ":") {
		if _, ok := t.modules[strings.TrimPrefix(p, ":")]; !ok {
			t.fail(pos, "%s: %s %q names no module", module, prop, p)
		}
		return
	}
	clean := path.Clean(p)
	if strings.ContainsAny(p, "*?") {
		re := globPattern(clean)
		for _, f := range t.files {
			if re.MatchString(f) {
				return
			}
		}
		t.fail(pos, "%s: %s glob %q matches no file", module, prop, p)
		return
	}
	i := sort.SearchStrings(t.files, clean)
	if i < len(t.files) && t.files[i] == clean {
		return
	}
	t.fail(pos, "%s: %s %q: no such file", module, prop, p)
}

func (t *tree) checkDir(pos fmt.Stringer, module, prop, d string) {
	clean := path.Clean(d)
	if clean == "." {
		return
	}
	for _, f := range t.files {
		if strings.HasPrefix(f, clean+"/") {
			return
		}
	}
	t.fail(pos, "%s: %s %q: no such folder", module, prop, d)
}

func (t *tree) walkPaths(module string, m *parser.Map) {
	for _, p := range m.Properties {
		switch {
		case pathProperties[p.Name]:
			for _, s := range strings_(p.Value) {
				t.checkPath(p.NamePos, module, p.Name, s)
			}
		case dirProperties[p.Name]:
			for _, s := range strings_(p.Value) {
				t.checkDir(p.NamePos, module, p.Name, s)
			}
		}
		if sub, ok := p.Value.Eval().(*parser.Map); ok {
			t.walkPaths(module, sub)
		}
	}
}

// The library lives where the system process's default linker namespace finds it, on a
// Treble device /system and /system_ext alone.
const libraryName = "libzan-gt"

func (t *tree) checkCatalog(m bpModule, soong facts) {
	pos := m.m.TypePos
	// Soong's own name: filename, else the source's with filename_from_src, else the module's.
	filename := soong.installNames[m.name]
	if filename != catalogName {
		t.fail(pos, "%s: installs as %q; the library reads only /system/etc/%s", m.name, filename, catalogName)
	}
	if dir := soong.subDirs[m.name]; dir != "" {
		t.fail(pos, "%s: installs under /system/etc/%s (sub_dir or relative_install_path); the "+
			"library reads only /system/etc/%s: drop it", m.name, dir, catalogName)
	}
	for _, p := range partitionProperties {
		if on, _ := t.boolProp(m, p); on {
			t.fail(pos, "%s: %s moves the catalog off the system partition", m.name, p)
		}
	}
}

var testSuites = map[string]bool{"general-tests": true, "device-tests": true}

func (t *tree) checkTestMapping(text string) {
	// TEST_MAPPING allows // comment lines; the platform strips them before it parses.
	var lines []string
	for _, line := range strings.Split(text, "\n") {
		if !strings.HasPrefix(strings.TrimSpace(line), "//") {
			lines = append(lines, line)
		}
	}
	var groups map[string][]map[string]interface{}
	if err := json.Unmarshal([]byte(strings.Join(lines, "\n")), &groups); err != nil {
		t.errs = append(t.errs, fmt.Errorf("TEST_MAPPING: %v", err))
		return
	}
	for group, tests := range groups {
		for _, test := range tests {
			if group == "imports" {
				// A path from the tree's root (a platform folder, or this one where it is put),
				// which this folder alone cannot see.
				p, _ := test["path"].(string)
				if p == "" || path.IsAbs(p) || path.Clean(p) != p || strings.HasPrefix(p, "..") {
					t.fail(stringer("TEST_MAPPING: imports"), "path %q: a folder is named from "+
						"the tree's root, relative and clean (frameworks/base, say)", p)
				}
				continue
			}
			name, _ := test["name"].(string)
			where := stringer("TEST_MAPPING: " + group)
			m, ok := t.modules[name]
			if !ok {
				t.fail(where, "%q is no module of Android.bp", name)
				continue
			}
			host := false
			if h, set := test["host"]; set {
				b, isBool := h.(bool)
				if !isBool {
					t.fail(where, "%s: host must be true or false", name)
				}
				host = b
			}
			switch m.kind {
			case "cc_test_host":
				if !host {
					t.fail(where, "%s is a host test: it needs \"host\": true", name)
				}
			case "cc_test":
				hostSupported, _ := t.boolProp(m, "host_supported")
				deviceSupported, deviceSet := t.boolProp(m, "device_supported")
				if host && !hostSupported {
					t.fail(where, "%s is a device test: \"host\": true finds nothing to run", name)
				}
				if !host && deviceSet && !deviceSupported {
					t.fail(where, "%s is not built for the device: it needs \"host\": true", name)
				}
			default:
				t.fail(where, "%s is a %s, not a test module", name, m.kind)
				continue
			}
			suites := []string{}
			if v, ok := t.prop(m, "test_suites", 0); ok {
				suites = strings_(v)
			}
			inSuite := false
			for _, s := range suites {
				inSuite = inSuite || testSuites[s]
			}
			if !inSuite {
				t.fail(where, "%s is in no test suite that presubmit runs (general-tests, device-tests)", name)
			}
			// Tradefed runs a test from its config: Soong writes one unless auto_gen_config
			// is false, and then only test_config gives one.
			if gen, set := t.boolProp(m, "auto_gen_config"); set && !gen {
				if _, ok := t.prop(m, "test_config", 0); !ok {
					t.fail(where, "%s: auto_gen_config: false and no test_config: the suite has "+
						"no config for it and presubmit runs nothing; drop auto_gen_config or name "+
						"a test_config", name)
				}
			}
		}
	}
}

// The build runs a genrule's command in a sandbox with only the listed tools, by path; its
// $(out) is what the next module installs.
var redirectIntoOut = regexp.MustCompile(`>>?\s*\$\(out\)`)

func (t *tree) checkGenrule(m bpModule) {
	v, ok := m.m.Map.GetProperty("cmd")
	if !ok {
		return
	}
	cmd := strings.Join(strings_(v.Value), "")
	bare := regexp.MustCompile(`\$\(location [^)]*\)`).ReplaceAllString(cmd, "")
	if tools, ok := m.m.Map.GetProperty("tools"); ok {
		for _, tool := range strings_(tools.Value) {
			word := regexp.MustCompile(`(^|[\s;&|(])` + regexp.QuoteMeta(tool) + `($|\s)`)
			if word.MatchString(bare) {
				t.fail(v.NamePos, "%s: cmd runs %s by bare name: the build's PATH holds no host "+
					"tools; write $(location %s)", m.name, tool, tool)
			}
		}
	}
	if redirectIntoOut.MatchString(cmd) {
		t.fail(v.NamePos, "%s: cmd writes into $(out), which installs as the catalog: the "+
			"device would get the tool's report; copy $(in) to $(out) once the check passes", m.name)
	}
}

type stringer string

func (s stringer) String() string { return string(s) }

// checkTree runs every check above over Android.bp (with the stand-ins, which required and
// the module references may name) and TEST_MAPPING.
func checkTree(bp, standIns string, files map[string][]byte, soong facts) []error {
	t := &tree{modules: map[string]bpModule{}, own: map[string]bool{}}
	for f := range files {
		t.files = append(t.files, f)
	}
	sort.Strings(t.files)
	own, errs := parseModules("Android.bp", bp)
	if len(errs) > 0 {
		return errs
	}
	platform, errs := parseModules("stand-ins", standIns)
	if len(errs) > 0 {
		return errs
	}
	for _, m := range append(platform, own...) {
		t.modules[m.name] = m
	}
	for _, m := range own {
		t.own[m.name] = true
	}
	for _, m := range own {
		t.walkPaths(m.name, &m.m.Map)
		if v, ok := m.m.Map.GetProperty("required"); ok {
			for _, r := range strings_(v.Value) {
				if _, found := t.modules[r]; !found {
					t.fail(v.NamePos, "%s: required %q names no module", m.name, r)
				} else if soong.hasHost[m.name] && !soong.hasHost[r] {
					// A host module's required installs the same module's host variant.
					t.fail(v.NamePos, "%s: required %q has no host variant, so the tool has no "+
						"library to load and the build-time catalog check fails: keep "+
						"host_supported: true on %s", m.name, r, r)
				}
			}
		}
		switch m.kind {
		case "genrule":
			t.checkGenrule(m)
		case "prebuilt_etc", "prebuilt_etc_xml":
			t.checkCatalog(m, soong)
		case "package":
			if v, ok := m.m.Map.GetProperty("default_applicable_licenses"); ok {
				for _, l := range strings_(v.Value) {
					if lm, found := t.modules[l]; !found || lm.kind != "license" {
						t.fail(v.NamePos, "package: default_applicable_licenses %q names no license module", l)
					}
				}
			}
		case "license":
			if v, ok := m.m.Map.GetProperty("license_kinds"); !ok || len(strings_(v.Value)) == 0 {
				t.fail(m.m.TypePos, "%s: a license needs license_kinds", m.name)
			}
		}
	}
	if partition, ok := soong.partitions[libraryName]; ok {
		t.fail(t.modules[libraryName].m.TypePos, "%s: installs on /%s, outside the system process's "+
			"linker namespace (/system and /system_ext on a Treble device): the host cannot load it; "+
			"keep it system_ext_specific", libraryName, partition)
	}
	if mapping, ok := files["TEST_MAPPING"]; ok {
		t.checkTestMapping(string(mapping))
	}
	if mk, ok := files[productMakefile]; ok {
		t.checkProduct(mk, soong)
	}
	return t.errs
}
