package main

// The library's device sources compiled as Soong would compile them, with clang under
// Android.bp's own cflags, cppflags, cpp_std and stl, and every header they include from a
// platform library exported by a library the module lists.

import (
	"bufio"
	"bytes"
	"fmt"
	"os"
	"os/exec"
	"path/filepath"
	"regexp"
	"sort"
	"strings"
	"sync"

	"github.com/google/blueprint/parser"
)

// Which platform library exports a header, and where Debian keeps the same headers.
var headerOwners = []struct{ prefix, library, dir string }{
	{"libxml/", "libxml2", "/usr/include/libxml2"},      // external/libxml2 exports include/
	{"android/log.h", "liblog", "/usr/include/android"}, // system/logging/liblog exports include/
	{"log/", "liblog", "/usr/include/android"},
	{"cutils/", "libcutils", "/usr/include/android"},     // system/core/libcutils exports include/
	{"android-base/", "libbase", "/usr/include/android"}, // system/libbase exports include/
}

// Soong's cpp_std when a module names none.
const defaultCppStd = "gnu++17"

// listProp gathers a list property as Soong does: each default's first, then the module's,
// then the same under target: { android: { ... } } for the device variant.
func (t *tree) listProp(m bpModule, name string, depth int) []string {
	var out []string
	if depth > 8 {
		return nil
	}
	if d, found := m.m.Map.GetProperty("defaults"); found {
		for _, dn := range strings_(d.Value) {
			if dm, ok := t.modules[dn]; ok {
				out = append(out, t.listProp(dm, name, depth+1)...)
			}
		}
	}
	if p, found := m.m.Map.GetProperty(name); found {
		out = append(out, strings_(p.Value)...)
	}
	if target, found := m.m.Map.GetProperty("target"); found {
		if targets, ok := target.Value.Eval().(*parser.Map); ok {
			if android, found := targets.GetProperty("android"); found {
				if props, ok := android.Value.Eval().(*parser.Map); ok {
					if p, found := props.GetProperty(name); found {
						out = append(out, strings_(p.Value)...)
					}
				}
			}
		}
	}
	return out
}

func (t *tree) stringProp(m bpModule, name, fallback string) string {
	if v, ok := t.prop(m, name, 0); ok {
		if s := strings_(v); len(s) == 1 {
			return s[0]
		}
	}
	return fallback
}

var includeLine = regexp.MustCompile(`^\s*#\s*include\s*([<"])([^>"]+)[>"]`)

// includes lists every <header> a source reaches through the project's own "headers".
func includes(root, source string, dirs []string, seen map[string]bool, out *[]string) {
	if seen[source] {
		return
	}
	seen[source] = true
	f, err := os.Open(filepath.Join(root, source))
	if err != nil {
		return
	}
	defer f.Close()
	scanner := bufio.NewScanner(f)
	for number := 1; scanner.Scan(); number++ {
		m := includeLine.FindStringSubmatch(scanner.Text())
		if m == nil {
			continue
		}
		if m[1] == "<" {
			*out = append(*out, fmt.Sprintf("%s:%d\t%s", source, number, m[2]))
			continue
		}
		for _, dir := range append([]string{filepath.Dir(source)}, dirs...) {
			candidate := filepath.Clean(filepath.Join(dir, m[2]))
			if _, err := os.Stat(filepath.Join(root, candidate)); err == nil {
				includes(root, candidate, dirs, seen, out)
				break
			}
		}
	}
}

// checkCompile compiles libzan-gt's device sources from ROOT as Android.bp says.
func checkCompile(root, bp string) []error {
	t := &tree{modules: map[string]bpModule{}}
	own, errs := parseModules("Android.bp", bp)
	if len(errs) > 0 {
		return errs
	}
	for _, m := range own {
		t.modules[m.name] = m
	}
	lib, ok := t.modules[libraryName]
	if !ok {
		return []error{fmt.Errorf("compile: Android.bp has no %s", libraryName)}
	}
	excluded := map[string]bool{}
	for _, s := range t.listProp(lib, "exclude_srcs", 0) {
		excluded[s] = true
	}
	var sources []string
	for _, s := range t.listProp(lib, "srcs", 0) {
		if !excluded[s] {
			sources = append(sources, s)
		}
	}
	dirs := append(t.listProp(lib, "local_include_dirs", 0), t.listProp(lib, "export_include_dirs", 0)...)
	listed := map[string]bool{}
	for _, kind := range []string{"shared_libs", "static_libs", "whole_static_libs", "header_libs"} {
		for _, l := range t.listProp(lib, kind, 0) {
			listed[l] = true
		}
	}

	var out []error
	flags := []string{"-fsyntax-only"}
	for _, d := range dirs {
		flags = append(flags, "-I"+filepath.Join(root, d))
	}
	systemDirs := map[string]bool{}
	for _, s := range sources {
		var found []string
		includes(root, s, dirs, map[string]bool{}, &found)
		for _, f := range found {
			where, header := f[:strings.Index(f, "\t")], f[strings.Index(f, "\t")+1:]
			for _, owner := range headerOwners {
				if !strings.HasPrefix(header, owner.prefix) {
					continue
				}
				if listed[owner.library] {
					systemDirs[owner.dir] = true
				} else {
					out = append(out, fmt.Errorf("%s: <%s> is exported by %s, which %s does not "+
						"list: the platform build finds no such header; add %s to shared_libs",
						where, header, owner.library, libraryName, owner.library))
				}
				break
			}
		}
	}
	for d := range systemDirs {
		flags = append(flags, "-isystem", d)
	}
	cflags := t.listProp(lib, "cflags", 0)
	cppflags := append(append([]string{}, cflags...), t.listProp(lib, "cppflags", 0)...)
	cppflags = append(cppflags, "-std="+t.stringProp(lib, "cpp_std", defaultCppStd))
	// Soong's stl: "none" gives the module no C++ library, headers included.
	if stl := t.stringProp(lib, "stl", ""); stl == "none" {
		cppflags = append(cppflags, "-nostdinc++")
	}
	if len(out) > 0 {
		return out
	}

	clang, err := hostTool("clang")
	if err != nil {
		return []error{fmt.Errorf("compile: %v", err)}
	}
	clangxx, err := hostTool("clang++")
	if err != nil {
		return []error{fmt.Errorf("compile: %v", err)}
	}
	var mu sync.Mutex
	var wg sync.WaitGroup
	slots := make(chan struct{}, 4)
	for _, s := range sources {
		compiler, args := clangxx, cppflags
		if strings.HasSuffix(s, ".c") {
			compiler, args = clang, cflags
		}
		wg.Add(1)
		go func(s, compiler string, args []string) {
			defer wg.Done()
			slots <- struct{}{}
			defer func() { <-slots }()
			cmd := exec.Command(compiler, append(append(append([]string{}, flags...), args...),
				filepath.Join(root, s))...)
			cmd.Env = []string{"PATH=" + toolPath}
			var stderr bytes.Buffer
			cmd.Stderr = &stderr
			if cmd.Run() != nil {
				lines := strings.SplitN(stderr.String(), "\n", 6)
				mu.Lock()
				out = append(out, fmt.Errorf("compile: %s (%s %s): %s", s, filepath.Base(compiler),
					strings.Join(args, " "), strings.Join(lines[:min(5, len(lines))], "\n")))
				mu.Unlock()
			}
		}(s, compiler, args)
	}
	wg.Wait()
	sort.Slice(out, func(i, j int) bool { return out[i].Error() < out[j].Error() })
	return out
}
