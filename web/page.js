// The page around the module: the canvas display, the keyboard, the file
// chooser and the downloads, and window.zebfix.run for scripts and tests.
'use strict';
(() => {
  const WIDTH = 640;
  const HEIGHT = 200;
  const STRIDE = WIDTH / 8;
  // The window display's LCD colours: dark dots on a pale green-grey.
  const DARK = [0x1a, 0x1a, 0x1a];
  const LIGHT = [0xd8, 0xde, 0xc8];
  const DATA_FILE = '/_DAT/APPMGR.DAT';

  // Keys the page passes on, by KeyboardEvent.key, with the machine's names.
  const NAMED_KEYS = {
    Enter: 'Enter', Escape: 'Esc', Backspace: 'Backspace', Home: 'Home', End: 'End',
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
    Insert: 'Insert', Delete: 'Delete',
  };

  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const count = (name) => { body.dataset[name] = String(Number(body.dataset[name]) + 1); };

  // What the run writes on its standard output and error stream, line by line.
  let stdout = '';
  let stderr = '';
  // The module's WebAssembly is in the page gzipped, as base64, in an
  // element that is no script, so it is not parsed as JavaScript: decoded
  // here, inflated by the browser's own DecompressionStream and compiled
  // as it streams in, with nothing fetched.
  let wasmFailed;
  const wasmFailure = new Promise((_, reject) => { wasmFailed = reject; });
  const ready = Promise.race([wasmFailure, createZebfixModule({
    print: (line) => { stdout += line + '\n'; },
    printErr: (line) => { stderr += line + '\n'; },
    instantiateWasm(imports, receive) {
      // In a promise, so that a browser without DecompressionStream says
      // so on the page as any other failure to start does.
      new Promise((resolve) => {
        const text = atob($('zebfix-wasm').textContent.trim());
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
        const inflated = new Response(bytes).body.pipeThrough(new DecompressionStream('gzip'));
        const wasm = new Response(inflated, { headers: { 'Content-Type': 'application/wasm' } });
        resolve(WebAssembly.instantiateStreaming(wasm, imports));
      }).then(({ instance, module }) => receive(instance, module), wasmFailed);
      return {};
    },
  })]);

  // The module's terminal device hands what a run writes to print and
  // printErr a line at a time, taking each write a byte at a time (a call
  // a byte, each line decoded by hand): slow for a summary of tens of
  // kilobytes. A write's whole lines of plain ASCII, with nothing left over
  // from the write before, are taken here at once as the same text; other
  // bytes, and what follows the last line end, go through the device.
  const utf8 = new TextDecoder();
  function takeLines(M, fd, add) {
    const stream = M.FS.getStream(fd);
    const device = stream.tty;
    const { write } = stream.stream_ops;
    stream.stream_ops = {
      ...stream.stream_ops,
      write(s, buffer, offset, length, position) {
        const bytes = buffer.subarray(offset, offset + length);
        const end = bytes.lastIndexOf(10) + 1;
        if (s.tty !== device || device.output.length || !end)
          return write(s, buffer, offset, length, position);
        // Bytes 1 to 127 alone decode to the same characters; a NUL or any
        // other byte leaves a character outside them.
        const text = utf8.decode(bytes.subarray(0, end));
        if (/[^\x01-\x7f]/.test(text)) return write(s, buffer, offset, length, position);
        add(text);
        s.node.timestamp = Date.now();
        return end + write(s, buffer, offset + end, length - end, position);
      },
    };
  }
  ready.then((M) => {
    takeLines(M, 1, (text) => { stdout += text; });
    takeLines(M, 2, (text) => { stderr += text; });
  });

  // Key words from the machine's own table, so the page and key scripts agree.
  const words = new Map();
  const charWords = [];
  ready.then((M) => {
    const names = ['Tab', 'Shift+Tab', ...Object.values(NAMED_KEYS)];
    for (let f = 1; f <= 10; ++f) names.push('F' + f);
    for (let c = 65; c <= 90; ++c) names.push('Alt+' + String.fromCharCode(c));
    for (const name of names) words.set(name, M.ccall('zw_key_word', 'number', ['string'], [name]));
    for (let c = 32; c <= 126; ++c) charWords[c] = M.ccall('zw_char_key_word', 'number', ['number'], [c]);
  });

  // The key word of a key press, 0 for a key the palmtop does not have.
  function keyWord(e) {
    if (e.key === 'Tab') return words.get(e.shiftKey ? 'Shift+Tab' : 'Tab');
    if (/^F([1-9]|10)$/.test(e.key)) return words.get(e.key);
    if (NAMED_KEYS[e.key]) return words.get(NAMED_KEYS[e.key]);
    // AltGr types characters on many layouts; it is no Alt.
    const altGr = e.getModifierState && e.getModifierState('AltGraph');
    // The letter the layout gives, as the window takes it; where Alt makes
    // another character of it (macOS's Option), the key's place.
    if (e.altKey && !e.ctrlKey && !e.metaKey && !altGr) {
      if (/^[a-z]$/i.test(e.key)) return words.get('Alt+' + e.key.toUpperCase());
      if (/^Key[A-Z]$/.test(e.code)) return words.get('Alt+' + e.code.slice(3));
      return 0;
    }
    if (!e.ctrlKey && !e.altKey && !e.metaKey && e.key.length === 1)
      return charWords[e.key.charCodeAt(0)] || 0;
    return 0;
  }

  // --- The display and the keyboard of an interactive run -----------------

  const canvas = $('screen');
  const frameBox = $('frame');
  const context = canvas.getContext('2d');
  // The canvas holds the screen's own 640 x 200 pixels; the page scales it.
  const frame = context.createImageData(WIDTH, HEIGHT);
  const pixelWords = new Uint32Array(frame.data.buffer);
  const rgba = ([r, g, b]) => new Uint32Array(new Uint8Array([r, g, b, 255]).buffer)[0];
  const DARK_WORD = rgba(DARK);
  const LIGHT_WORD = rgba(LIGHT);
  let shown = new Uint8Array(STRIDE * HEIGHT);

  function draw() {
    for (let at = 0, y = 0; y < HEIGHT; ++y) {
      for (let x = 0; x < WIDTH; ++x, ++at)
        pixelWords[at] = (shown[y * STRIDE + (x >> 3)] >> (7 - (x & 7))) & 1 ? DARK_WORD : LIGHT_WORD;
    }
    context.putImageData(frame, 0, 0);
  }
  draw();

  // The screen's size on the page: the largest whole multiple of its pixels
  // that the width allows and that the window's height shows together with
  // the answer and key buttons under it, at least one; where not even one fits, as
  // wide as there is room (not below half its width for the height's sake),
  // with the pixels drawn sharp as they fall.
  const palmtop = document.querySelector('.palmtop');
  const keyRow = $('keys');
  const answerRow = $('answers');
  const heightOf = (element) => element.offsetHeight + parseFloat(getComputedStyle(element).marginTop);
  function fit() {
    const border = frameBox.offsetWidth - frameBox.clientWidth;
    const room = palmtop.clientWidth - border;
    const below = border + heightOf(answerRow) + heightOf(keyRow);
    const tall = ((window.innerHeight - below - 8) * WIDTH) / HEIGHT;
    const whole = Math.floor(Math.min(room, tall) / WIDTH);
    const width = whole >= 1 ? whole * WIDTH : Math.max(1, Math.min(room, Math.max(tall, WIDTH / 2)));
    $('console').style.width = `${width + border}px`;
    frameBox.style.width = `${width}px`;
    canvas.style.height = `${(width * HEIGHT) / WIDTH}px`;
  }
  // Also at the first layout: no layout is forced while the module loads.
  new ResizeObserver(fit).observe(palmtop);
  window.addEventListener('resize', fit);

  // A frame from the module, which hands over only frames that differ from
  // the last one; data-frames counts them.
  function present(bits) {
    shown = bits.slice();
    draw();
    count('frames');
  }

  const keys = [];        // typed and not yet taken
  let takeKey = null;     // resolves the program's wait, when it waits
  let liveRun = 0;        // the number of the interactive run that may take keys
  let runNumber = 0;      // the number of the latest interactive run started
  let pendingRun = 0;     // that run's number until it has ended, else 0
  let keysGiven = 0;      // keys sent to that run
  let boxSeen = false;    // whether that run has shown a box yet

  // Hands a key word to the run that waits for keys, as a key press on the
  // screen does; false when no run is on to take it.
  function sendKey(word) {
    if (!word || !pendingRun) return false;
    ++keysGiven;
    if (takeKey) {
      const take = takeKey;
      takeKey = null;
      body.dataset.state = 'running';
      take(word);
    } else {
      keys.push(word);
    }
    return true;
  }

  const keyButtons = [...document.querySelectorAll('#keys button')];
  for (const button of keyButtons)
    button.addEventListener('click', () => sendKey(words.get(button.dataset.key)));
  const enableKeys = (on) => {
    keyButtons.forEach((button) => { button.disabled = !on; });
    if (!on) showBox(null);
  };

  // The box on the screen as the module reads it: its title, lines and
  // buttons, each with its frame in screen pixels and the keys that answer
  // with it ("Tab Enter").
  let box = null;
  const answer = (button) => button.keys.split(' ').forEach((name) => sendKey(words.get(name)));

  // The box's own answers as buttons under the screen, and the box in words
  // beside or under it, in a live region: a screen reader says each new box.
  function showBox(next) {
    box = next && next.buttons.length ? next : null;
    // The keyboard stays on the answers when they are made anew.
    const focused = [...answerRow.children].indexOf(document.activeElement);
    answerRow.replaceChildren(...(box ? box.buttons : []).map((button) => {
      const element = document.createElement('button');
      element.type = 'button';
      element.textContent = button.caption;
      element.dataset.keys = button.keys;
      element.dataset.frame = button.frame.join(' ');
      if (button.highlighted) element.setAttribute('aria-current', 'true');
      element.addEventListener('click', () => answer(button));
      return element;
    }));
    if (focused >= 0 && answerRow.children.length)
      answerRow.children[Math.min(focused, answerRow.children.length - 1)].focus();
    const title = box ? box.title : '';
    const lines = box ? box.lines.join('\n') : '';
    const answers = box ? 'Answers: ' + box.buttons.map((button) =>
      button.caption + (button.highlighted ? ' (highlighted)' : '')).join(', ') + '.' : '';
    // The words change only with another box, so each is said once.
    if ($('box-title').textContent !== title || $('box-lines').textContent !== lines) {
      $('box-title').textContent = title;
      $('box-lines').textContent = lines;
    }
    $('box-answers').textContent = answers;
    // With no box, the region takes no room beside the screen.
    $('box-text').classList.toggle('empty', !box);
  }

  // A click or tap on a button drawn on the screen answers with it.
  canvas.addEventListener('click', (e) => {
    if (!box || !pendingRun) return;
    const { left, top, width, height } = canvas.getBoundingClientRect();
    const x = ((e.clientX - left) * WIDTH) / width;
    const y = ((e.clientY - top) * HEIGHT) / height;
    const hit = box.buttons.find(({ frame: [x1, y1, x2, y2] }) =>
      x >= x1 && x < x2 + 1 && y >= y1 && y < y2 + 1);
    if (hit) answer(hit);
  });

  canvas.addEventListener('keydown', (e) => {
    // The way out for the keyboard, since the screen keeps Tab during a
    // run: Ctrl+M, which the palmtop does not take, goes to the key buttons.
    if (e.key.toLowerCase() === 'm' && e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey) {
      if (!pendingRun) return;
      e.preventDefault();
      keyButtons[0].focus();
      return;
    }
    // With no run to answer, Tab moves on and the keys are the browser's.
    // Tab, F-keys and Alt+letters stay with the palmtop during one.
    if (sendKey(keyWord(e))) e.preventDefault();
  });
  canvas.addEventListener('mousedown', () => canvas.focus());

  ready.then((M) => {
    M.zebfixPresent = present;
    // The hints say what the keys do in the box on the screen.
    M.zebfixKeyLine = (line) => { $('key-line').textContent = line; };
    M.zebfixBox = (next) => {
      if (!pendingRun) return;
      showBox(next);
      // The first box's words move its answers down: they come into view.
      if (!boxSeen && box) {
        boxSeen = true;
        showConsole();
      }
    };
    M.zebfixKeyPending = () => keys.length > 0;
    // 0 ends the run: the machine takes it as its display closed.
    M.zebfixNextKey = () => {
      count('waits');
      if (!liveRun || liveRun !== runNumber) return Promise.resolve(0);
      if (keys.length) return Promise.resolve(keys.shift());
      body.dataset.state = 'waiting';
      return new Promise((resolve) => { takeKey = resolve; });
    };
  });

  // Ends the interactive run that waits for a key, if one does.
  function endInteractive() {
    keys.length = 0;
    if (takeKey) {
      const take = takeKey;
      takeKey = null;
      take(0);
    }
  }

  // --- Runs ----------------------------------------------------------------

  // The module holds one machine: runs take turns.
  let turn = Promise.resolve();
  function exclusive(task) {
    const result = turn.then(task);
    turn = result.catch(() => {});
    return result;
  }

  function removeTree(FS, path) {
    for (const name of FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const child = path + '/' + name;
      if (FS.isDir(FS.stat(child).mode)) {
        removeTree(FS, child);
        FS.rmdir(child);
      } else {
        FS.unlink(child);
      }
    }
  }

  // One run on a fresh drive C: holding `data` (none when null). `live` is
  // the number of an interactive run, 0 for a run on the key script alone.
  async function runOnce({ data = null, keys: script = '', model = '100', force = false } = {},
                         live = 0) {
    const M = await ready;
    const drive = M.ccall('zw_drive', 'string', [], []);
    if (M.FS.analyzePath(drive).exists) removeTree(M.FS, drive);
    M.FS.mkdirTree(drive + '/_DAT');
    if (data !== null && data !== undefined)
      M.FS.writeFile(drive + DATA_FILE, data instanceof Uint8Array ? data : new Uint8Array(data));
    stdout = '';
    stderr = '';
    liveRun = live;
    body.dataset.state = 'running';
    let status;
    try {
      status = await M.ccall('zw_run', 'number', ['string', 'string', 'number', 'number'],
                             [String(model), String(script), live ? 1 : 0, force ? 1 : 0],
                             { async: true });
    } finally {
      liveRun = 0;
      body.dataset.state = 'done';
    }
    let after = null;
    if (M.FS.analyzePath(drive + DATA_FILE).exists) after = M.FS.readFile(drive + DATA_FILE);
    return { status, data: after, stdout, stderr, drive };
  }

  // For scripts and tests: a run on the key script alone, as
  // `zebfix --display none` runs.
  window.zebfix = {
    ready: ready.then(() => true),
    run: (options) => exclusive(async () => {
      const { status, data, stdout: out, stderr: err } = await runOnce(options, 0);
      return { status, data, stdout: out, stderr: err };
    }),
  };

  // --- The page's controls -------------------------------------------------

  // The demo's sample file goes by this name on the page and in its download.
  const DEMO_NAME = 'DEMO.DAT';
  let chosen = null;  // { name, bytes, demo }: the file as it was read
  let lastRun = null; // { downloads: {id: {name, bytes}}, unsaved }: the result shown

  // The run's messages in the page's words: the page's drive folder means
  // nothing to the user, and options are the page's controls.
  const pageWords = (text, drive = '') =>
    (drive ? text.split(drive + '/_DAT/').join('') : text)
      .split('give --force').join('tick "Patch anyway"');

  // Why a run would refuse these bytes, in its own words; '' when it would not.
  async function refusal(name, bytes) {
    const M = await ready;
    // The module looks at the bytes as a run looks at its file.
    const scratch = '/tmp/chosen.dat';
    M.FS.writeFile(scratch, bytes);
    try {
      return M.ccall('zw_refusal', 'string', ['string', 'string'], [name, scratch]);
    } finally {
      M.FS.unlink(scratch);
    }
  }

  async function choose(name, bytes, demo = false) {
    chosen = { name, bytes, demo };
    // The result shown is of the file chosen before.
    $('result').hidden = true;
    lastRun = null;
    // A file that cannot be the palmtop's is refused as a run refuses it,
    // unless "patch anyway" (--force) is ticked.
    const refused = await refusal(name, bytes);
    $('force').checked = false;
    $('force-choice').hidden = !refused;
    $('chosen').textContent = (demo ? `${name}, the demo's sample file` : name) +
      `: ${bytes.length} bytes, read into this tab.` + (refused ? ` ${pageWords(refused)}.` : '');
    $('run').disabled = false;
    $('run').textContent = 'Run ZEBFIX';
    $('status').textContent = 'Press "Run ZEBFIX" to start.';
  }

  async function chooseFile(file) {
    if (!file) return;
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      // A dropped folder, or a file that went or cannot be read.
      $('chosen').textContent = `${file.name} could not be read: ${error.message || error}`;
      return;
    }
    choose(file.name, bytes);
  }

  const sampleBytes = async () => {
    const M = await ready;
    const at = M.ccall('zw_sample_bytes', 'number', [], []);
    return M.HEAPU8.slice(at, at + M.ccall('zw_sample_size', 'number', [], []));
  };
  window.zebfix.sample = sampleBytes;

  $('file').addEventListener('change', (e) => chooseFile(e.target.files[0]));
  $('demo').addEventListener('click', async () => choose(DEMO_NAME, await sampleBytes(), true));

  // Files may be dropped anywhere on the page.
  const drop = $('drop');
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
  document.addEventListener('dragleave', (e) => {
    if (!e.relatedTarget) drop.classList.remove('over');
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    chooseFile(e.dataTransfer.files[0]);
  });

  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  for (const id of ['save-dat', 'save-bak'])
    $(id).addEventListener('click', () => {
      const offered = lastRun?.downloads[id];
      if (!offered) return;
      download(offered.bytes, offered.name);
      if (id === 'save-dat') lastRun.unsaved = false;
    });

  // A patched file that was not downloaded is lost with the tab: leaving
  // asks first.
  window.addEventListener('beforeunload', (e) => {
    if (!lastRun?.unsaved) return;
    e.preventDefault();
    e.returnValue = '';
  });

  const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

  // The records whose bytes the run changed, as "Filer (record 0)": the
  // file holds a header word and a count, then records of 115 bytes with
  // the name from their 11th byte on.
  function changedRecords(before, after) {
    const RECORD = 115;
    const found = [];
    for (let at = 4, index = 0; at + RECORD <= Math.min(before.length, after.length);
         at += RECORD, ++index) {
      if (sameBytes(before.subarray(at, at + RECORD), after.subarray(at, at + RECORD))) continue;
      let name = '';
      for (let i = at + 10; i < at + RECORD && after[i]; ++i)
        name += after[i] >= 32 && after[i] < 127 ? String.fromCharCode(after[i]) : '?';
      name = name.trim();
      if (name.length > 24) name = name.slice(0, 23).trimEnd() + '\u2026';
      found.push(`${name || 'no name'} (record ${index})`);
    }
    return found;
  }

  // "record Filer (record 0) was", "records A (record 0), B (record 2) and
  // 9 more were".
  function recordsWritten(records) {
    if (records.length === 1) return `record ${records[0]} was`;
    const named = records.slice(0, 5).join(', ');
    const more = records.length - 5;
    return `${records.length} records, ${named}` + (more > 0 ? ` and ${more} more,` : ',') + ' were';
  }

  // What each exit status means on this page.
  const EXIT_MEANINGS = {
    0: 'the run completed',
    1: "the palmtop's graphics could not start, or its memory ran out",
    2: 'the welcome box was answered with Abort',
    3: 'the program could not open APPMGR.DAT for update',
    4: 'a record could not be read',
    5: 'a record could not be written, or did not read back as written',
    66: 'the run was stopped on this page',
    70: 'the run could not start',
    255: "the palmtop's key queue overflowed",
  };

  // The screen of a run that has ended: its last picture dimmed, the words
  // over it; null shows it live again.
  function screenEnded(words) {
    frameBox.classList.toggle('ended', words !== null);
    $('ended').textContent = words ?? '';
    $('ended').hidden = words === null;
  }

  // The summary's table of records as a table that wraps its cells on a
  // narrow window; the lines before and after it as paragraphs.
  function showSummary(text) {
    const lines = text.replace(/\n$/, '').split('\n');
    const head = lines.findIndex((line) => /^Index +Name +Before +Now$/.test(line));
    const parts = [];
    const paragraph = (line) => {
      const p = document.createElement('p');
      p.textContent = line;
      return p;
    };
    if (head < 0) {
      parts.push(...lines.filter(Boolean).map(paragraph));
    } else {
      const starts = ['Name', 'Before', 'Now'].map((word) => lines[head].indexOf(word));
      parts.push(...lines.slice(0, head).map(paragraph));
      const table = document.createElement('table');
      const row = (cells, tag) => {
        const tr = table.insertRow();
        for (const cell of cells) {
          const td = document.createElement(tag);
          td.textContent = cell;
          tr.appendChild(td);
        }
      };
      row(['Index', 'Name', 'Before', 'Now'], 'th');
      let end = head + 1;
      for (; end < lines.length && /^ *\d+  /.test(lines[end]); ++end) {
        const line = lines[end];
        row([line.slice(0, starts[0]), line.slice(starts[0], starts[1]),
             line.slice(starts[1], starts[2]), line.slice(starts[2])].map((cell) => cell.trim()), 'td');
      }
      parts.push(table, ...lines.slice(end).map(paragraph));
    }
    $('summary').replaceChildren(...parts);
  }

  // What the run left, in the owner's words, and what to download.
  function outcomeOf(original, data, status, refused) {
    const changed = data !== null && !sameBytes(data, original);
    const written = changed ? changedRecords(original, data) : [];
    const writtenWords = recordsWritten(written);
    const meaning = EXIT_MEANINGS[status] ?? `exit status ${status}`;
    if (chosen.demo) {
      return {
        text: `That was the demo's sample file, ${DEMO_NAME}, not your palmtop's: there is ` +
          'nothing to copy to the palmtop.' +
          (status !== 0 && status !== 2 && written.length
            ? ` The run ended with an error (${meaning}) after ${writtenWords} written.` : ''),
        downloads: changed ? { 'save-dat': { name: DEMO_NAME, bytes: data,
                                             caption: `Download ${DEMO_NAME}` } } : {},
        note: `${DEMO_NAME} is the sample as this run left it, to look at; it is no palmtop's ` +
          'application list.',
      };
    }
    if (status === 0 && changed) {
      return {
        text: 'The run changed the file: copy the patched APPMGR.DAT back to the palmtop.',
        downloads: {
          'save-dat': { name: 'APPMGR.DAT', bytes: data, caption: 'Download APPMGR.DAT' },
          'save-bak': { name: 'APPMGR.BAK', bytes: original, caption: 'Download APPMGR.BAK' },
        },
        note: 'Copy APPMGR.DAT back to C:\\_DAT\\ on the palmtop and keep APPMGR.BAK, the file ' +
          'as it was: copied back under the name APPMGR.DAT it undoes the run.',
        unsaved: true,
      };
    }
    if (status === 0 || status === 2 || refused) {
      return { text: `Your ${chosen.name} is as it was: the run ` +
        (refused ? 'did not start' : 'changed nothing') +
        ', so there is nothing to copy back to the palmtop.', downloads: {} };
    }
    const offerOriginal = { 'save-bak': { name: chosen.name, bytes: original,
                                      caption: 'Download the original' } };
    if (!changed) {
      return { text: `The run ended with an error (${meaning}) before it wrote anything: your ${chosen.name} ` +
        'is as it was, and there is nothing to copy back to the palmtop.', downloads: {} };
    }
    return {
      text: `The run ended with an error (${meaning}) after ${writtenWords} written. Keep your original ` +
        `${chosen.name} and copy nothing from this run to the palmtop: the file as the run left ` +
        'it is no finished patch.',
      downloads: offerOriginal,
      note: `The original is the file as you chose it, ${original.length} bytes.`,
    };
  }

  function showResult(original, result, refused) {
    const { status, data, stdout: out, stderr: err, drive } = result;
    const meaning = EXIT_MEANINGS[status];
    $('status').textContent = `ZEBFIX ended with exit status ${status}` +
      (meaning ? `: ${meaning}.` : '.');
    screenEnded(`ZEBFIX ended: exit status ${status}`);
    const outcome = outcomeOf(original, data, status, refused);
    lastRun = { downloads: outcome.downloads, unsaved: Boolean(outcome.unsaved) };
    $('outcome').textContent = outcome.text;
    for (const id of ['save-dat', 'save-bak']) {
      const offered = outcome.downloads[id];
      $(id).hidden = !offered;
      if (offered) $(id).textContent = offered.caption;
    }
    $('downloads-note').textContent = outcome.note ?? '';
    $('downloads').hidden = Object.keys(outcome.downloads).length === 0;
    // The backup the run made in the tab is what the downloads offer as
    // the original; the demo's file goes by its own name.
    let summary = pageWords(out, drive).split('\n').filter((line) => !line.startsWith('Backup: '))
      .join('\n');
    if (chosen.demo) summary = summary.replace(/^Data file: APPMGR\.DAT$/m, `Data file: ${DEMO_NAME}`);
    showSummary(summary || 'The run printed no summary.');
    const errors = pageWords(err, drive);
    $('errors').textContent = errors;
    $('errors').hidden = !errors;
    $('result').hidden = false;
    $('run').textContent = 'Run again';
    // The result may be below the fold: it comes into view, and the
    // keyboard goes on from its heading.
    $('result').querySelector('h2').focus({ preventScroll: true });
    const still = window.matchMedia('(prefers-reduced-motion: reduce)').matches;
    $('result').scrollIntoView({ block: 'start', behavior: still ? 'auto' : 'smooth' });
  }

  // Scrolls as little as brings the screen and its key buttons wholly into
  // view, with the status line above them where the window has room for it.
  function showConsole() {
    const margin = 4;
    const bottom = keyRow.getBoundingClientRect().bottom + margin;
    let top = $('status').getBoundingClientRect().top - margin;
    if (bottom - top > window.innerHeight) top = frameBox.getBoundingClientRect().top - margin;
    if (bottom - top > window.innerHeight || top < 0) window.scrollBy({ top, behavior: 'instant' });
    else if (bottom > window.innerHeight)
      window.scrollBy({ top: bottom - window.innerHeight, behavior: 'instant' });
  }

  // An interactive run on the chosen file as it was read; a run that still
  // waits for keys is ended first.
  $('run').addEventListener('click', async () => {
    if (!chosen) return;
    if (pendingRun && keysGiven > 0 &&
        !window.confirm('Start again? The answers given in this run are dropped, and the run ' +
                        'starts over on the file as it was read.'))
      return;
    const original = chosen.bytes;
    const refused = !$('force').checked && !$('force-choice').hidden;
    const model = $('model').value;
    const number = ++runNumber;
    pendingRun = number;
    keysGiven = 0;
    boxSeen = false;
    lastRun = null;
    endInteractive();
    $('result').hidden = true;
    screenEnded(null);
    enableKeys(true);
    $('status').textContent = 'Running: answer each box with its buttons, on the screen or ' +
      'under it, or with your keys on the screen.';
    canvas.focus({ preventScroll: true });
    showConsole();
    let result;
    try {
      const force = $('force').checked;
      result = await exclusive(() => runOnce({ data: original, model, force }, number));
    } catch (error) {
      result = null;
      if (number === runNumber) {
        $('status').textContent = `The run failed in this browser: ${error}`;
        screenEnded('The run failed');
      }
    } finally {
      if (pendingRun === number) {
        pendingRun = 0;
        enableKeys(false);
      }
    }
    if (result && number === runNumber) showResult(original, result, refused);
  });

  ready.then(() => {
    body.dataset.state = 'ready';
    $('status').textContent = 'Choose a file to start.';
  }, (error) => {
    $('status').textContent = `The palmtop could not start in this browser: ${error}`;
  });
})();
