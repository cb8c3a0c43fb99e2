// The codec: the package's streams against the C tool's on the tests'
// corpus, at every level, literal mode and dictionary; the test vectors
// exploded whole and in random pieces, each with the tool's bytes or its
// words for what is wrong; truncations; wrong options.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { ExplodeStream, ImplodeStream, VoderiError, explode, implode } from "voderi";

import { assertBytes, pieces, readBytes, testData, through, voderi } from "./helpers.mjs";

const corpus = (name) => readBytes(join(testData, "corpus", name));
const LEVELS = ["fast", "normal", "best"];
const LITERALS = ["binary", "ascii", "auto"];
const DICTIONARIES = [1024, 2048, 4096];

function toolImplode(input, { level, literals, dictionary }) {
  const args = ["implode", "--literals", literals, "--dict", String(dictionary)];
  if (level !== "normal") args.push(`--${level}`);
  const run = voderi(args, input);
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
}

// The tool's verdict on a stream: its bytes, or the code and the words of
// what is wrong (voderi explode's status is the library's result).
function toolExplode(stream) {
  const run = voderi(["explode"], stream);
  if (run.status === 0) return { bytes: run.stdout };
  return { code: run.status, message: run.stderr.replace(/^voderi explode: /, "").trimEnd() };
}

function assertVerdict(decode, verdict, what) {
  if (verdict.bytes) {
    assertBytes(decode(), verdict.bytes, what);
    return;
  }
  assert.throws(decode, (error) => {
    assert.ok(error instanceof VoderiError, `${what}: ${error}`);
    assert.equal(error.name, "VoderiError");
    assert.equal(error.code, verdict.code, what);
    assert.equal(error.message, verdict.message, what);
    return true;
  });
}

test("implode writes the tool's stream at every level, literal mode and dictionary; explode gives the input back",
  () => {
    for (const name of ["text-gpl3.txt", "elf-ls", "pattern-abc-20001.txt", "one-byte.bin", "empty.bin"]) {
      const input = corpus(name);
      for (const level of LEVELS)
        for (const literals of LITERALS)
          for (const dictionary of DICTIONARIES) {
            const options = { level, literals, dictionary };
            const what = `${name} ${JSON.stringify(options)}`;
            const stream = implode(input, options);
            assertBytes(stream, toolImplode(input, options), what);
            assertBytes(explode(stream), input, what);
          }
    }
  });

test("implode's defaults are the normal level, binary literals and a 4096-byte dictionary", () => {
  const input = corpus("text-gpl3.txt");
  assertBytes(implode(input), toolImplode(input, { level: "normal", literals: "binary", dictionary: 4096 }), "defaults");
  assertBytes(implode(input, {}), implode(input), "empty options");
});

const vectors = readFileSync(join(testData, "vectors", "MANIFEST.tsv"), "utf8").trim().split("\n").slice(1)
  .map((row) => row.split("\t")[0]);

test("every test vector explodes to the tool's bytes, or fails with its code and words", () => {
  assert.ok(vectors.length > 100);
  for (const file of vectors) {
    const stream = readBytes(join(testData, "vectors", file));
    assertVerdict(() => explode(stream), toolExplode(stream), file);
  }
});

test("ExplodeStream fed random pieces gives the same, or errors with the same VoderiError", async () => {
  for (const [n, file] of vectors.entries()) {
    const stream = readBytes(join(testData, "vectors", file));
    const verdict = toolExplode(stream);
    const chunks = pieces(stream, n + 1, stream.length > 100000 ? 70000 : 300);
    if (verdict.bytes) {
      assertBytes(await through(new ExplodeStream(), chunks), verdict.bytes, file);
      continue;
    }
    await assert.rejects(through(new ExplodeStream(), chunks), (error) => {
      assert.ok(error instanceof VoderiError, `${file}: ${error}`);
      assert.equal(error.code, verdict.code, file);
      assert.equal(error.message, verdict.message, file);
      return true;
    });
  }
});

