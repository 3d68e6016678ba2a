// The page as a user meets it: real key events on the canvas, the file
// chooser, drag and drop, the demo file, the downloads, starting again,
// and the screen against the executable's screenshots.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { downloadOf, openBrowser, openPage, sampleOf, summaryRows, untilWait } from './browser.mjs';
import { filerAndMemo } from './data_file.mjs';
import { runExecutable } from './zebfix_exe.mjs';

let browser;
before(async () => { browser = await openBrowser(); });
after(() => browser.close());

// The counters the page keeps on <body>: key waits and frames presented.
async function counters(page) {
  return page.evaluate(() => ({
    waits: Number(document.body.dataset.waits),
    frames: Number(document.body.dataset.frames),
    state: document.body.dataset.state,
  }));
}

async function press(page, key, n) {
  await page.keyboard.press(key);
  await untilWait(page, n);
}

// The canvas as rows of '#' (dark) and '.', one character a screen pixel.
async function canvasGrid(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const scale = canvas.width / 640;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rows = [];
    for (let y = 0; y < 200; ++y) {
      let row = '';
      for (let x = 0; x < 640; ++x) row += pixels[(y * scale * canvas.width + x * scale) * 4] < 128 ? '#' : '.';
      rows.push(row);
    }
    return rows;
  });
}

// A PNG screenshot decoded by the browser into the same rows.
async function pngGrid(page, png) {
  return page.evaluate(async (bytes) => {
    const image = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    const rows = [];
    for (let y = 0; y < image.height; ++y) {
      let row = '';
      for (let x = 0; x < image.width; ++x) row += pixels[(y * image.width + x) * 4] < 128 ? '#' : '.';
      rows.push(row);
    }
    return rows;
  }, Array.from(png));
}

// Equal screens, or a failure that shows the first rows that differ, both
// ways, cut to the columns that differ.
function assertSameScreen(actual, expected, what) {
  const rows = expected.map((_, y) => y).filter((y) => actual[y] !== expected[y]);
  if (!rows.length) return;
  const columns = rows.flatMap((y) => [...expected[y]].map((_, x) => x)
    .filter((x) => actual[y][x] !== expected[y][x]));
  const from = Math.min(...columns);
  const to = Math.min(Math.max(...columns) + 1, from + 100);
  const shown = rows.slice(0, 12).map((y) =>
    `${String(y).padStart(3)} page ${actual[y].slice(from, to)}\n    exe  ${expected[y].slice(from, to)}`);
  assert.fail(`${what}: ${rows.length} rows differ (columns ${from} to ${to - 1} shown)\n` +
              shown.join('\n'));
}

// The element that has the keyboard's focus, by id.
const focused = (page) => page.evaluate(() => document.activeElement.id);

test('demo file, typed keys, downloads, and nothing leaves the page', async () => {
  const { page, requests, errors } = await openPage(browser);
  // The keyboard reaches the file chooser first, and its focus shows.
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'file');
  assert.notEqual(await page.evaluate(() => getComputedStyle(
    document.getElementById('file').parentElement).outlineStyle), 'none');
  await page.click('#demo');
  await page.click('#run');
  await untilWait(page, 1);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  // The hints say what the keys do in the box on the screen.
  const keyLine = () => page.textContent('#key-line');
  assert.equal(await keyLine(), 'Enter: Proceed; Esc F9 F10: Proceed, not Abort; Tab: highlight Abort');

  await press(page, 'Enter', 2);           // welcome: Proceed
  const question = await counters(page);
  await press(page, 'Alt+N', 3);           // no hot keys in these boxes
  assert.equal((await counters(page)).frames, question.frames, 'an unchanged screen is not drawn again');
  await press(page, 'Tab', 4);             // the focus to No, and it stays on the screen
  assert.equal((await counters(page)).frames, question.frames + 1);
  assert.equal(await keyLine(), 'Enter: No; Esc F9 F10: Yes, not No; Tab: highlight Yes');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await press(page, 'Enter', 5);           // Filer: No
  await press(page, 'F10', 6);             // the next: F10 answers as Yes does
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await press(page, 'Enter', 7);           // the last: Yes
  await page.keyboard.press('Enter');      // the closing note
  await page.waitForSelector('#result:not([hidden])');

  assert.equal(await page.textContent('#status'), 'ZEBFIX ended with exit status 0: the run completed.');
  // The demo's result is the sample's: nothing of it goes to a palmtop.
  assert.equal(await page.textContent('#outcome'), "That was the demo's sample file, DEMO.DAT, " +
    "not your palmtop's: there is nothing to copy to the palmtop.");
  const rows = await summaryRows(page);
  assert.deepEqual(rows[0], ['Index', 'Name', 'Before', 'Now']);
  assert.deepEqual(rows.find((row) => row[1] === 'Filer'), ['0', 'Filer', 'uncloseable', 'left uncloseable']);
  const summary = await page.textContent('#summary');
  assert.match(summary, /^Data file: DEMO\.DAT/);
  assert.match(summary, /3 records uncloseable: 2 made closeable, 1 left uncloseable/);
  assert.doesNotMatch(summary, /Backup/);

  // Its one download is the sample as the run left it, under the demo's name.
  assert.equal(await page.isVisible('#save-bak'), false);
  const dat = await downloadOf(page, '#save-dat');
  assert.equal(dat.name, 'DEMO.DAT');
  const sample = await sampleOf(page);
  const expected = runExecutable({ data: sample, keys: 'Enter Alt+N Tab Enter F10 Enter Enter',
                                   model: '100' });
  assert.equal(expected.status, 0);
  assert.deepEqual(dat.bytes, expected.data);
  assert.notDeepEqual(dat.bytes, sample);

  // With the run over, Tab leaves the screen again.
  await page.focus('#screen');
  await page.keyboard.press('Tab');
  assert.notEqual(await focused(page), 'screen');

  assert.deepEqual(requests.filter((url) => !/^(file|data|blob):/.test(url)), []);
  assert.deepEqual(errors, []);
});

