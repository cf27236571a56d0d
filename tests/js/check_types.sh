#!/bin/sh
# Type-checks a TypeScript example against the package's declarations, with
# a pinned TypeScript from the npm registry installed into the build tree
# (once; kept there for later runs). The example holds lines marked
# @ts-expect-error, so a declaration that lets a wrong call through fails too.
# Where the registry cannot be reached, the check is skipped (status 77).
#
#   check_types.sh NPM NODE PACKAGE_FOLDER EXAMPLE.ts WORK_FOLDER
set -eu
npm=$1 node=$2 package=$3 example=$4 work=$5
typescript_version=5.9.3

tools="$work/typescript-$typescript_version"
if [ ! -x "$tools/node_modules/.bin/tsc" ]; then
  rm -rf "$tools"
  mkdir -p "$tools"
  if ! (cd "$tools" && "$npm" init -y >/dev/null &&
         "$npm" install --silent --no-audit --no-fund --fetch-retries=1 --fetch-timeout=30000 \
           "typescript@$typescript_version"); then
    rm -rf "$tools"
    echo "TypeScript $typescript_version could not be installed from the npm registry:" \
         "the declarations are not type-checked here (skipped)"
    exit 77
  fi
fi

project="$work/project"
rm -rf "$project"
mkdir -p "$project/node_modules"
ln -s "$package" "$project/node_modules/cycleperiod"
cp "$example" "$project/example.mts"
cat > "$project/tsconfig.json" <<'JSON'
{
  "compilerOptions": {
    "strict": true,
    "noEmit": true,
    "target": "es2022",
    "module": "nodenext",
    "moduleResolution": "nodenext",
    "lib": ["es2022", "dom"],
    "types": []
  },
  "files": ["example.mts"]
}
JSON
cd "$project"
# With the libraries of ES2022, and with those that declare Symbol.dispose.
"$node" "$tools/node_modules/typescript/bin/tsc" -p tsconfig.json
"$node" "$tools/node_modules/typescript/bin/tsc" -p tsconfig.json --lib esnext,dom
echo "index.d.ts type-checks against $(basename "$example") (TypeScript $typescript_version)"
