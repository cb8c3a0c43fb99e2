// Builds the page into one self-contained index.html: the worker (with the
// voderi package staged by make js, and fflate) bundled into a string, the
// page's script bundled around it, and both inlined with the style sheet,
// so that the page needs no other file and works from file:// and offline.
//
//   node web/build.mjs PACKAGE_DIR OUT_DIR
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { build } from "esbuild";

const [packageDir, outDir] = process.argv.slice(2).map((path) => resolve(path));
const here = dirname(fileURLToPath(import.meta.url));
const source = (name) => join(here, "src", name);
const common = { bundle: true, write: false, minify: true, target: "es2022", legalComments: "eof", logLevel: "warning" };

const worker = await build({
  ...common,
  entryPoints: [source("worker.js")],
  format: "iife",
  alias: { voderi: join(packageDir, "index.js") },
});
const page = await build({
  ...common,
  entryPoints: [source("main.js")],
  format: "iife",
  define: { WORKER_SOURCE: JSON.stringify(worker.outputFiles[0].text) },
});

// Nothing in a script may close its element early.
const script = page.outputFiles[0].text.replaceAll("</script", "<\\/script");
const html = readFileSync(source("index.html"), "utf8")
  .replace("/* STYLE */", () => readFileSync(source("page.css"), "utf8"))
  .replace("/* SCRIPT */", () => script);
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, "index.html"), html);