test('the screen equals the executable\'s screenshots; a new run starts afresh', async () => {
  const { page, errors } = await openPage(browser);
  const data = filerAndMemo();
  await page.setInputFiles('#file', { name: 'APPMGR.DAT', mimeType: 'application/octet-stream',
                                      buffer: data });
  await page.waitForSelector('#run:not([disabled])');
  await page.click('#run');
  const shots = runExecutable({ data, keys: 'Enter', model: '100', screenshots: true }).shots;

  await untilWait(page, 1);
  assertSameScreen(await canvasGrid(page), await pngGrid(page, shots[0]), 'the welcome box');
  await press(page, 'Enter', 2);
  assertSameScreen(await canvasGrid(page), await pngGrid(page, shots[1]), 'the question');

  // Started again in the middle, the run asks first: declined, it goes on.
  const waits = (await counters(page)).waits;
  const asked = [];
  const answer = (accept) => page.once('dialog', (dialog) => {
    asked.push([dialog.type(), dialog.message()]);
    return accept ? dialog.accept() : dialog.dismiss();
  });
  answer(false);
  await page.click('#run');
  assert.deepEqual(asked.map(([type]) => type), ['confirm']);
  assert.match(asked[0][1], /answers given in this run are dropped/);
  assert.deepEqual(await counters(page), { waits, frames: (await counters(page)).frames, state: 'waiting' });
  assertSameScreen(await canvasGrid(page), await pngGrid(page, shots[1]), 'the question, still');
  // Agreed, the run begins again on the file as chosen.
  answer(true);
  await page.click('#run');
  await untilWait(page, waits + 1);
  assertSameScreen(await canvasGrid(page), await pngGrid(page, shots[0]), 'the welcome box again');
  await page.focus('#screen');
  await press(page, 'Enter', waits + 2);  // Proceed
  await press(page, 'Enter', waits + 3);  // Filer: Yes
  await page.keyboard.press('Enter');     // the closing note
  await page.waitForSelector('#result:not([hidden])');
  assert.equal(await page.textContent('#outcome'),
               'The run changed the file: copy the patched APPMGR.DAT back to the palmtop.');

  // Leaving the page with the patched file not downloaded asks first; once
  // it is downloaded, the page closes without a word.
  answer(false);
  await page.close({ runBeforeUnload: true });
  await page.waitForTimeout(200);
  assert.equal(asked.at(-1)[0], 'beforeunload');
  assert.equal(page.isClosed(), false);
  const dat = await downloadOf(page, '#save-dat');
  assert.deepEqual(dat.bytes, runExecutable({ data, keys: 'Enter Enter Enter',
                                              model: '100' }).data);
  const closed = new Promise((resolve) => page.once('close', resolve));
  await page.close({ runBeforeUnload: true });
  await closed;
  assert.equal(asked.length, 3);
  assert.deepEqual(errors, []);
});

