// What the package's tests share: the programs they compare the package
// with, scratch directories, and inputs cut into random pieces.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const tool = process.env.VODERI_TOOL;
export const fixtureWriter = process.env.VODERI_FIXTURES;
export const testData = process.env.VODERI_TEST_DATA;

/** Runs `voderi ARGS...` with `input` on standard input: its status and both outputs' bytes. */
export function voderi(args, input = new Uint8Array(0), options = {}) {
  const run = spawnSync(tool, args, { input, maxBuffer: 1 << 30, ...options });
  if (run.error) throw run.error;
  return { status: run.status, stdout: new Uint8Array(run.stdout), stderr: run.stderr.toString() };
}

/** A directory of its own for the test, removed when the test ends. */
export function scratch(t) {
  const dir = mkdtempSync(join(tmpdir(), "voderi-js-"));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

export function readBytes(path) {
  const buffer = readFileSync(path);
  return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.length);
}

/** A small generator of pseudo-random numbers, the same every run for a seed. */
export function random(seed) {
  let state = seed >>> 0 || 1;
  return (limit) => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) % limit;
  };
}

/** `bytes` cut into pieces of 1 to `largest` bytes, with some empty ones between. */
export function pieces(bytes, seed, largest) {
  const next = random(seed);
  const out = [];
  for (let at = 0; at < bytes.length; ) {
    if (next(8) === 0) out.push(new Uint8Array(0));
    const size = 1 + next(largest);
    out.push(bytes.subarray(at, at + size));
    at += size;
  }
  return out;
}

/** What a readable stream gives, all of it, as one array. */
export async function collect(readable) {
  const chunks = [];
  for await (const chunk of readable) chunks.push(chunk);
  return Buffer.concat(chunks);
}

/** Writes `chunks` to a transform stream and collects what it gives. */
export async function through(stream, chunks) {
  const writing = (async () => {
    const writer = stream.writable.getWriter();
    for (const chunk of chunks) await writer.write(chunk);
    await writer.close();
  })();
  const [out] = await Promise.all([collect(stream.readable), writing]);
  return out;
}

/** Fails with the first place two byte arrays differ, never printing them whole. */
export function assertBytes(actual, expected, what) {
  if (!(actual instanceof Uint8Array)) throw new Error(`${what}: not a Uint8Array`);
  if (Buffer.compare(Buffer.from(actual.buffer, actual.byteOffset, actual.length),
                     Buffer.from(expected.buffer, expected.byteOffset, expected.length)) === 0) return;
  let at = 0;
  while (at < actual.length && at < expected.length && actual[at] === expected[at]) at++;
  throw new Error(`${what}: ${actual.length} bytes where ${expected.length} were expected, the first difference at ${at}`);
}
