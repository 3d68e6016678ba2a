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
  // The module's WebAssembly is in the page as base64, in an element that
  // is no script, so it is not parsed as JavaScript: decoded here and
  // compiled, with nothing fetched (faster than a fetch of a data: URL).
  let wasmFailed;
  const wasmFailure = new Promise((_, reject) => { wasmFailed = reject; });
  const ready = Promise.race([wasmFailure, createZebfixModule({
    print: (line) => { stdout += line + '\n'; },
    printErr: (line) => { stderr += line + '\n'; },
    instantiateWasm(imports, receive) {
      const text = atob($('zebfix-wasm').textContent.trim());
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      WebAssembly.instantiate(bytes, imports)
        .then(({ instance, module }) => receive(instance, module), wasmFailed);
      return {};
    },
  })]);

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
  // the key buttons under it, at least one; where not even one fits, as
  // wide as there is room (not below half its width for the height's sake),
  // with the pixels drawn sharp as they fall.
  const palmtop = document.querySelector('.palmtop');
  const keyRow = $('keys');
  function fit() {
    const border = frameBox.offsetWidth - frameBox.clientWidth;
    const room = palmtop.clientWidth - border;
    const below = border + keyRow.offsetHeight + parseFloat(getComputedStyle(keyRow).marginTop);
    const tall = ((window.innerHeight - below - 8) * WIDTH) / HEIGHT;
    const whole = Math.floor(Math.min(room, tall) / WIDTH);
    const width = whole >= 1 ? whole * WIDTH : Math.max(1, Math.min(room, Math.max(tall, WIDTH / 2)));
    $('console').style.width = `${width + border}px`;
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

  // Hands a key word to the run that waits for keys, as a key press on the
  // screen does; false when no run is on to take it.
  function sendKey(word) {
    if (!word || !pendingRun) return false;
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
  const enableKeys = (on) => keyButtons.forEach((button) => { button.disabled = !on; });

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
    const meaning = M.ccall('zw_exit_meaning', 'string', ['number'], [status]);
    let after = null;
    if (M.FS.analyzePath(drive + DATA_FILE).exists) after = M.FS.readFile(drive + DATA_FILE);
    return { status, data: after, stdout, stderr, meaning, drive };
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

  let chosen = null;  // { name, bytes }: the file as it was read
  let lastRun = null; // { original, patched }: the bytes of the run shown in the result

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

  async function choose(name, bytes) {
    chosen = { name, bytes };
    // The result shown is of the file chosen before.
    $('result').hidden = true;
    // A file that cannot be the palmtop's is refused as a run refuses it,
    // unless "patch anyway" (--force) is ticked.
    const refused = await refusal(name, bytes);
    $('force').checked = false;
    $('force-choice').hidden = !refused;
    $('chosen').textContent = `${name}: ${bytes.length} bytes, read into this tab.` +
      (refused ? ` ${refused}.` : '');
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

  $('file').addEventListener('change', (e) => chooseFile(e.target.files[0]));
  $('demo').addEventListener('click', async () => {
    const M = await ready;
    const at = M.ccall('zw_sample_bytes', 'number', [], []);
    const size = M.ccall('zw_sample_size', 'number', [], []);
    choose('The demo file', M.HEAPU8.slice(at, at + size));
  });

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
  $('save-dat').addEventListener('click', () => lastRun?.patched && download(lastRun.patched, 'APPMGR.DAT'));
  $('save-bak').addEventListener('click', () => lastRun?.patched && download(lastRun.original, 'APPMGR.BAK'));

  // The drive's folder means nothing to the user: the files are theirs.
  const ownNames = (text, drive) => text.split(drive + '/_DAT/').join('');

  const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

  // The screen of a run that has ended: its last picture dimmed, the words
  // over it; null shows it live again.
  function screenEnded(words) {
    frameBox.classList.toggle('ended', words !== null);
    $('ended').textContent = words ?? '';
    $('ended').hidden = words === null;
  }

  function showResult(original, result) {
    const { status, data, stdout: out, stderr: err, meaning, drive } = result;
    // Only a file that differs from the one read is offered as patched: an
    // Abort, every record declined, none uncloseable or a refused file
    // leave it as it was.
    const changed = data !== null && !sameBytes(data, original);
    lastRun = { original, patched: changed ? data : null };
    $('status').textContent = `ZEBFIX ended with exit status ${status}` +
      (meaning ? `: ${meaning}.` : '.');
    screenEnded(`ZEBFIX ended: exit status ${status}`);
    $('outcome').textContent = changed
      ? 'The run changed the file: copy the patched APPMGR.DAT back to the palmtop.'
      : 'Your APPMGR.DAT is as it was: the run changed nothing, so there is nothing to ' +
        'copy back to the palmtop.';
    $('summary').textContent = ownNames(out, drive) || 'The run printed no summary.';
    const errors = ownNames(err, drive);
    $('errors').textContent = errors;
    $('errors').hidden = !errors;
    $('downloads').hidden = !changed;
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
    const original = chosen.bytes;
    const model = $('model').value;
    const number = ++runNumber;
    pendingRun = number;
    endInteractive();
    $('result').hidden = true;
    screenEnded(null);
    enableKeys(true);
    $('status').textContent = 'Running: answer with your keys on the screen, or with the key ' +
      'buttons under it.';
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
    if (result && number === runNumber) showResult(original, result);
  });

  ready.then(() => {
    body.dataset.state = 'ready';
    $('status').textContent = 'Choose a file to start.';
  }, (error) => {
    $('status').textContent = `The palmtop could not start in this browser: ${error}`;
  });
})();
