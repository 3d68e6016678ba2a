// The README's picture of the page: the demo file run up to its first
// question, the whole page as a user sees it.
// Usage: node tests/browser/page_screenshot.mjs PAGE OUTPUT.png
const [page_path, output] = process.argv.slice(2);
process.env.ZEBFIX_PAGE = page_path;
process.env.ZEBFIX_EXE ??= 'unused';
process.env.ZEBFIX_BROWSER_REQUIRED = '1';
const { openBrowser, openPage } = await import('./browser.mjs');

const browser = await openBrowser();
try {
  const { page } = await openPage(browser);
  await page.setViewportSize({ width: 1760, height: 900 });
  await page.click('#demo');
  await page.click('#run');
  await page.waitForFunction(() => document.body.dataset.state === 'waiting');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => Number(document.body.dataset.waits) >= 2 &&
    document.body.dataset.state === 'waiting');
  await page.screenshot({ path: output, fullPage: true });
} finally {
  await browser.close();
}
