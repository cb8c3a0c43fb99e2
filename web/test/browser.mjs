// Headless Chromium for the page's tests and its screenshot: the system's
// browser (on PATH, or CHROMIUM), with the flags this closed network needs;
// as root it cannot start without giving up its sandbox.
import { existsSync } from "node:fs";
import { join } from "node:path";

import puppeteer from "puppeteer-core";

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(":"))
    for (const name of ["chromium", "chromium-browser"]) if (existsSync(join(dir, name))) return join(dir, name);
  throw new Error("no chromium on PATH (set CHROMIUM)");
}

export function launchBrowser(options = {}) {
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: chromium(), headless: true, args, ...options });
}
