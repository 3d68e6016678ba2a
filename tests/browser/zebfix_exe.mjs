// The executable's run of the same case: a scratch drive C: with the data
// file, no display, the key script and model given as options; with
// `screenshots`, also the screen at every key wait, as PNG files. Its
// outputs name the drive as the page's, /drive.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync,
  writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ZEBFIX } from './browser.mjs';

export function runExecutable({ data, keys, model, force = false, screenshots = false }) {
  const drive = mkdtempSync(join(tmpdir(), 'zebfix-parity-'));
  try {
    const file = join(drive, '_DAT', 'APPMGR.DAT');
    const shots = join(drive, 'shots');
    mkdirSync(join(drive, '_DAT'));
    if (data) writeFileSync(file, data);
    const args = ['--drive-c', drive, '--model', model, '--keys', keys, '--display', 'none'];
    if (force) args.push('--force');
    if (screenshots) args.push('--screenshots', shots);
    const run = spawnSync(ZEBFIX, args, { encoding: 'utf8', timeout: 30000 });
    // The page's drive C: is /drive: the executable's paths read the same.
    const asPage = (text) => text.split(drive).join('/drive');
    return {
      status: run.status,
      data: existsSync(file) ? readFileSync(file) : null,
      stdout: asPage(run.stdout),
      stderr: asPage(run.stderr),
      shots: screenshots ? readdirSync(shots).filter((name) => name.endsWith('.png')).sort()
        .map((name) => readFileSync(join(shots, name))) : [],
    };
  } finally {
    rmSync(drive, { recursive: true, force: true });
  }
}
