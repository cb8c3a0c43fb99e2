// The README's picture of the page: the example tree packed with fixed
// stamps, opened in headless Chromium, every member decoded.
//
//   node web/screenshot.mjs BUILD_DIR OUT.png      (make web-screenshot)
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, readdirSync, rmSync, utimesSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { launchBrowser } from "./test/browser.mjs";

const [build, out] = process.argv.slice(2).map((path) => resolve(path));
const here = dirname(fileURLToPath(import.meta.url));
const scratch = mkdtempSync(join(tmpdir(), "voderi-shot-"));
try {
  const tree = join(scratch, "demo");
  cpSync(join(here, "..", "examples", "demo"), tree, { recursive: true });
  const stamp = new Date(2025, 3, 15, 12, 0, 0);
  const touch = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      if (entry.isDirectory()) touch(join(dir, entry.name));
      else utimesSync(join(dir, entry.name), stamp, stamp);
    }
  };
  touch(tree);
  const archive = join(scratch, "DEMO.EXE");
  execFileSync(join(build, "voderi"), ["pack", "-q", "-o", archive, "--label", "VODERI DEMO", tree]);

  const browser = await launchBrowser({ defaultViewport: { width: 960, height: 640 } });
  const page = await browser.newPage();
  await page.goto(pathToFileURL(join(build, "web", "index.html")).href);
  await (await page.$('input[type="file"]')).uploadFile(archive);
  await page.waitForFunction(() => document.getElementById("status").textContent.includes("decoded"));
  await page.screenshot({ path: out, fullPage: true });
  await browser.close();
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
