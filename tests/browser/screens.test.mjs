// The page on screens of every size and by touch alone: a phone's run
// answered with the key buttons, a run answered with the box's own buttons
// and taps on the drawn ones, the box in words, no sideways scrolling from
// 320 px up, the screen grown on a large window, and a result that offers a
// patched file only when the run changed one.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { downloadOf, openBrowser, openPage, sampleOf, summaryRows, untilWait } from './browser.mjs';
import { dataFile, filerAndMemo } from './data_file.mjs';
import { runExecutable } from './zebfix_exe.mjs';

let phone;
let desktop;
before(async () => {
  phone = await openBrowser({ viewport: { width: 390, height: 844 }, isMobile: true,
                              hasTouch: true, deviceScaleFactor: 3 });
  desktop = await openBrowser();
});
after(async () => {
  await phone.close();
  await desktop.close();
});

const box = (page, selector) => page.locator(selector).evaluate((element) => {
  const { left, top, width, height } = element.getBoundingClientRect();
  return { left, top, width, height, bottom: top + height, right: left + width };
});

// Whether the page scrolls sideways, and what sticks out of it.
const overflow = (page) => page.evaluate(() => {
  const width = document.documentElement.clientWidth;
  const out = [...document.querySelectorAll('body *')].filter((element) =>
    element.getBoundingClientRect().right > width + 0.5 && !element.closest('pre, .table-box'));
  return { scrolls: document.documentElement.scrollWidth > width,
           out: out.slice(0, 5).map((element) => element.id || element.tagName) };
});

// Taps the key button named `key` and waits for the program's n-th key wait
// (none when n is 0: the tap ends the run).
async function tapKey(page, key, n) {
  await page.getByRole('button', { name: key, exact: true }).tap();
  if (n) await untilWait(page, n);
}

test('a phone: a whole demo run answered with the key buttons alone', async () => {
  const { page, errors } = await openPage(phone);
  // Every key button is a real button, named by its key, large enough to tap.
  for (const key of ['Enter', 'Tab', 'Shift+Tab', 'Esc']) {
    const button = page.getByRole('button', { name: key, exact: true });
    const { width, height } = await button.boundingBox();
    assert.ok(width >= 44 && height >= 44, `${key}: ${width} x ${height}`);
  }
  await page.tap('#demo');
  await page.tap('#run');
  await untilWait(page, 1);
  // The screen and the key buttons are on the phone's screen, whole.
  for (const selector of ['#frame', '#keys']) {
    const { left, right } = await box(page, selector);
    assert.ok(left >= 0 && right <= 390, `${selector}: ${left} to ${right}`);
  }
  await tapKey(page, 'Enter', 2);      // welcome: Proceed
  await tapKey(page, 'Tab', 3);        // Filer: No highlighted
  await tapKey(page, 'Enter', 4);      // Filer: No
  await tapKey(page, 'Esc', 5);        // Phone Book: Esc goes on as Yes does
  await tapKey(page, 'Shift+Tab', 6);  // HP Calc: No highlighted
  await tapKey(page, 'Enter', 7);      // HP Calc: No
  await tapKey(page, 'Enter', 0);      // the closing note
  await page.waitForSelector('#result:not([hidden])');
  assert.match(await page.textContent('#summary'), /1 made closeable, 2 left uncloseable/);

  const dat = await downloadOf(page, '#save-dat');
  const sample = await sampleOf(page);
  const expected = runExecutable({ data: sample, keys: 'Enter Tab Enter Esc Shift+Tab Enter Enter',
                                   model: '100' });
  assert.equal(expected.status, 0);
  assert.deepEqual(dat, { name: 'DEMO.DAT', bytes: expected.data });
  assert.notDeepEqual(dat.bytes, sample);
  assert.deepEqual((await overflow(page)).scrolls, false);
  assert.deepEqual(errors, []);
});