test("ImplodeStream fed random pieces writes implode's stream", async () => {
  const cases = [
    ["random-256KiB.bin", { level: "normal", literals: "auto", dictionary: 4096 }],
    ["elf-ls", { level: "best", literals: "binary", dictionary: 2048 }],
    ["text-gpl3.txt", { level: "fast", literals: "ascii", dictionary: 1024 }],
    ["empty.bin", {}],
  ];
  for (const [seed, [name, options]] of cases.entries()) {
    const input = corpus(name);
    const chunks = pieces(input, seed + 7, 40000);
    assertBytes(await through(new ImplodeStream(options), chunks), implode(input, options), name);
  }
  assertBytes(await through(new ImplodeStream(), pieces(corpus("small-64.txt"), 3, 1)), implode(corpus("small-64.txt")),
    "one byte at a time");
});

test("streams at once, each with its own encoder and decoder, past the module's first memory", async () => {
  const input = corpus("text-gpl3.txt");
  const expected = implode(input, { literals: "auto" });
  const streams = Array.from({ length: 12 }, () => new ImplodeStream({ literals: "auto" }));  // 2.5 MiB each
  const written = await Promise.all(streams.map((stream, n) => through(stream, pieces(input, n, 5000))));
  for (const stream of written) assertBytes(stream, expected, "imploded beside the others");
  const exploded = await Promise.all(written.map((stream, n) => through(new ExplodeStream(), pieces(stream, n, 999))));
  for (const bytes of exploded) assertBytes(bytes, input, "exploded beside the others");
});

test("every truncation of a stream fails, whole and fed a byte at a time, never giving a short result", async () => {
  const input = corpus("small-64.txt");
  for (const literals of ["binary", "ascii"]) {
    const stream = implode(input, { literals });
    for (let size = 0; size < stream.length; size++) {
      const prefix = stream.subarray(0, size);
      const verdict = toolExplode(prefix);
      assert.ok(!verdict.bytes, `${literals}: a ${size}-byte prefix decodes`);
      assertVerdict(() => explode(prefix), verdict, `${literals} ${size}`);
      await assert.rejects(through(new ExplodeStream(), pieces(prefix, size, 1)),
        (error) => error instanceof VoderiError && error.code === verdict.code);
    }
  }
});

test("bytes after the end code are ignored, by explode and by ExplodeStream", async () => {
  const input = corpus("text-gpl3.txt");
  const stream = implode(input, { literals: "ascii" });
  const trailing = new Uint8Array([...stream, 1, 2, 3, 0xFF]);
  assertBytes(explode(trailing), input, "explode");
  assertBytes(await through(new ExplodeStream(), [trailing, new Uint8Array([9, 9, 9])]), input, "ExplodeStream");
});

test("wrong options and inputs are refused before anything is coded", async () => {
  const input = new Uint8Array(10);
  const wrongOptions = [
    [{ level: "fastest" }, RangeError],
    [{ literals: "plain" }, RangeError],
    [{ literals: "toString" }, RangeError],
    [{ dictionary: 512 }, RangeError],
    [{ dictionary: "4096" }, RangeError],
    [null, TypeError],
    ["normal", TypeError],
  ];
  for (const [options, kind] of wrongOptions) {
    assert.throws(() => implode(input, options), kind, JSON.stringify(options));
    assert.throws(() => new ImplodeStream(options), kind, JSON.stringify(options));
  }
  for (const wrong of ["text", [1, 2, 3], new ArrayBuffer(4), null]) {
    assert.throws(() => implode(wrong), TypeError);
    assert.throws(() => explode(wrong), TypeError);
  }
  await assert.rejects(through(new ExplodeStream(), ["text"]), TypeError);
  await assert.rejects(through(new ImplodeStream(), [[1, 2]]), TypeError);
});
