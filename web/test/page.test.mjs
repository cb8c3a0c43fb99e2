// The page, end to end in headless Chromium driven by puppeteer-core: the
// built index.html from a local web server and from file://, an archive
// from voderi pack chosen in its file input, its rows against voderi list
// --json, one member and the ZIP of all saved and compared with the tree
// they were packed from, the alert for a file that is no archive and for
// damaged members, and a 64 MiB member decoded with progress while the
// page's own thread goes on.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { once } from "node:events";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { pathToFileURL } from "node:url";

import { assertBytes, fixtureWriter, random, readBytes, scratch, voderi } from "../../js/test/helpers.mjs";
import { launchBrowser } from "./browser.mjs";

const page = join(process.env.VODERI_WEB_DIR, "index.html");

let browser;
let server;
let served;

before(async () => {
  browser = await launchBrowser();
  server = createServer((request, response) => {
    if (request.url !== "/" && request.url !== "/index.html") {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(readFileSync(page));
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  served = `http://127.0.0.1:${server.address().port}/`;
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A new tab on the page, whose downloads go to `downloads`; every request it
// makes is counted, and none may leave the page's own address.
async function openPage(t, url, downloads) {
  const tab = await browser.newPage();
  t.after(() => tab.close());
  const requests = [];
  tab.on("request", (request) => requests.push(request.url()));
  const errors = [];
  tab.on("pageerror", (error) => errors.push(error.message));
  t.after(() => {
    assert.deepEqual(errors, []);
    assert.deepEqual(requests.filter((address) => !address.startsWith("blob:") && address !== url), []);
  });
  const session = await tab.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
  tab.saved = new Map();  // suggested file name -> path, once complete
  const names = new Map();
  session.on("Browser.downloadWillBegin", ({ guid, suggestedFilename }) => names.set(guid, suggestedFilename));
  session.on("Browser.downloadProgress", ({ guid, state }) => {
    if (state === "completed") tab.saved.set(names.get(guid), join(downloads, names.get(guid)));
  });
  await tab.goto(url);
  return tab;
}

async function saved(tab, name) {
  while (!tab.saved.has(name)) await new Promise((resolve) => setTimeout(resolve, 20));
  return readBytes(tab.saved.get(name));
}

async function choose(tab, path) {
  const input = await tab.$('input[type="file"]');
  await input.uploadFile(path);
}

async function settled(tab) {
  await tab.waitForFunction(() => /decoded|holds no members/.test(document.getElementById("status").textContent) ||
    document.querySelector('[role="alert"]').textContent !== "", { timeout: 60000 });
}

const alertText = (tab) => tab.$eval('[role="alert"]', (element) => element.hidden ? "" : element.textContent);

function packTree(dir) {
  const next = random(41);
  const files = {
    "README.TXT": new TextEncoder().encode("Read me first.\r\n".repeat(30)),
    "DOC/INSTALL.TXT": new TextEncoder().encode("Run SETUP.EXE.\r\n"),
    "DOC/CAFÉ.TXT": new TextEncoder().encode("é\r\n"),
    "BIN/TOOL.BIN": new Uint8Array(200000).map(() => (next(5) === 0 ? next(256) : 0x90)),
    "EMPTY.TXT": new Uint8Array(0),
  };
  for (const [name, bytes] of Object.entries(files)) {
    mkdirSync(join(dir, "tree", name, ".."), { recursive: true });
    writeFileSync(join(dir, "tree", name), bytes);
  }
  const archive = join(dir, "SETUP.EXE");
  const run = voderi(["pack", "-o", archive, "--label", "DISK ONE", "--preset", "QD", join(dir, "tree")]);
  assert.equal(run.status, 0, run.stderr);
  return { archive, files };
}

function listing(archive) {
  const run = voderi(["list", "--json", archive]);
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(new TextDecoder().decode(run.stdout));
}

// The ZIP file's names, stamps and bytes, as Python's zipfile reads them.
function unzip(path) {
  const program = `
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({i.filename: [list(i.date_time), base64.b64encode(z.read(i)).decode()] for i in z.infolist()}))`;
  const run = spawnSync("python3", ["-c", program, path]);
  assert.equal(run.status, 0, String(run.stderr));
  const entries = JSON.parse(String(run.stdout));
  return Object.fromEntries(Object.entries(entries).map(([name, [when, data]]) =>
    [name, { when, bytes: new Uint8Array(Buffer.from(data, "base64")) }]));
}

for (const origin of ["a local web server", "file://"]) {
  test(`from ${origin}: the facts and rows of an archive from voderi pack, a member and the ZIP of all saved`,
    async (t) => {
      const dir = scratch(t);
      const { archive, files } = packTree(dir);
      const url = origin === "file://" ? pathToFileURL(page).href : served;
      const tab = await openPage(t, url, dir);
      await tab.keyboard.press("Tab");
      assert.equal(await tab.evaluate(() => document.activeElement.type), "file");
      await choose(tab, archive);
      await settled(tab);
      assert.equal(await alertText(tab), "");

      const listed = listing(archive);
      const facts = await tab.$$eval("#facts dd", (dds) => dds.map((dd) => dd.textContent));
      assert.deepEqual(facts, [listed.label, "0x06: quiet, relative directories", String(listed.member_count)]);
      const rows = await tab.$$eval("tr[data-member]", (trs) => trs.map((tr) => ({
        member: tr.dataset.member,
        cells: [...tr.cells].slice(0, 6).map((td) => td.textContent),
        download: tr.querySelector("a[download]")?.download,
      })));
      assert.deepEqual(rows, listed.members.map((m) => ({
        member: String(m.index),
        cells: [String(m.index), m.name, m.compressed_size.toLocaleString("en"), m.modified.replace("T", " "),
          m.literal_mode, String(m.dictionary_size)],
        download: m.name.split("/").at(-1),
      })));

      const one = listed.members.find((m) => m.name === "DOC/CAFÉ.TXT");
      await tab.click(`tr[data-member="${one.index}"] a[download]`);
      assertBytes(await saved(tab, "CAFÉ.TXT"), files["DOC/CAFÉ.TXT"], "the saved member");

      await tab.click("#zip");
      const zipped = unzip(join(dir, (await waitForZip(tab, "SETUP.zip"))));
      assert.deepEqual(Object.keys(zipped).sort(), Object.keys(files).sort());
      for (const m of listed.members) {
        assertBytes(zipped[m.name].bytes, files[m.name], `${m.name} in the ZIP file`);
        assert.equal(zipped[m.name].when.map((n) => String(n).padStart(2, "0")).join(""), m.modified.replace(/\D/g, ""));
      }
    });
}

test("a file dropped on the chooser's box opens as a chosen one does", async (t) => {
  const dir = scratch(t);
  const { archive } = packTree(dir);
  const tab = await openPage(t, served, dir);
  const bytes = Buffer.from(readFileSync(archive)).toString("base64");
  await tab.evaluate((base64) => {
    const file = new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], "DROPPED.EXE");
    const dataTransfer = new DataTransfer();
    dataTransfer.items.add(file);
    const chooser = document.getElementById("chooser");
    chooser.dispatchEvent(new DragEvent("dragover", { dataTransfer, bubbles: true, cancelable: true }));
    chooser.dispatchEvent(new DragEvent("drop", { dataTransfer, bubbles: true, cancelable: true }));
  }, bytes);
  await settled(tab);
  assert.equal(await tab.$eval("#archive-name", (h2) => h2.textContent), "DROPPED.EXE");
  const names = await tab.$$eval("tr[data-member] td.name", (tds) => tds.map((td) => td.textContent));
  assert.deepEqual(names, listing(archive).members.map((m) => m.name));
});

async function waitForZip(tab, name) {
  await saved(tab, name);
  assert.equal(await tab.$eval("#zip-link", (a) => a.download), name);
  return name;
}

test("a file that is no archive, and damaged members, are told in the alert; the names' code page", async (t) => {
  const dir = scratch(t);
  const tab = await openPage(t, served, dir);
  const next = random(3);
  const noise = join(dir, "NOISE.BIN");
  writeFileSync(noise, new Uint8Array(3000).map(() => next(256)));
  await choose(tab, noise);
  await settled(tab);
  const run = voderi(["list", noise]);
  const reason = run.stderr.trim().replace(`voderi: ${noise}: `, "");
  assert.match(reason, /^not an archive/);
  assert.equal(await alertText(tab), `NOISE.BIN cannot be opened: ${reason}`);
  assert.equal(await tab.$eval("#archive", (section) => section.hidden), true);

  assert.equal(spawnSync(fixtureWriter, [dir]).status, 0);
  await choose(tab, join(dir, "damaged.exe"));
  await settled(tab);
  const told = voderi(["test", join(dir, "damaged.exe")]).stderr.trim().split("\n")
    .filter((line) => line.includes(": damaged: ")).map((line) => line.replace(`voderi: ${join(dir, "damaged.exe")}: `, ""));
  assert.equal(told.length, 4);
  assert.equal(await alertText(tab), `4 members cannot be saved: ${told.join("; ")}`);
  const damagedRows = await tab.$$eval("tr.damaged", (trs) => trs.map((tr) => tr.dataset.member));
  assert.deepEqual(damagedRows, ["2", "3", "4", "5"]);
  assert.equal(await tab.$$eval("tr[data-member] a[download]", (links) => links.length), 2);

  // The names' code page, chosen again, opens the file again.
  await choose(tab, join(dir, "names.exe"));
  await settled(tab);
  const third = () => tab.$eval('tr[data-member="3"] td.name', (td) => td.textContent);
  assert.equal(await third(), "¢RE.TXT");
  await tab.select("#code-page", "cp850");
  await tab.waitForFunction(() => document.querySelector('tr[data-member="3"] td.name')?.textContent === "øRE.TXT");
  await settled(tab);
  assert.equal(await tab.$eval('tr[data-member="3"] a[download]', (a) => a.download), "øRE.TXT");
});

test("a 64 MiB member is decoded off the page's thread, with progress", async (t) => {
  const dir = scratch(t);
  const next = random(64);
  const words = ["SETUP", "DISK", "INSTALL", "README", "COPY", "FILE", "\r\n", " ", "0123", "OK"];
  const block = new TextEncoder().encode(Array.from({ length: 200000 }, () => words[next(words.length)]).join(""));
  const big = new Uint8Array(64 << 20);
  for (let at = 0; at < big.length; at += block.length) big.set(block.subarray(0, big.length - at), at);
  for (let i = 0; i < big.length; i += 4093) big[i] = next(256);
  mkdirSync(join(dir, "tree"));
  writeFileSync(join(dir, "tree", "BIG.DAT"), big);
  const archive = join(dir, "BIG.EXE");
  assert.equal(voderi(["pack", "--fast", "-o", archive, join(dir, "tree")]).status, 0);

  const tab = await openPage(t, served, dir);
  // The page's own thread counts its turns while the worker decodes, and
  // the progress bar's values are kept as they change.
  await tab.evaluate(() => {
    window.turns = 0;
    window.shown = [];
    setInterval(() => window.turns++, 5);
    const bar = document.getElementById("progress");
    new MutationObserver(() => {
      if (!bar.hidden) window.shown.push({ value: bar.value, turns: window.turns });
    }).observe(bar, { attributes: true });
  });
  await choose(tab, archive);
  await settled(tab);
  const shown = await tab.evaluate(() => window.shown);
  const between = shown.filter(({ value }) => value > 0 && value < 1);
  assert.ok(between.length >= 5, `${between.length} progress values between 0 and 1`);
  assert.ok(between.every(({ value }, i) => i === 0 || value >= between[i - 1].value));
  assert.ok(between.at(-1).turns - between[0].turns >= 5,
    `the page's thread took ${between.at(-1).turns - between[0].turns} turns while the member was decoded`);
  assert.equal(await tab.$eval('tr[data-member="1"] td.file', (td) => td.textContent.trim()),
    `Save BIG.DAT (${(64 << 20).toLocaleString("en")} bytes) ${(64 << 20).toLocaleString("en")} bytes`);
  await tab.click('tr[data-member="1"] a[download]');
  assertBytes(await saved(tab, "BIG.DAT"), big, "BIG.DAT saved");
});