test('no sideways scrolling at 320, 390, 600 and 1280 px, before, during and after a run',
     async () => {
  const { page, errors } = await openPage(desktop);
  for (const width of [320, 390, 600, 1280]) {
    await page.setViewportSize({ width, height: 800 });
    await page.click('#demo');
    assert.deepEqual(await overflow(page), { scrolls: false, out: [] }, `${width} px, chosen`);
    const waits = Number(await page.evaluate(() => document.body.dataset.waits));
    await page.click('#run');
    await untilWait(page, waits + 1);
    assert.deepEqual(await overflow(page), { scrolls: false, out: [] }, `${width} px, welcome`);
    const { width: shown } = await box(page, '#screen');
    // Whole multiples where one fits; on a narrower window the width there is.
    if (width >= 700) assert.equal(shown % 640, 0, `${width} px: a screen ${shown} px wide`);
    await page.focus('#screen');
    await page.keyboard.press('Enter');  // Proceed
    await untilWait(page, waits + 2);
    await page.keyboard.press('Tab');    // Filer: No
    await page.keyboard.press('Enter');
    for (let i = 0; i < 3; ++i) await page.keyboard.press('Enter');
    await page.waitForSelector('#result:not([hidden])');
    assert.deepEqual(await overflow(page), { scrolls: false, out: [] }, `${width} px, result`);
  }
  assert.deepEqual(errors, []);
});

test('at 1600 x 1000 the screen is at least twice its size, with sharp pixels', async () => {
  const { page, errors } = await openPage(desktop);
  await page.setViewportSize({ width: 1600, height: 1000 });
  const { width, height } = await box(page, '#screen');
  assert.ok(width >= 1280 && width % 640 === 0, `width ${width}`);
  assert.equal(height, width * 200 / 640);
  assert.equal(await page.evaluate(() => getComputedStyle(
    document.getElementById('screen')).imageRendering), 'pixelated');
  // The screen and its key buttons fit the window's height.
  assert.ok((await box(page, '#keys')).height > 0);
  assert.ok((await box(page, '#frame')).height < 1000);
  assert.deepEqual((await overflow(page)).scrolls, false);
  assert.deepEqual(errors, []);
});

// Laptops, desktops and phones: [width, height, the phone's touch screen].
const WINDOWS = [[1280, 720], [1366, 768], [1440, 900], [1600, 1000], [1920, 1080],
                 [390, 844, true], [320, 568, true]];

test('once a run waits, the screen, its answers and every key button are wholly in the window', async (t) => {
  for (const [width, height, touch] of WINDOWS) {
    await t.test(`${width} x ${height}`, async () => {
      const { page, errors } = await openPage(touch ? phone : desktop);
      await page.setViewportSize({ width, height });
      await page.click('#demo');
      await page.click('#run');
      await untilWait(page, 1);
      const shown = await page.evaluate(() => {
        const window = { width: document.documentElement.clientWidth, height: innerHeight };
        const boxes = ['#screen', '#answers button', '#keys button'].flatMap((selector) =>
          [...document.querySelectorAll(selector)].map((element) => {
            const { left, top, right, bottom } = element.getBoundingClientRect();
            return { what: element.id || element.textContent, left, top, right, bottom };
          }));
        return { window, boxes };
      });
      assert.equal(shown.boxes.length, 7);
      for (const { what, left, top, right, bottom } of shown.boxes) {
        assert.ok(left >= 0 && top >= 0 && right <= shown.window.width &&
                  bottom <= shown.window.height,
                  `${what}: ${left},${top} to ${right},${bottom} in ${JSON.stringify(shown.window)}`);
      }
      // A large window shows the screen at twice its size at least.
      const screen = shown.boxes[0];
      if (width === 1600) assert.ok(screen.right - screen.left >= 1280, JSON.stringify(screen));
      await page.close();
      assert.deepEqual(errors, []);
    });
  }
});

// [what, key presses, the summary's last count line]
const UNCHANGED = [
  ['an Abort', ['Tab', 'Enter'], null],
  ['every record declined', ['Enter', 'Tab', 'Enter', 'Tab', 'Enter', 'Tab', 'Enter', 'Enter', 'Enter'],
   /3 records uncloseable: 0 made closeable, 3 left uncloseable/],
];

test('a run that changed nothing says so and offers no patched file', async (t) => {
  const { page, errors } = await openPage(desktop);
  await page.setViewportSize({ width: 1280, height: 900 });
  // The sample chosen as a file of the owner's: the demo's result says other things.
  const sample = await sampleOf(page);
  for (const [what, presses, summary] of UNCHANGED) {
    await t.test(what, async () => {
      await page.setInputFiles('#file', { name: 'APPMGR.DAT', mimeType: 'application/octet-stream',
                                          buffer: sample });
      await page.waitForSelector('#run:not([disabled])');
      const waits = Number(await page.evaluate(() => document.body.dataset.waits));
      await page.click('#run');
      await untilWait(page, waits + 1);
      for (const key of presses) await page.keyboard.press(key);
      await page.waitForSelector('#result:not([hidden])');
      assert.match(await page.textContent('#outcome'), /is as it was/);
      if (summary) assert.match(await page.textContent('#summary'), summary);
      assert.equal(await page.isVisible('#save-dat'), false);
      assert.equal(await page.isVisible('#save-bak'), false);
      // Nor does a click that reaches the button some other way download.
      const downloads = [];
      page.on('download', (download) => downloads.push(download));
      await page.evaluate(() => document.getElementById('save-dat').click());
      await page.waitForTimeout(200);
      assert.deepEqual(downloads, []);
    });
  }
  assert.deepEqual(errors, []);
});

