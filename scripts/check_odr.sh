#!/usr/bin/env bash
# Fails when two files define a class or struct of the same name in the same named namespace
# (or the global one). Linked into one program, such classes share their inline member
# functions, and the linker keeps only one of them for both. Checks the git work tree given as
# the argument, by default this one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

git ls-files '*.h' '*.cpp' |
  xargs awk '
    FNR == 1 { depth = 0; anonymous = 0 }
    # Namespaces open on a line of their own and close with "}  // namespace ...".
    /^[[:space:]]*namespace[[:space:]]*\{/ { stack[++depth] = ""; ++anonymous; next }
    /^[[:space:]]*namespace[[:space:]]+[A-Za-z_][A-Za-z_0-9:]*[[:space:]]*\{[[:space:]]*$/ {
      name = $0
      sub(/^[[:space:]]*namespace[[:space:]]+/, "", name)
      sub(/[[:space:]]*\{.*$/, "", name)
      stack[++depth] = name
      next
    }
    /^\}[[:space:]]*\/\/[[:space:]]*namespace/ {
      if (depth > 0) { if (stack[depth] == "") --anonymous; --depth }
      next
    }
    # A definition at namespace scope starts in the first column; a declaration ends in ";"
    # without a body.
    anonymous == 0 && /^(struct|class)[[:space:]]+[A-Za-z_][A-Za-z_0-9]*([[:space:]]|\{|$)/ &&
        (/\{/ || !/;/) {
      name = $2
      sub(/[^A-Za-z_0-9].*$/, "", name)
      scope = ""
      for (i = 1; i <= depth; ++i) scope = scope stack[i] "::"
      key = scope name
      if (key in first && first[key] != FILENAME) {
        print key ": " first[key] " and " FILENAME
        ++clashes
      } else if (!(key in first)) first[key] = FILENAME
    }
    END {
      if (clashes > 0) {
        fflush()
        print "odr: " clashes " class name(s) defined in two files" > "/dev/stderr"
        exit 1
      }
      print "odr: every class name is defined once"
    }'
