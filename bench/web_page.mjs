// The page's size and start-up: where its bytes go (the module's
// WebAssembly, inlined gzipped as base64; the module's own script; the page's
// script, style and text), and the time from navigation to a module ready
// for window.zebfix.run, over fresh loads in headless Chromium.
// Usage: node bench/web_page.mjs [PAGE] [LOADS] [RUNS]   (scripts/bench-web.sh)
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const [pagePath = join(root, 'build-web/zebfix.html'), loadsArg = '20'] = process.argv.slice(2);
process.env.ZEBFIX_PAGE = pagePath;
process.env.ZEBFIX_EXE ??= 'unused';
process.env.ZEBFIX_BROWSER_REQUIRED = '1';
const { openBrowser } = await import('../tests/browser/browser.mjs');
const { pathToFileURL } = await import('node:url');
const { tmpdir } = await import('node:os');

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const html = readFileSync(pagePath, 'latin1');
const element = (pattern) => (html.match(pattern) || [])[1] || '';
const base64 = element(/<script id="zebfix-wasm"[^>]*>([^<]*)<\/script>/);
const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
const [module = '', pageScript = ''] = scripts;
const gzipped = Buffer.from(base64, 'base64');
const wasm = gunzipSync(gzipped).length;
console.log(`page                      ${kb(html.length)} (${html.length} bytes)`);
console.log(`  module, as base64       ${kb(base64.length)} (gzipped ${kb(gzipped.length)}, ` +
            `WebAssembly ${kb(wasm)})`);
console.log(`  module's script         ${kb(module.length)}`);
console.log(`  page script             ${kb(pageScript.length)}`);
console.log(`  style and text          ${kb(html.length - base64.length - module.length - pageScript.length)}`);

const loads = Number(loadsArg);
const browser = await openBrowser();
const times = [];
try {
  for (let i = 0; i < loads; ++i) {
    const page = await browser.context.newPage();
    // Marks the moment window.zebfix.ready resolves, as the page sets it.
    await page.addInitScript(() => {
      let api;
      Object.defineProperty(window, 'zebfix', {
        configurable: true,
        get: () => api,
        set: (value) => {
          api = value;
          value.ready.then(() => performance.mark('zebfix-ready'));
        },
      });
    });
    await page.goto(pathToFileURL(pagePath).href);
    await page.evaluate(() => window.zebfix.ready);
    times.push(await page.evaluate(() => performance.getEntriesByName('zebfix-ready')[0].startTime));
    await page.close();
  }
} finally {
  await browser.close();
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`ready for window.zebfix.run, ${loads} loads: median ${median.toFixed(1)} ms, ` +
            `fastest ${times[0].toFixed(1)} ms, slowest ${times[times.length - 1].toFixed(1)} ms`);

// The 570-question run in the page (window.zebfix.run: a fresh drive, the
// backup, every box answered from the key script, no display) against the
// same run of the executable as a process (ZEBFIX_EXE, default
// build/zebfix) on a drive in /dev/shm where there is one, each from a
// drive holding the data file alone. Runs interleaved; medians.
const { spawnSync } = await import('node:child_process');
const { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } = await import('node:fs');
const RECORDS = 570, HEADER = 4, RECORD = 115, UNCLOSEABLE = 0x10;
const data = new Uint8Array(HEADER + RECORDS * RECORD);
data[2] = RECORDS & 0xff;
data[3] = RECORDS >> 8;
for (let i = 0; i < RECORDS; ++i) {
  const at = HEADER + i * RECORD;
  data[at + 6] = UNCLOSEABLE | 0x01;
  const name = `Application ${i}`;
  for (let k = 0; k < name.length; ++k) data[at + 10 + k] = name.charCodeAt(k);
}
const keys = Array(RECORDS + 2).fill('Enter').join(' ');
const exe = process.env.ZEBFIX_EXE !== 'unused' ? process.env.ZEBFIX_EXE : join(root, 'build/zebfix');
const runs = Number(process.argv[4] || '7');
if (existsSync(exe)) {
  const base = existsSync('/dev/shm') ? '/dev/shm' : tmpdir();
  const pageTimes = [], nativeTimes = [];
  const runBrowser = await openBrowser();
  try {
    const page = await runBrowser.context.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.evaluate(() => window.zebfix.ready);
    for (let i = 0; i < runs; ++i) {
      const result = await page.evaluate(async ({ bytes, script }) => {
        const start = performance.now();
        const { status } = await window.zebfix.run({ data: new Uint8Array(bytes), keys: script });
        return { status, ms: performance.now() - start };
      }, { bytes: [...data], script: keys });
      if (result.status !== 0) throw new Error(`the page's run ended with ${result.status}`);
      pageTimes.push(result.ms);

      const drive = mkdtempSync(join(base, 'zebfix-page-bench-'));
      try {
        mkdirSync(join(drive, '_DAT'));
        writeFileSync(join(drive, '_DAT', 'APPMGR.DAT'), data);
        const start = process.hrtime.bigint();
        const native = spawnSync(exe, ['--drive-c', drive, '--model', '100', '--keys', keys,
                                       '--display', 'none'], { stdio: 'ignore' });
        nativeTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
        if (native.status !== 0) throw new Error(`zebfix ended with ${native.status}`);
      } finally {
        rmSync(drive, { recursive: true, force: true });
      }
    }
  } finally {
    await runBrowser.close();
  }
  const middle = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const fastestOf = (list) => Math.min(...list);
  console.log(`570-question run, ${runs} runs: page median ${middle(pageTimes).toFixed(1)} ms ` +
              `(fastest ${fastestOf(pageTimes).toFixed(1)}), native process median ` +
              `${middle(nativeTimes).toFixed(1)} ms (fastest ${fastestOf(nativeTimes).toFixed(1)}), ` +
              `page / native ${(middle(pageTimes) / middle(nativeTimes)).toFixed(2)} ` +
              `(fastest ${(fastestOf(pageTimes) / fastestOf(nativeTimes)).toFixed(2)})`);
} else {
  console.log(`570-question run: no executable at ${exe} to compare with`);
}