test('an ended run: the screen dimmed with its exit status, the result in view', async () => {
  const { page, errors } = await openPage(desktop);
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.setInputFiles('#file', { name: 'APPMGR.DAT', mimeType: 'application/octet-stream',
                                      buffer: filerAndMemo() });
  await page.waitForSelector('#run:not([disabled])');
  await page.click('#run');
  await untilWait(page, 1);
  assert.equal(await page.isVisible('#ended'), false);
  const live = await page.evaluate(() => getComputedStyle(document.getElementById('screen')).opacity);
  for (const key of ['Enter', 'Enter', 'Enter']) await page.keyboard.press(key);
  await page.waitForSelector('#result:not([hidden])');

  assert.equal(await page.textContent('#ended'), 'ZEBFIX ended: exit status 0');
  // Read in one go: the page may still be scrolling.
  const [over, screen] = await page.evaluate(() => ['ended', 'screen'].map((id) => {
    const { top, bottom } = document.getElementById(id).getBoundingClientRect();
    return { top, bottom };
  }));
  assert.ok(over.top >= screen.top - 1 && over.bottom <= screen.bottom + 1,
            `the status is over the screen: ${JSON.stringify([over, screen])}`);
  await page.waitForFunction(() => Number(getComputedStyle(document.getElementById('screen')).opacity) < 0.5);
  assert.equal(live, '1');
  // No key button offers a key to a run that is over.
  assert.equal(await page.locator('#keys button:enabled').count(), 0);
  // The result, below the fold at 1280 x 900, is brought into view, and the
  // keyboard goes on from it.
  await page.waitForFunction(() => {
    const { top } = document.querySelector('#result h2').getBoundingClientRect();
    return window.scrollY > 0 && top >= 0 && top < window.innerHeight - 100;
  });
  assert.equal(await page.evaluate(() => document.activeElement.closest('#result') !== null), true);

  // A new run shows the screen live again.
  await page.click('#run');
  await untilWait(page, 4);
  assert.equal(await page.isVisible('#ended'), false);
  assert.equal(await page.locator('#keys button:enabled').count(), 4);
  assert.deepEqual(errors, []);
});

// Every control that shows: at least 44 px high, and its caption on one line.
async function controlsTooSmall(page) {
  return page.evaluate(() => [...document.querySelectorAll('button, select, .button, .check')]
    .filter((element) => element.getClientRects().length > 0)
    .flatMap((element) => {
      const { height } = element.getBoundingClientRect();
      const tops = [];
      const texts = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      for (let text = texts.nextNode(); text; text = texts.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(text);
        for (const { top, width } of range.getClientRects())
          if (width > 0 && !tops.some((seen) => Math.abs(seen - top) < 4)) tops.push(top);
      }
      const what = element.id || element.textContent.trim();
      return [...(height < 44 ? [`${what}: ${height} px high`] : []),
              ...(tops.length > 1 ? [`${what}: ${tops.length} lines`] : [])];
    }));
}

// The box in words, as the live region beside or under the screen holds it.
const boxText = (page) => page.evaluate(() => {
  const region = document.getElementById('box-text');
  const [title, lines, answers] = ['box-title', 'box-lines', 'box-answers'].map((id) =>
    document.getElementById(id));
  return {
    live: region.getAttribute('aria-live'),
    title: title.textContent,
    lines: lines.textContent.split('\n'),
    answers: answers.textContent,
    smallest: Math.min(...[title, lines, answers].map((p) => parseFloat(getComputedStyle(p).fontSize))),
  };
});

const THREE_APPS = dataFile([['Filer', 0x0019], ['Memo', 0x0010], ['Clock', 0x0001]]);
const QUESTION = (name) => [`The application '${name}'`, 'is marked uncloseable - shall',
                            'I make it closeable ?'];

