// The page's window.zebfix.run against the executable, case by case: exit
// status, standard output, error stream and every byte of the data file.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openBrowser, openPage, runInPage } from './browser.mjs';
import { dataFile, filerAndMemo } from './data_file.mjs';
import { runExecutable } from './zebfix_exe.mjs';

const several = () => dataFile([['Alpha', 0x0010], ['Bravo', 0x0000], ['Charlie', 0xffff],
                                ['Delta', 0x0011], ['Echo', 0xffef]]);

// A 5,100-byte text diary: its header counts 29281 records.
const diary = Buffer.from('Dear diary, today I saw the sea. '.repeat(160).slice(0, 5100), 'latin1');
const forty = Array.from({ length: 40 }, (_, i) => [`App${i}`, i % 7 ? 0 : 0x10]);
const real = dataFile(forty, { trailer: new Array(8774 - 4 - 40 * 115).fill(0xe5) });
const cut = (bytes, n) => bytes.subarray(0, bytes.length - n);

// [what, data file (null: none), key script, model, --force]
const CASES = [
  // First: the module stays loaded, and a run cut off in a box must not
  // leave anything behind for the next.
  ['keys run out in a question', filerAndMemo(), 'Enter Enter', '100'],
  ['welcome Enter, question No', filerAndMemo(), 'Enter Tab Enter Enter Enter', '100'],
  ['welcome Space, question Yes', filerAndMemo(), 'Space Enter Enter', '100'],
  ['welcome Esc, question Esc', filerAndMemo(), 'Esc Esc Enter', '100'],
  ['welcome F9, question F10', filerAndMemo(), 'F9 F10 Enter', '100'],
  ['welcome Abort', filerAndMemo(), 'Tab Enter', '100'],
  ['welcome Shift+Tab', filerAndMemo(), 'Shift+Tab Enter', '100'],
  ['question Shift+Tab', filerAndMemo(), 'Enter Shift+Tab Enter Enter Enter', '100'],
  ['Alt+letters are no hot keys here', filerAndMemo(), 'Alt+P Enter Alt+N Alt+Y Enter Enter', '100'],
  ['raw key words and text', filerAndMemo(), '0x1C0D "x" 0x3920 Enter', '100'],
  ['several, mixed answers', several(), 'Enter Enter Tab Enter F10 Enter', '100'],
  ['several, all declined', several(), 'Enter Tab Enter Tab Enter Tab Enter Enter Enter', '100'],
  ['HP 95LX', several(), 'Enter Enter Enter Tab Enter Enter', '95'],
  ['unidentified model', filerAndMemo(), 'Enter Enter Enter', 'none'],
  ['record_count 0', filerAndMemo({ count: 0 }), 'Enter Enter Enter', '100'],
  ['record_count -1', filerAndMemo({ count: -1 }), 'Enter Enter Enter', '100'],
  ['record_count -32768', filerAndMemo({ count: -32768 }), 'Enter Enter Enter', '100'],
  ['record_count too large', dataFile([['Filer', 0x10], ['Memo', 0x10]], { count: 5 }),
   'Enter Enter Enter', '100'],
  ['part of a record behind', dataFile([['Filer', 0x10]], { count: 2, trailer: new Array(60).fill(0x10) }),
   'Enter Enter', '100'],
  ["name with '|'", dataFile([['Left|Right', 0x10]]), 'Enter Enter Enter', '100'],
  ["name with '%'", dataFile([['100% %s %d %n', 0x10]]), 'Enter Enter Enter', '100'],
  ['shorter than its header', Buffer.from([0x03, 0x02, 0x01]), 'Enter Enter', '100'],
  ['empty file', Buffer.alloc(0), 'Enter Enter', '100'],
  ['no data file', null, 'Enter Enter', '100'],
  ['no keys at all', filerAndMemo(), '', '100'],
  ['bad key script', filerAndMemo(), 'Enter Bogus', '100'],
  ['unterminated text', filerAndMemo(), 'Enter "abc', '100'],
  ['bad model', filerAndMemo(), 'Enter Enter', '200LX'],
  // Files that cannot be the palmtop's are refused in the same words, and
  // run on as the palmtop would with --force ("patch anyway").
  ['a text file', diary, 'Enter Enter', '100'],
  ['a text file, patched anyway', diary, 'Enter Tab Enter Enter', '100', true],
  ['cut short by 1 byte', cut(filerAndMemo(), 1), 'Enter Enter', '100'],
  ['cut short by 1 byte, patched anyway', cut(filerAndMemo(), 1), 'Enter Enter', '100', true],
  ['cut short by 114 bytes', cut(filerAndMemo(), 114), 'Enter Enter', '100'],
  ['shorter than its header, patched anyway', Buffer.from([0x03, 0x02, 0x01]), 'Enter Enter',
   '100', true],
  ['record_count too large, patched anyway', dataFile([['Filer', 0x10], ['Memo', 0x10]], { count: 5 }),
   'Enter Enter Enter', '100', true],
  ['a real file with data after the records', real, 'Enter Enter Tab Enter Enter Enter Enter Enter Enter', '100'],
];

let browser;
let page;
before(async () => {
  browser = await openBrowser();
  ({ page } = await openPage(browser));
});
after(() => browser.close());

test('page and executable agree', async (t) => {
  for (const [what, data, keys, model, force = false] of CASES) {
    await t.test(what, async () => {
      const expected = runExecutable({ data, keys, model, force });
      const actual = await runInPage(page, { data, keys, model, force });
      assert.equal(actual.status, expected.status);
      assert.equal(actual.stdout, expected.stdout);
      assert.equal(actual.stderr, expected.stderr);
      assert.deepEqual(actual.data, expected.data);
    });
  }
});

// Where the page and the executable part: a file far too large for a tab's
// memory (the host holds it in memory twice) ends the run with a line that
// says so, not a thrown number, and the next run goes on as ever.
test('a file too large for the tab ends the run with a message', async () => {
  const result = await page.evaluate(async () => {
    const data = new Uint8Array(900 * 1024 * 1024);
    data.set([0x03, 0x02, 0x01, 0x00]);
    const { status, stderr } = await window.zebfix.run({ data, keys: 'Enter', model: '100' });
    return { status, stderr };
  });
  assert.equal(result.status, 70);
  assert.match(result.stderr, /not enough memory/);
  const next = await runInPage(page, { data: filerAndMemo(), keys: 'Enter Enter Enter', model: '100' });
  assert.equal(next.status, 0);
});
