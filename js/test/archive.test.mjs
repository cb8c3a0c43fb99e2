// Archives: openArchive on files from voderi pack and from the fixture
// writer, against what voderi list --json and voderi extract make of the
// same files: the facts and names under several code pages, each member's
// bytes, and for every problem the very words the tool prints.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { VoderiError, openArchive } from "voderi";

import { assertBytes, collect, fixtureWriter, random, readBytes, scratch, voderi } from "./helpers.mjs";

function list(archivePath, charset = "cp437") {
  const run = voderi(["list", "--json", "--charset", charset, archivePath]);
  return { status: run.status, listing: JSON.parse(new TextDecoder().decode(run.stdout) || "null"), stderr: run.stderr };
}

// The problems a voderi command reports about ARCHIVE, without its prefix.
function problems(stderr, archivePath) {
  const prefix = `voderi: ${archivePath}: `;
  return stderr.split("\n").filter((line) => line.startsWith(prefix)).map((line) => line.slice(prefix.length));
}

function isoText(date) {
  const two = (n) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}T${two(date.getHours())}:` +
    `${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

const latin1 = (bytes) => String.fromCharCode(...bytes);

// The package's members against voderi list's, field by field; a member
// that extract refuses has no name in the package.
function assertListedAlike(archive, listing, refused = new Set()) {
  assert.equal(archive.members.length, listing.members.length);
  assert.equal(archive.label, listing.label);
  assert.equal(archive.presetOptions, listing.preset_options);
  for (const [position, member] of archive.members.entries()) {
    const row = listing.members[position];
    assert.equal(member.index, row.index);
    assert.equal(member.name, refused.has(row.index) ? "" : row.name, `member ${row.index}`);
    assert.equal(member.compressedSize, row.compressed_size);
    assert.equal(member.modified === null ? null : isoText(member.modified), row.modified);
    assert.equal(member.literalMode, row.literal_mode);
    assert.equal(member.dictionarySize, row.dictionary_size);
    assert.ok(!member.name.startsWith("/") && !member.name.split("/").includes(".."), member.name);
  }
}

// Each member read whole and streamed, against what voderi extract wrote
// or the problem it reported for it, in its words.
async function assertExtractedAlike(t, archive, archivePath, charset = "cp437") {
  const out = scratch(t);
  const run = voderi(["extract", "--charset", charset, "-d", out, archivePath]);
  // A stamp that cannot be set leaves the file written: no problem of its bytes.
  const reported = problems(run.stderr, archivePath).filter((line) => !line.endsWith("keeps the time it was written"));
  const met = [];
  for (const member of archive.members) {
    let bytes;
    try {
      bytes = archive.read(member);
    } catch (error) {
      assert.ok(error instanceof VoderiError, String(error));
      met.push(error.message);
      await assert.rejects(async () => collect(archive.stream(member)), (again) => again.message === error.message);
      continue;
    }
    assertBytes(bytes, readBytes(join(out, member.name)), member.name);
    assertBytes(await collect(archive.stream(member)), bytes, `${member.name} streamed`);
  }
  assert.deepEqual(met, reported);
  return met;
}

function tree(root) {
  const next = random(23);
  const noise = new Uint8Array(300000).map(() => next(7) === 0 ? next(256) : 65 + next(4));
  const files = {
    "README.TXT": new TextEncoder().encode("Read me first.\r\n".repeat(40)),
    "DOC/INSTALL.TXT": new TextEncoder().encode("Run SETUP.EXE from the first disk.\r\n"),
    "DOC/CAFÉ.TXT": new TextEncoder().encode("a name in code page 437\r\n"),
    "BIN/DATA.BIN": noise,
    "EMPTY.TXT": new Uint8Array(0),
  };
  for (const [name, bytes] of Object.entries(files)) {
    mkdirSync(join(root, name, ".."), { recursive: true });
    writeFileSync(join(root, name), bytes);
  }
  return files;
}

test("an archive from voderi pack: the facts voderi list shows, and each member's bytes as they were", async (t) => {
  const dir = scratch(t);
  const files = tree(join(dir, "tree"));
  const packed = join(dir, "SETUP.EXE");
  const pack = voderi(["pack", "-o", packed, "--label", "MY DISK", "--preset", "QD", join(dir, "tree")]);
  assert.equal(pack.status, 0, pack.stderr);
  const archive = openArchive(readBytes(packed));
  const { status, listing } = list(packed);
  assert.equal(status, 0);
  assertListedAlike(archive, listing);
  assert.equal(archive.label, "MY DISK");
  assert.equal(archive.presetOptions, 0x06);
  assert.deepEqual(archive.members.map((m) => m.name).sort(), Object.keys(files).sort());
  for (const member of archive.members) {
    assertBytes(archive.read(member), files[member.name], member.name);
    assertBytes(await collect(archive.stream(member)), files[member.name], `${member.name} streamed`);
  }
  assert.deepEqual(await assertExtractedAlike(t, archive, packed), []);
});

function fixtures(t) {
  const dir = scratch(t);
  const run = spawnSync(fixtureWriter, [dir]);
  assert.equal(run.status, 0, String(run.stderr));
  return (name) => join(dir, name);
}

test("stored names become the paths extract writes, from code page 437 by default or the one asked for", async (t) => {
  const fixture = fixtures(t);
  const path = fixture("names.exe");
  const bytes = readBytes(path);
  for (const codePage of ["cp437", "cp850", "ISO-8859-1"]) {
    const archive = codePage === "cp437" ? openArchive(bytes) : openArchive(bytes, { codePage });
    const { listing } = list(path, codePage);
    assertListedAlike(archive, listing);
    if (codePage === "ISO-8859-1")  // one character a byte: the stored bytes as they are
      assert.deepEqual(archive.members.map((m) => latin1(m.storedName)), listing.members.map((m) => m.stored_name));
    await assertExtractedAlike(t, archive, path, codePage);
  }
  const high = fixture("high-bytes.exe");
  for (const codePage of ["cp437", "cp850"]) {
    const archive = openArchive(readBytes(high), { codePage });
    assertListedAlike(archive, list(high, codePage).listing);
    assert.equal(archive.members.map((m) => m.name).join("").length, 128, `${codePage}: one character a byte`);
  }

  const archive = openArchive(bytes);
  assert.deepEqual(archive.members.map((m) => m.name),
    ["README.TXT", "DOC/CAFé.TXT", "¢RE.TXT", "ROOT/ABS.TXT", "NOBASE.TXT", "EMPTY.TXT"]);
  assert.equal(openArchive(bytes, { codePage: "cp850" }).members[2].name, "øRE.TXT");
  assert.equal(archive.label, "DISK é");
  assert.equal(latin1(archive.members[1].storedName), "\\APP/DOC\\CAF\x82.TXT");
  assert.deepEqual(archive.members.map((m) => m.modified === null ? null : isoText(m.modified)),
    ["2025-04-15T12:00:00", "2025-04-15T12:00:00", null, null, "1980-01-01T23:59:58", "2025-04-15T12:00:00"]);
  assert.throws(() => openArchive(bytes, { codePage: "no-such-page" }), RangeError);
  assert.throws(() => openArchive(bytes, { codePage: "UTF-16" }), RangeError);
});

test("a member whose path climbs out or has no file name has no name, and reading it is refused", async (t) => {
  const path = fixtures(t)("refused.exe");
  const archive = openArchive(readBytes(path));
  assertListedAlike(archive, list(path).listing, new Set([2, 3]));
  assert.deepEqual(archive.members.map((m) => m.name), ["GOOD.TXT", "", "", "LAST.TXT"]);
  const refusals = await assertExtractedAlike(t, archive, path);
  assert.deepEqual(refusals, ["../../EVIL.TXT: refused: its path climbs out with '..'",
    "DIR/: refused: its name ends without a file name"]);
  for (const position of [1, 2]) {
    assert.throws(() => archive.read(archive.members[position]), { name: "VoderiError", code: 102 });
    assert.throws(() => archive.stream(archive.members[position]), { name: "VoderiError", code: 102 });
  }
  assert.equal(new TextDecoder().decode(archive.read(archive.members[3])), "last\n");
});

test("a damaged member fails with the decoder's result and extract's words; the others read", async (t) => {
  const path = fixtures(t)("damaged.exe");
  const archive = openArchive(readBytes(path));
  assertListedAlike(archive, list(path).listing);
  assert.equal(archive.members[2].dictionarySize, null);
  assert.equal((await assertExtractedAlike(t, archive, path)).length, 4);
  const codes = archive.members.map((member) => {
    try {
      archive.read(member);
      return 0;
    } catch (error) {
      return error.code;
    }
  });
  assert.deepEqual(codes, [0, 4, 1, 4, 3, 0]);
  await assert.rejects(collect(archive.stream(archive.members[1])), { name: "VoderiError", code: 4 });
});

test("a member whose bytes do not give its stored CRC-32 is damaged, read whole or streamed", async (t) => {
  const path = fixtures(t)("checksums.exe");
  const archive = openArchive(readBytes(path));
  assertListedAlike(archive, list(path).listing);
  const [problem] = await assertExtractedAlike(t, archive, path);
  assert.match(problem, /^BAD\.TXT: damaged: /);
  assert.throws(() => archive.read(archive.members[1]), { name: "VoderiError", code: 4 });
  assert.equal(new TextDecoder().decode(archive.read(archive.members[0])), "good\n");
});

test("bytes that are no archive, or whose walk breaks off, are refused with the tool's words", (t) => {
  const fixture = fixtures(t);
  const dir = scratch(t);
  const next = random(5);
  const noise = join(dir, "NOISE.BIN");
  writeFileSync(noise, new Uint8Array(5000).map(() => next(256)));
  const short = join(dir, "SHORT.BIN");
  writeFileSync(short, new Uint8Array(43));
  const cases = [
    [fixture("no-header.exe"), 100],
    [fixture("counts-too-many.exe"), 101],
    [fixture("stream-past-end.exe"), 101],
    [noise, 100],
    [short, 100],
  ];
  for (const [path, code] of cases) {
    const { status, stderr } = list(path);
    assert.equal(status, 3, path);
    const reported = problems(stderr, path);
    assert.throws(() => openArchive(readBytes(path)), (error) => {
      assert.ok(error instanceof VoderiError, String(error));
      assert.equal(error.code, code, path);
      assert.equal(error.message, reported.at(-1), path);
      return true;
    });
  }
  assert.throws(() => openArchive("SETUP.EXE"), TypeError);
  assert.throws(() => openArchive(new Uint8Array(44), null), TypeError);
});

test("a member's stream tells its progress in compressed bytes, up to the whole", async (t) => {
  const dir = scratch(t);
  const next = random(11);
  mkdirSync(join(dir, "tree"));
  const data = new Uint8Array(3 << 20).map(() => 48 + next(10));
  writeFileSync(join(dir, "tree", "BIG.DAT"), data);
  const pack = voderi(["pack", "-o", join(dir, "BIG.EXE"), join(dir, "tree")]);
  assert.equal(pack.status, 0, pack.stderr);
  const archive = openArchive(readBytes(join(dir, "BIG.EXE")));
  const [member] = archive.members;
  const told = [];
  const bytes = await collect(archive.stream(member, { onProgress: (read, total) => told.push([read, total]) }));
  assertBytes(bytes, data, "BIG.DAT");
  assert.ok(told.length > 10, `${told.length} progress calls`);
  assert.ok(told.every(([read, total], i) => total === member.compressedSize && read >= (told[i - 1]?.[0] ?? 0)));
  assert.deepEqual(told.at(-1), [member.compressedSize, member.compressedSize]);
  assert.throws(() => archive.stream(member, { onProgress: 5 }), TypeError);
  const other = openArchive(readBytes(join(dir, "BIG.EXE")));
  assert.throws(() => archive.read(other.members[0]), TypeError);
  assert.throws(() => archive.read({ ...member }), TypeError);
});