test('the box\'s own buttons and taps on the drawn ones answer a whole run; the box in words',
     async (t) => {
  for (const [width, height, touch] of [[320, 568, true], [390, 844, true], [1366, 768], [1600, 1000]]) {
    await t.test(`${width} x ${height}`, async () => {
      const { page, errors } = await openPage(touch ? phone : desktop);
      await page.setViewportSize({ width, height });
      const press = (locator) => (touch ? locator.tap() : locator.click());
      const answer = (caption) => press(page.locator('#answers button', { hasText: caption }));
      // A tap (or click) in the middle of the button drawn on the screen.
      const tapDrawn = async (caption) => {
        const frame = (await page.locator('#answers button', { hasText: caption })
          .getAttribute('data-frame')).split(' ').map(Number);
        await page.locator('#screen').scrollIntoViewIfNeeded();
        const screen = await box(page, '#screen');
        const x = screen.left + (((frame[0] + frame[2]) / 2 + 0.5) * screen.width) / 640;
        const y = screen.top + (((frame[1] + frame[3]) / 2 + 0.5) * screen.height) / 200;
        await (touch ? page.touchscreen.tap(x, y) : page.mouse.click(x, y));
      };

      await page.setInputFiles('#file', { name: 'APPMGR.DAT', mimeType: 'application/octet-stream',
                                          buffer: THREE_APPS });
      await page.waitForSelector('#run:not([disabled])');
      await press(page.locator('#run'));
      await untilWait(page, 1);
      assert.deepEqual(await controlsTooSmall(page), []);
      assert.deepEqual(await page.$$eval('#answers button', (buttons) => buttons.map((b) => b.textContent)),
                       ['Proceed', 'Abort']);
      const welcome = await boxText(page);
      assert.deepEqual(welcome, {
        live: 'polite', title: 'Welcome to ZEBFIX',
        lines: ['This program will try to patch your', 'APPMGR.DAT file to make FILER closeable.',
                'Be sure to backup APPMGR.DAT first.'],
        answers: 'Answers: Proceed (highlighted), Abort.', smallest: welcome.smallest });
      assert.ok(welcome.smallest >= 14, `the box's words at ${welcome.smallest} px`);

      await answer('Proceed');
      await untilWait(page, 2);
      assert.deepEqual((await boxText(page)).lines, QUESTION('Filer'));
      assert.equal((await boxText(page)).title, 'Mark this app as closeable ?');
      await tapDrawn('No');            // Tab, then Enter
      await untilWait(page, 4);
      assert.deepEqual((await boxText(page)).lines, QUESTION('Memo'));
      assert.equal((await boxText(page)).answers, 'Answers: Yes (highlighted), No.');
      if (touch) {
        await answer('Yes');
      } else {
        // From the keyboard: the answers made anew for the next box keep it.
        await page.locator('#answers button', { hasText: 'Yes' }).focus();
        await page.keyboard.press('Enter');
      }
      await untilWait(page, 5);
      if (!touch) {
        assert.equal(await page.evaluate(() => document.activeElement.textContent), 'OK');
      }
      const note = await boxText(page);
      assert.equal(note.title, 'Note');
      assert.equal(note.answers, 'Answers: OK (highlighted).');
      await tapDrawn('OK');
      await page.waitForSelector('#result:not([hidden])');
      assert.equal(await page.textContent('#box-text'), '\n      \n      \n      \n    '.replace(/[^\n ]/g, ''),
                   'no box is said once the run is over');

      const expected = runExecutable({ data: THREE_APPS, keys: 'Enter Tab Enter Enter Enter', model: '100' });
      assert.equal(expected.status, 0);
      assert.deepEqual(await downloadOf(page, '#save-dat'), { name: 'APPMGR.DAT', bytes: expected.data });
      assert.deepEqual(await controlsTooSmall(page), []);

      // The summary's table shows every column within the window.
      assert.deepEqual(await summaryRows(page), [['Index', 'Name', 'Before', 'Now'],
        ['0', 'Filer', 'uncloseable', 'left uncloseable'], ['1', 'Memo', 'uncloseable', 'made closeable']]);
      const table = await box(page, '#summary table');
      const summary = await box(page, '#summary');
      assert.ok(table.left >= summary.left && table.right <= summary.right && summary.right <= width,
                `table ${table.left} to ${table.right}, summary ${summary.left} to ${summary.right}`);
      assert.deepEqual(await overflow(page), { scrolls: false, out: [] });
      await page.close();
      assert.deepEqual(errors, []);
    });
  }
});