test('a dropped file is the one that runs', async () => {
  const { page, errors } = await openPage(browser);
  const data = filerAndMemo();
  const transferOf = (name, bytes) => page.evaluateHandle(({ name, bytes }) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(bytes)], name));
    return dt;
  }, { name, bytes: Array.from(bytes) });

  // A drop that cannot be read (as a folder cannot) is said so, and runs nothing.
  await page.evaluate(() => {
    const read = File.prototype.arrayBuffer;
    File.prototype.arrayBuffer = function () {
      File.prototype.arrayBuffer = read;
      return Promise.reject(new DOMException('The file could not be read.', 'NotReadableError'));
    };
  });
  await page.dispatchEvent('#drop', 'drop', { dataTransfer: await transferOf('_DAT', []) });
  await page.waitForFunction(() => /_DAT could not be read/.test(
    document.getElementById('chosen').textContent));
  assert.equal(await page.isDisabled('#run'), true);

  await page.dispatchEvent('#drop', 'drop', { dataTransfer: await transferOf('APPMGR.DAT', data) });
  await page.waitForSelector('#run:not([disabled])');
  assert.match(await page.textContent('#chosen'), /APPMGR\.DAT: 234 bytes/);
  await page.click('#run');
  await untilWait(page, 1);
  await press(page, 'Enter', 2);       // Proceed
  await press(page, 'Enter', 3);       // Filer: Yes
  await page.keyboard.press('Enter');  // the closing note
  await page.waitForSelector('#result:not([hidden])');
  assert.match(await page.textContent('#status'), /exit status 0/);
  assert.deepEqual((await downloadOf(page, '#save-bak')).bytes, data);
  assert.deepEqual((await downloadOf(page, '#save-dat')).bytes,
                   runExecutable({ data, keys: 'Enter Enter Enter', model: '100' }).data);

  // Another file chosen: the result of the one before, and its downloads, go.
  await page.setInputFiles('#file', { name: 'OTHER.DAT', mimeType: 'application/octet-stream',
                                      buffer: Buffer.from([3, 2, 0, 0]) });
  await page.waitForSelector('#result', { state: 'hidden' });
  assert.deepEqual(errors, []);
});

test('Ctrl+M leaves the screen during a run, and the palmtop does not get it', async () => {
  const { page, errors } = await openPage(browser);
  await page.click('#demo');
  await page.click('#run');
  await untilWait(page, 1);
  await press(page, 'Tab', 2);             // Tab stays with the palmtop
  assert.equal(await focused(page), 'screen');
  const before = await counters(page);
  await page.keyboard.press('Control+M');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'Enter');
  // From the key buttons, Tab goes on through the page as from any control.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'Tab');
  assert.deepEqual(await counters(page), before, 'no key reached the palmtop');
  // Back on the screen, the run goes on where it was: Abort is highlighted.
  await page.focus('#screen');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#result:not([hidden])');
  assert.match(await page.textContent('#status'), /exit status 2/);
  assert.deepEqual(errors, []);
});

// Presses Enter until the run ends, each time once the program waits.
async function enterUntilEnd(page) {
  while (await page.isHidden('#result')) {
    const waits = (await counters(page)).waits;
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => !document.getElementById('result').hidden ||
      (document.body.dataset.state === 'waiting' && Number(document.body.dataset.waits) > n), waits);
  }
}

// A 24-bit BMP of `size` bytes: its size field is where a record count is
// read, so this one counts 100 records and holds them; then a gradient.
function bitmap(size) {
  const bytes = Buffer.alloc(size);
  bytes.write('BM', 0, 'latin1');
  bytes.writeUInt32LE(size, 2);
  bytes.writeUInt32LE(54, 10);
  bytes.writeUInt32LE(40, 14);
  bytes.writeInt32LE(181, 18);
  bytes.writeInt32LE(120, 22);
  bytes.writeUInt16LE(1, 26);
  bytes.writeUInt16LE(24, 28);
  bytes.writeUInt32LE(size - 54, 34);
  bytes.writeInt32LE(2835, 38);
  bytes.writeInt32LE(2835, 42);
  for (let i = 54; i < size; ++i) bytes[i] = ((i - 54) * 7) & 0xff;
  return bytes;
}

