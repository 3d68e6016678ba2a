// The page's size and start-up: where its bytes go (the module's
// WebAssembly, inlined as base64; the module's own script; the page's
// script, style and text), and the time from navigation to a module ready
// for window.zebfix.run, over fresh loads in headless Chromium.
// Usage: node bench/web_page.mjs [PAGE] [LOADS]   (scripts/bench-web.sh)
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const [pagePath = join(root, 'build-web/zebfix.html'), loadsArg = '20'] = process.argv.slice(2);
process.env.ZEBFIX_PAGE = pagePath;
process.env.ZEBFIX_EXE ??= 'unused';
process.env.ZEBFIX_BROWSER_REQUIRED = '1';
const { openBrowser } = await import('../tests/browser/browser.mjs');
const { pathToFileURL } = await import('node:url');

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const html = readFileSync(pagePath, 'latin1');
const element = (pattern) => (html.match(pattern) || [])[1] || '';
const base64 = element(/<script id="zebfix-wasm"[^>]*>([^<]*)<\/script>/);
const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
const [module = '', pageScript = ''] = scripts;
const wasm = Buffer.from(base64, 'base64').length;
console.log(`page                      ${kb(html.length)} (${html.length} bytes)`);
console.log(`  module, as base64       ${kb(base64.length)} (WebAssembly ${kb(wasm)})`);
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
