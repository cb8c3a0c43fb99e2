// The npm package measured in Node, beside the native library through the
// voderi tool, in the same run: explode of the 64 MiB benchmark stream
// against the native decoder's portable loops (VODERI_DECODER_LOOPS=portable)
// and its default ones; node-pkware, the other JavaScript codec, on a
// stream of 1 MiB; implode at the normal level, size and speed.
//
//   node bench/js_bench.mjs BUILD_DIR      (make bench-js)
//
// The package is the .tgz make js left in BUILD_DIR/js, installed with
// node-pkware into BUILD_DIR/bench-js. Times are wall-clock, the fastest of
// several runs taken in turn (the native tool reads its input from the page
// cache and writes to /dev/null; its start-up is in its time); MB/s are
// 10^6 bytes of expanded data a second.
import { execFileSync, spawnSync } from "node:child_process";
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const build = resolve(process.argv[2] ?? "build");
const here = dirname(fileURLToPath(import.meta.url));
const corpus = resolve(process.env.VODERI_CORPUS ?? join(here, "..", "..", "shared", "corpus"));
const tool = join(build, "voderi");
const PKWARE_VERSION = "5.1.0";

const stream64 = join(corpus, "mixed-64MiB.binary.4096.pk");
const original64 = join(corpus, "mixed-64MiB.bin");
for (const path of [stream64, original64]) {
  if (!existsSync(path)) {
    console.log(`js benchmark: ${path} is missing; nothing measured`);
    process.exit(0);
  }
}

const tarballs = existsSync(join(build, "js")) ? readdirSync(join(build, "js")).filter((n) => n.endsWith(".tgz")) : [];
if (tarballs.length !== 1) {
  console.error(`js benchmark: no package in ${join(build, "js")} (make js builds it)`);
  process.exit(2);
}
const project = join(build, "bench-js");
mkdirSync(project, { recursive: true });
writeFileSync(join(project, "package.json"), '{ "name": "voderi-bench", "private": true, "type": "module" }\n');
execFileSync("npm", ["install", "--no-audit", "--no-fund", "--silent", "--no-save",
  join(build, "js", tarballs[0]), `node-pkware@${PKWARE_VERSION}`], { cwd: project, stdio: "inherit" });
const load = (name, entry = "index.js") => import(pathToFileURL(join(project, "node_modules", name, entry)).href);
const voderi = await load("voderi");
const pkware = await load("node-pkware", "dist/simple/index.js");

const read = (path) => new Uint8Array(readFileSync(path));
const same = (a, b) => Buffer.compare(Buffer.from(a.buffer, a.byteOffset, a.length), Buffer.from(b)) === 0;
const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;
const rate = (bytes, time) => bytes / 1e6 / time;

// The native tool on `inputPath`: its seconds, and its output when asked.
function native(args, inputPath, environment = {}, keep = false) {
  const input = openSync(inputPath, "r");
  const output = keep ? "pipe" : openSync("/dev/null", "w");
  const start = process.hrtime.bigint();
  const run = spawnSync(tool, args, { stdio: [input, output, "pipe"], env: { ...process.env, ...environment },
    maxBuffer: 1 << 30 });
  const time = seconds(start);
  closeSync(input);
  if (!keep) closeSync(output);
  if (run.status !== 0) throw new Error(`voderi ${args.join(" ")}: ${run.stderr}`);
  return { time, output: keep ? new Uint8Array(run.stdout) : null };
}

function inProcess(call) {
  const start = process.hrtime.bigint();
  const output = call();
  return { time: seconds(start), output };
}

// Each contender run in turn, `rounds` times: the fastest time of each.
function fastest(rounds, contenders) {
  const best = Object.fromEntries(Object.keys(contenders).map((name) => [name, Infinity]));
  for (let round = 0; round < rounds; round++)
    for (const [name, run] of Object.entries(contenders)) best[name] = Math.min(best[name], run().time);
  return best;
}

const report = [];
const line = (text) => {
  console.log(text);
  report.push(text);
};