test('a picture long enough for its count is refused in the words of the run', async () => {
  const { page, errors } = await openPage(browser);
  const words = 'does not look like an application manager file: it holds no application ' +
    'record at index 1: its name holds the control byte 0Dh before its terminating NUL; copy ' +
    'it off the palmtop again, or tick "Patch anyway" to run the program on it as it is';
  await page.setInputFiles('#file', { name: 'photo.bmp', mimeType: 'image/bmp',
                                      buffer: bitmap(65636) });
  await page.waitForSelector('#run:not([disabled])');
  assert.equal(await page.textContent('#chosen'),
               `photo.bmp: 65636 bytes, read into this tab. photo.bmp ${words}.`);
  assert.equal(await page.isVisible('#force'), true);
  await page.click('#run');
  await page.waitForSelector('#result:not([hidden])');
  assert.match(await page.textContent('#status'), /exit status 70/);
  assert.equal(await page.textContent('#errors'), `zebfix: APPMGR.DAT ${words}\n`);
  assert.equal(await counters(page).then((c) => c.waits), 0);
  assert.deepEqual(errors, []);
});

test('a file that cannot be the palmtop\'s is refused, and run on when "patch anyway" is ticked', async () => {
  const { page, errors } = await openPage(browser);
  const notes = Buffer.from('Dear diary, today I saw the sea. '.repeat(160).slice(0, 5100), 'latin1');
  const words = 'does not look like an application manager file: it counts 29281 records, but ' +
    'its 5,100 bytes hold only 44 whole ones; copy it off the palmtop again, or tick "Patch ' +
    'anyway" to run the program on it as it is';
  await page.setInputFiles('#file', { name: 'notes.txt', mimeType: 'text/plain', buffer: notes });
  await page.waitForSelector('#run:not([disabled])');
  assert.equal(await page.textContent('#chosen'),
               `notes.txt: 5100 bytes, read into this tab. notes.txt ${words}.`);
  assert.equal(await page.isVisible('#force'), true);
  assert.equal(await page.isChecked('#force'), false);
  // What patching it anyway risks stands before the box that allows it.
  assert.equal(await page.isVisible('#force-risk'), true);
  assert.match(await page.textContent('#force-risk'), /risks it:\s.*read error/s);
  assert.equal(await page.evaluate(() => Boolean(document.getElementById('force-risk')
    .compareDocumentPosition(document.getElementById('force')) & Node.DOCUMENT_POSITION_FOLLOWING)), true);

  // Refused as the executable refuses it: nothing runs, the file stays as read.
  await page.click('#run');
  await page.waitForSelector('#result:not([hidden])');
  assert.equal(await page.textContent('#status'), 'ZEBFIX ended with exit status 70: the run could not start.');
  assert.equal(await page.textContent('#errors'), `zebfix: APPMGR.DAT ${words}\n`);
  assert.equal(await counters(page).then((c) => c.waits), 0);
  assert.equal(await page.textContent('#outcome'),
               'Your notes.txt is as it was: the run did not start, so there is nothing to copy ' +
               'back to the palmtop.');
  assert.equal(await page.isVisible('#downloads'), false);

  // Ticked, the run is --force: the program starts on the file.
  await page.check('#force');
  await page.click('#run');
  await untilWait(page, 1);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');  // Abort
  await page.waitForSelector('#result:not([hidden])');
  assert.match(await page.textContent('#status'), /exit status 2/);
  assert.match(await page.textContent('#outcome'), /is as it was/);

  // Answered Yes throughout, it writes records until it reads past the
  // file's end: the result says so, offers the original, and calls nothing
  // a patched file.
  await page.click('#run');
  await untilWait(page, 3);
  await enterUntilEnd(page);
  assert.equal(await page.textContent('#status'),
               'ZEBFIX ended with exit status 4: a record could not be read.');
  const outcome = await page.textContent('#outcome');
  assert.match(outcome, /^The run ended with an error \(a record could not be read\) after 13 records, oday I saw the sea\. Dea… \(record 2\), .* and 8 more, were written\. Keep your original notes\.txt and copy nothing from this run to the palmtop/);
  const result = await page.textContent('#result') + await page.textContent('#status');
  assert.doesNotMatch(result, /patched|--list|--trace|screenshot|copy back/i);
  assert.equal(await page.isVisible('#save-dat'), false);
  assert.equal(await page.textContent('#save-bak'), 'Download the original');
  const original = await downloadOf(page, '#save-bak');
  assert.deepEqual(original, { name: 'notes.txt', bytes: notes });
  assert.match(await page.textContent('#errors'), /^Fatal error: Read error\n/);

  // A file that looks right offers no such box.
  await page.setInputFiles('#file', { name: 'APPMGR.DAT', mimeType: 'application/octet-stream',
                                      buffer: filerAndMemo() });
  await page.waitForFunction(() => /APPMGR\.DAT: 234 bytes/.test(document.getElementById('chosen').textContent));
  assert.equal(await page.isVisible('#force'), false);
  assert.deepEqual(errors, []);
});
