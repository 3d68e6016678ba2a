// APPMGR.DAT files for the browser tests, built like the end-to-end tests'
// DataFile: header word, record_count, 115-byte records whose other bytes
// have values of their own.
const RECORD_SIZE = 115;
const FLAGS_OFFSET = 6;
const NAME_OFFSET = 10;
const NAME_SIZE = 105;

// apps: [[name, flags], ...]; count: the record_count word when not the
// number of apps; trailer: bytes after the records.
export function dataFile(apps, { count = apps.length, header = 0x0203, trailer = [] } = {}) {
  const bytes = [header & 0xff, header >> 8, count & 0xff, (count >> 8) & 0xff];
  apps.forEach(([name, flags], i) => {
    const record = new Array(RECORD_SIZE).fill(0);
    for (let b = 0; b < FLAGS_OFFSET; ++b) record[b] = 0xa0 + i + b;
    record[FLAGS_OFFSET] = flags & 0xff;
    record[FLAGS_OFFSET + 1] = flags >> 8;
    record[8] = 0x5a ^ i;
    record[9] = 0xc3;
    const text = Buffer.from(name, 'latin1').subarray(0, NAME_SIZE - 1);
    text.forEach((c, k) => { record[NAME_OFFSET + k] = c; });
    for (let k = text.length + 1; k < NAME_SIZE; ++k) record[NAME_OFFSET + k] = 0x23;
    bytes.push(...record);
  });
  bytes.push(...trailer);
  return Buffer.from(bytes);
}

export const filerAndMemo = (options) => dataFile([['Filer', 0x0019], ['Memo', 0x0003]], options);
