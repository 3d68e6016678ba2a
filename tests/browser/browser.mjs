// Debian's chromium, headless, with a fresh profile, driven by playwright;
// nothing here downloads a browser. The page comes from build-web/ through
// file://, as a user opens it.
//
// Without the page (scripts/web.sh builds it) or the driver (`npm ci` in
// tests/browser) the test exits 77, which CTest counts as skipped, so the
// native suite runs without them; ZEBFIX_BROWSER_REQUIRED=1 (the test
// script sets it) makes that a failure instead.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export const PAGE = process.env.ZEBFIX_PAGE;
export const ZEBFIX = process.env.ZEBFIX_EXE;
if (!PAGE || !ZEBFIX) throw new Error('set ZEBFIX_PAGE and ZEBFIX_EXE');

function missing(what) {
  if (process.env.ZEBFIX_BROWSER_REQUIRED === '1') throw new Error(`missing: ${what}`);
  console.log(`# skipped: missing ${what}`);
  process.exit(77);
}

if (!existsSync(PAGE)) missing(`${PAGE} (build it with scripts/web.sh)`);
let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  missing('playwright-core (npm ci in tests/browser)');
}

// CHROMIUM, else chromium on PATH, else Debian's place for it.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const found = spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : '/usr/bin/chromium';
}
const CHROMIUM = chromiumPath();
if (!existsSync(CHROMIUM)) missing(`chromium (${CHROMIUM})`);

// Without the background services chromium would try to reach the network
// at every start.
const CHROMIUM_FLAGS = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// A browser with a fresh profile; close() also removes the profile.
// `device` overrides the window: { viewport, isMobile, hasTouch, ... }.
export async function openBrowser(device = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'zebfix-chromium-'));
  // playwright adds --no-sandbox itself (chromiumSandbox defaults to off),
  // which a root user needs.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    acceptDownloads: true,
    viewport: { width: 1400, height: 1000 },
    ...device,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The page, loaded and its module ready; every request it makes and every
// error it throws or logs is kept.
export async function openPage(browser) {
  const page = await browser.context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  // Also what the browser reports in the console, such as a refused fetch.
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  await page.goto(pathToFileURL(PAGE).href);
  await page.evaluate(() => window.zebfix.ready);
  return { page, requests, errors };
}

// window.zebfix.run in the page, with the bytes carried as arrays.
export async function runInPage(page, { data, keys, model, force = false }) {
  const result = await page.evaluate(async ({ data, keys, model, force }) => {
    const r = await window.zebfix.run({ data: data && new Uint8Array(data), keys, model, force });
    return { ...r, data: r.data && Array.from(r.data) };
  }, { data: data && Array.from(data), keys, model, force });
  return { ...result, data: result.data && Buffer.from(result.data) };
}

// Waits until the program has asked for its n-th key since the page loaded.
export async function untilWait(page, n) {
  await page.waitForFunction((n) => document.body.dataset.state === 'waiting' &&
    Number(document.body.dataset.waits) >= n, n);
}

// The file a click on `button` downloads: its suggested name and its bytes.
export async function downloadOf(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

// The summary's table of records as rows of cells, the heading row first.
export async function summaryRows(page) {
  return page.$$eval('#summary tr', (rows) => rows.map((row) =>
    [...row.cells].map((cell) => cell.textContent)));
}

// The demo's sample file, as the page holds it.
export async function sampleOf(page) {
  return Buffer.from(await page.evaluate(async () => Array.from(await window.zebfix.sample())));
}
