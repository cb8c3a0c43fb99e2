// The package as npm installed it into an empty project from the one .tgz
// that make js leaves: what it holds, a program that imports it with no
// network at all, and a TypeScript program checked against its declarations.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { test } from "node:test";

import { voderi } from "./helpers.mjs";

const installed = join(process.cwd(), "node_modules", "voderi");

test("make js leaves one .tgz, and the package holds only its module, declarations, licence and readme", () => {
  const tarballs = readdirSync(dirname(process.env.VODERI_JS_TARBALL)).filter((name) => name.endsWith(".tgz"));
  assert.equal(tarballs.length, 1);
  assert.deepEqual(readdirSync(installed).sort(),
    ["LICENSE", "README.md", "index.d.ts", "index.js", "package.json", "voderi-wasm.js"]);
  const manifest = JSON.parse(readFileSync(join(installed, "package.json"), "utf8"));
  assert.equal(manifest.name, "voderi");
  assert.equal(manifest.type, "module");
  assert.equal(new TextDecoder().decode(voderi(["--version"]).stdout), `voderi ${manifest.version}\n`);
  assert.equal(tarballs[0], `voderi-${manifest.version}.tgz`);
});

test("the package works right after import, fetching nothing", () => {
  const program = `
    for (const name of ["fetch", "XMLHttpRequest", "WebSocket"])
      globalThis[name] = () => { throw new Error(name + " was called"); };
    const { implode, explode } = await import("voderi");
    const text = new TextEncoder().encode("hello, hello, hello");
    process.stdout.write(new TextDecoder().decode(explode(implode(text, { literals: "ascii" }))));`;
  const out = execFileSync(process.execPath, ["--input-type=module", "-e", program], { cwd: process.cwd() });
  assert.equal(out.toString(), "hello, hello, hello");
});

test("a TypeScript program type-checks against the declarations, and their misuse does not", () => {
  const tsc = process.env.VODERI_TSC;
  assert.ok(tsc, "VODERI_TSC names the TypeScript compiler");
  const program = join(process.cwd(), "consumer.ts");  // in the project that installed the package
  writeFileSync(program, `
    import { ExplodeStream, ImplodeStream, VoderiError, explode, implode, openArchive } from "voderi";
    import type { Archive, Member } from "voderi";

    const packed: Uint8Array = implode(new Uint8Array(4), { level: "best", literals: "auto", dictionary: 1024 });
    const bytes: Uint8Array = explode(packed);
    const streams: TransformStream<Uint8Array, Uint8Array>[] = [new ImplodeStream({ level: "fast" }), new ExplodeStream()];
    try {
      const archive: Archive = openArchive(bytes, { codePage: "cp850" });
      const member: Member = archive.members[0];
      const when: Date | null = member.modified;
      const mode: "binary" | "ascii" | null = member.literalMode;
      const stored: Uint8Array = member.storedName;
      const whole: Uint8Array = archive.read(member);
      const readable: ReadableStream<Uint8Array> = archive.stream(member, { onProgress: (read, total) => read / total });
      console.log(archive.label, archive.presetOptions, member.index, member.name, member.compressedSize,
                  member.dictionarySize, when, mode, stored, whole, readable, streams);
    } catch (error) {
      if (error instanceof VoderiError) console.log(error.code, error.message);
    }
    // @ts-expect-error: a level the codec does not have
    implode(bytes, { level: "fastest" });
    // @ts-expect-error: a dictionary the format does not have
    implode(bytes, { dictionary: 8192 });
    // @ts-expect-error: text is no input
    explode("text");
  `);
  const args = ["--noEmit", "--strict", "--target", "es2022", "--module", "nodenext", "--moduleResolution", "nodenext",
    "--lib", "es2022,dom", program];
  try {
    execFileSync(tsc, args, { stdio: "pipe" });
  } catch (error) {
    assert.fail(`tsc: ${error.stdout}${error.stderr}`);
  }
});
