// Stages the npm package and packs it: the package's files from js/, the
// licence, package.json with the project's version, and the WebAssembly
// module as base64 in voderi-wasm.js (a module any bundler and any runtime
// takes, with nothing to fetch), then `npm pack` into OUT, which is left
// holding that one .tgz.
//
//   node stage.mjs MODULE.wasm VERSION STAGING_DIR OUT
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const [wasmPath, version, staging, out] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));

rmSync(staging, { recursive: true, force: true });
mkdirSync(staging, { recursive: true });
for (const file of ["index.js", "index.d.ts", "README.md"]) copyFileSync(join(here, file), join(staging, file));
copyFileSync(join(here, "..", "LICENSE"), join(staging, "LICENSE"));
writeFileSync(join(staging, "package.json"), readFileSync(join(here, "package.json.in"), "utf8").replace("@VERSION@", version));
const base64 = readFileSync(wasmPath).toString("base64");
writeFileSync(join(staging, "voderi-wasm.js"),
  "// The WebAssembly module of js/src, built by emscripten, as base64.\n" +
  `export default "${base64}";\n`);

mkdirSync(out, { recursive: true });
for (const old of readdirSync(out)) if (old.endsWith(".tgz")) rmSync(join(out, old));
execFileSync("npm", ["pack", "--silent", "--pack-destination", out], { cwd: staging, stdio: ["ignore", "ignore", "inherit"] });