// 1. explode of the 64 MiB stream.
const stream = read(stream64);
const expected = readFileSync(original64);
const check = voderi.explode(stream);
if (!same(check, expected)) throw new Error("explode in Node does not give mixed-64MiB.bin");
const explodeTimes = fastest(11, {
  portable: () => native(["explode"], stream64, { VODERI_DECODER_LOOPS: "portable" }),
  native: () => native(["explode"], stream64),
  node: () => inProcess(() => voderi.explode(stream)),
});
const expanded = expected.length;
const [portable, nativeDefault, node] = ["portable", "native", "node"].map((n) => rate(expanded, explodeTimes[n]));
line(`explode, ${stream64.split("/").at(-1)} (${stream.length} bytes to ${expanded}), fastest of 11:`);
line(`  native, portable loops   ${portable.toFixed(1).padStart(7)} MB/s`);
line(`  native, default loops    ${nativeDefault.toFixed(1).padStart(7)} MB/s`);
line(`  voderi in Node ${process.versions.node.padEnd(9)} ${node.toFixed(1).padStart(7)} MB/s: ` +
  `${(100 * node / portable).toFixed(0)}% of the portable loops (target 40%: ` +
  `${node >= 0.4 * portable ? "met" : "NOT MET"}), ${(100 * node / nativeDefault).toFixed(0)}% of the default loops`);

// 2. node-pkware beside it, on a stream of 1 MiB of the same data.
const oneMiB = join(project, "mixed-1MiB.bin");
writeFileSync(oneMiB, expected.subarray(0, 1 << 20));
const smallStream = native(["implode", "--literals", "binary", "--dict", "4096"], oneMiB, {}, true).output;
const smallStreamPath = join(project, "mixed-1MiB.binary.4096.pk");
writeFileSync(smallStreamPath, smallStream);
const ours = fastest(5, { node: () => inProcess(() => voderi.explode(smallStream)) }).node;
const copy = smallStream.buffer.slice(smallStream.byteOffset, smallStream.byteOffset + smallStream.length);
const theirs = inProcess(() => new Uint8Array(pkware.explode(copy)));
line(`explode, 1 MiB of it (${smallStream.length} bytes to ${1 << 20}):`);
line(`  voderi in Node            ${rate(1 << 20, ours).toFixed(1).padStart(7)} MB/s`);
line(`  node-pkware ${PKWARE_VERSION}         ${rate(1 << 20, theirs.time).toFixed(2).padStart(7)} MB/s ` +
  `(${theirs.time.toFixed(1)} s, one run; ${same(theirs.output, expected.subarray(0, 1 << 20)) ? "right" : "WRONG"} ` +
  `bytes)`);

// 3. implode at the normal level, on the first 16 MiB.
const sixteen = join(project, "mixed-16MiB.bin");
writeFileSync(sixteen, expected.subarray(0, 16 << 20));
const input = read(sixteen);
for (const literals of ["binary", "ascii"]) {
  const nativeStream = native(["implode", "--literals", literals, "--dict", "4096"], sixteen, {}, true).output;
  const nodeStream = voderi.implode(input, { level: "normal", literals, dictionary: 4096 });
  const implodeTimes = fastest(3, {
    native: () => native(["implode", "--literals", literals, "--dict", "4096"], sixteen),
    node: () => inProcess(() => voderi.implode(input, { level: "normal", literals, dictionary: 4096 })),
  });
  line(`implode, normal level, ${literals} literals, the first 16 MiB, fastest of 3:`);
  line(`  native                    ${rate(input.length, implodeTimes.native).toFixed(1).padStart(7)} MB/s, ` +
    `${nativeStream.length} bytes`);
  line(`  voderi in Node            ${rate(input.length, implodeTimes.node).toFixed(1).padStart(7)} MB/s, ` +
    `${nodeStream.length} bytes (${nodeStream.length <= nativeStream.length ? "no larger" : "LARGER"}` +
    `${same(nodeStream, nativeStream) ? ", the same stream" : ""})`);
}
