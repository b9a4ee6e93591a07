// The program in its web page, in headless Chromium: the page's canvas shows exactly the frames
// the headless host snapshots for the same input on the same drive, the mouse and the keyboard
// drive it, a file that is no drive gives the program's message, an idle chart leaves the browser
// idle, a dropped file is opened, a large export is read in parts by the page's workers, and "Save
// scan" downloads the drive as an export that reads back as the drive itself.
//   QUARLIX_WEB=build/web/site QUARLIX_BINARY=build/.../quarlix node --test tests/e2e/page/
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import {
  canvasPixels, clickAt, labelPoint, launch, moveTo, openPage, pageState, pictureDifference,
  runHeadless, savePicture, serve, settle, waitForState,
} from './support.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const web = process.env.QUARLIX_WEB;
const binary = process.env.QUARLIX_BINARY;
if (!web || !binary) throw new Error('set QUARLIX_WEB (the site folder of the web build) and QUARLIX_BINARY (native quarlix)');

// The Old / New and Exit buttons, and the pointer's starting place: the middle of the screen.
const kOldNew = {x: 589, y: 300};
const kExit = {x: 589, y: 339};
const kMiddle = {x: 320, y: 175};
// Every run charts the files older than this date, so that the clock's own date plays no part.
const kDate = '10-01-01';

let fixtures, server, browser;

before(async () => {
  fixtures = mkdtempSync(join(tmpdir(), 'quarlix-web-'));
  execFileSync(join(here, 'make_fixtures.sh'), [fixtures]);
  server = await serve([web, fixtures]);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (fixtures) rmSync(fixtures, {recursive: true, force: true});
});

// On a difference both pictures are kept as PNGs beside the fixtures, and the message names them.
let mismatches = 0;
async function expectFrame(page, expected, what) {
  await settle(page);
  const actual = await canvasPixels(page);
  let difference = pictureDifference(actual, expected);
  if (difference !== null) {
    const stem = join(tmpdir(), `quarlix-web-mismatch-${process.pid}-${++mismatches}`);
    savePicture(actual, stem + '-page.png');
    savePicture(expected, stem + '-headless.png');
    difference += ` (see ${stem}-page.png and ${stem}-headless.png)`;
  }
  assert.equal(difference, null, `${what}: the canvas is not the headless host's frame: ${difference}`);
}

// Both prompts are answered by a click where the pointer starts.
const kPromptsScript = 'click left\nwait 300\nclick left\nwait 300\n';
async function answerPrompts(page) {
  await settle(page);
  await clickAt(page, kMiddle.x, kMiddle.y);
  await settle(page);
  await clickAt(page, kMiddle.x, kMiddle.y);
}

// The same tree as a FAT16 image and as an ncdu export.
for (const name of ['tree.img', 'tree.json']) {
  test(`${name} as ?drive=: each screen is the headless frame, pixel for pixel; the page tells of the end and starts again`, async () => {
    const drive = join(fixtures, name);
    const first = runHeadless(binary, drive, kPromptsScript + 'snap root\nquit\n', [kDate]);
    const mid = labelPoint(first.trace, 'MID');
    const move = (p) => `move ${p.x} ${p.y}\n`;
    const clickScript = (p) => move(p) + 'press left\nrelease left\nwait 300\n';
    const run = runHeadless(binary, drive,
        kPromptsScript + 'snap root\n' + move(mid) + 'snap hover\n' + clickScript(mid) + 'snap mid\n' +
        clickScript(kOldNew) + 'snap oldnew\nquit\n', [kDate]);

    const page = await openPage(browser, server.url, `?drive=${name}&date=${kDate}`);
    await answerPrompts(page);
    await expectFrame(page, run.snapshot('root'), 'the root chart');
    await moveTo(page, mid.x, mid.y);
    await expectFrame(page, run.snapshot('hover'), 'the tooltip of MID');
    await clickAt(page, mid.x, mid.y);
    await expectFrame(page, run.snapshot('mid'), 'the chart of MID');
    await clickAt(page, kOldNew.x, kOldNew.y);
    await expectFrame(page, run.snapshot('oldnew'), 'the Old / New chart');

    // Back from the Old / New chart with a click, then Exit.
    await clickAt(page, kOldNew.x, kOldNew.y);
    await settle(page);
    await clickAt(page, kExit.x, kExit.y);
    await waitForState(page, 'ended');
    const ended = await pageState(page);
    assert.equal(ended.exitStatus, 0);
    assert.equal(await page.locator('#ended-text').textContent(), 'Quarlix has ended.');
    assert.ok(await page.locator('#screen').isHidden());

    await page.locator('#again').click();
    await waitForState(page, 'running');
    await settle(page);
    assert.ok(await page.locator('#screen').isVisible());
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

describe('a FAT16 image as ?drive=', () => {
  test('with ?mouse=none the keyboard answers the prompts and ends the program', async () => {
    const drive = join(fixtures, 'tree.img');
    const run = runHeadless(binary, drive, 'key\nkey\nsnap chart\nquit\n', [kDate], {QUARLIX_MOUSE: 'none'});
    const page = await openPage(browser, server.url, `?drive=tree.img&date=${kDate}&mouse=none`);
    await settle(page);
    await page.keyboard.press(' ');
    await settle(page);
    await page.keyboard.press('Enter');
    await expectFrame(page, run.snapshot('chart'), 'the chart without a mouse');
    // The mouse does nothing here: the chart stays as it is until a key ends the program.
    await clickAt(page, kExit.x, kExit.y);
    await expectFrame(page, run.snapshot('chart'), 'the chart after a click without a mouse');
    await page.keyboard.press('x');
    await waitForState(page, 'ended');
    assert.equal((await pageState(page)).exitStatus, 0);
    await page.close();
  });

  test('an idle chart keeps the main thread under 5% busy', async () => {
    const page = await openPage(browser, server.url, `?drive=tree.img&date=${kDate}`);
    await answerPrompts(page);
    await settle(page);
    const devtools = await page.context().newCDPSession(page);
    await devtools.send('Performance.enable');
    const busy = async () => {
      const {metrics} = await devtools.send('Performance.getMetrics');
      return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
    };
    const start = await busy();
    await page.waitForTimeout(5000);
    const end = await busy();
    const share = (end.TaskDuration - start.TaskDuration) / (end.Timestamp - start.Timestamp);
    assert.ok(share < 0.05, `the main thread was busy ${(share * 100).toFixed(1)}% of the time`);
    await page.close();
  });
});

// After a failure the page offers another file first, and not the same file again.
async function assertOffersAnotherFile(page) {
  assert.ok(await page.locator('#again').isHidden());
  assert.equal(await page.locator('#choices > :first-child').getAttribute('id'), 'another-label');
}

// The program names the drive by the file's own name, however the page had to name it inside.
for (const [how, name] of [['published', 'notadrive.txt'], ['chosen', 'my "notes" (1).txt']]) {
  test(`a file that is no drive, ${how}, gives the program's message in the page with the file's own name`, async () => {
    const page = await openPage(browser, server.url, how === 'published' ? '?drive=' + encodeURIComponent(name) : '');
    if (how === 'chosen') {
      await waitForState(page, 'choosing');
      await page.locator('#file').setInputFiles({name, mimeType: 'text/plain', buffer: Buffer.from('no drive\n')});
    }
    await waitForState(page, 'ended');
    assert.equal((await pageState(page)).exitStatus, 1);
    const shown = await page.locator('#messages').textContent();
    assert.ok(shown.split('\n').some((line) => line.startsWith(`quarlix: drive C: cannot open "${name}": `)), shown);
    assert.ok(!shown.includes('/drive'), shown);
    assert.ok(await page.locator('#screen').isHidden());
    assert.ok(await page.locator('#messages').isVisible());
    await assertOffersAnotherFile(page);
    // The file offered is the one chosen now, not the failed one again.
    await page.locator('#another').setInputFiles(join(fixtures, 'tree.json'));
    await waitForState(page, 'running');
    assert.equal((await settle(page)).state, 'running', 'the program waits on the chosen drive');
    assert.ok(await page.locator('#screen').isVisible());
    await page.close();
  });
}

// A published file the page could not fetch, named with the reason in plain words: one not on
// the test's server, and answers the server did not give, made by routing the page's request.
for (const [name, answer, expected] of [
  ['missing.img', null, 'missing.img could not be fetched: there is no such file on this site (HTTP 404).'],
  ['locked.img', (route) => route.fulfill({status: 403, body: 'no'}),
   'locked.img could not be fetched: the site does not let it be read (HTTP 403).'],
  ['broken.img', (route) => route.fulfill({status: 503, body: 'later'}),
   'broken.img could not be fetched: the site failed to send it (HTTP 503).'],
  ['gone.img', (route) => route.abort('connectionreset'),
   'gone.img could not be fetched: the site could not be reached.'],
  ['https://elsewhere.invalid/x.img', null,
   'https://elsewhere.invalid/x.img is not on this site: ?drive= opens files published beside the page.'],
]) {
  test(`a published file that cannot be fetched (${name}) is named with the reason in plain words`, async () => {
    const route = async (page) => { if (answer) await page.route('**/' + name, answer); };
    const page = await openPage(browser, server.url, '?drive=' + encodeURIComponent(name), undefined, route);
    await waitForState(page, 'ended');
    assert.equal(await page.locator('#problem').textContent(), expected);
    assert.ok(await page.locator('#messages').isHidden());
    await assertOffersAnotherFile(page);
    await page.close();
  });
}

// A date the program cannot read: the page says which value and the forms it takes, above the
// program's usage text, whose lines stay as the program laid them out.
for (const date of ['99-13-01', 'yesterday', '']) {
  test(`?date=${date} is named with the accepted forms above the usage text`, async () => {
    const page = await openPage(browser, server.url, '?drive=tree.json&date=' + date);
    await waitForState(page, 'ended');
    assert.equal((await pageState(page)).exitStatus, 1);
    const problem = await page.locator('#problem').textContent();
    assert.ok(problem.includes(date === '' ? '?date= with no date' : `?date=${date},`), problem);
    assert.match(problem, /YY-MM-DD .*YYYY-MM-DD/);
    const usage = page.locator('#messages');
    assert.match(await usage.textContent(), /^FORMAT: {2}QUARLIX \[YY-MM-DD\]/);
    assert.ok((await page.locator('#problem').boundingBox()).y < (await usage.boundingBox()).y);
    const layout = await usage.evaluate((pre) => ({
      lines: pre.textContent.split('\n').length,
      rows: Math.round(pre.getBoundingClientRect().height / parseFloat(getComputedStyle(pre).lineHeight)),
    }));
    assert.equal(layout.rows, layout.lines, 'a line of the usage text was broken');
    await assertOffersAnotherFile(page);
    await page.close();
  });
}

// The page unpacks the compressed ones; the native program reads them as they are.
for (const name of ['tree.json.gz', 'tree.json.zst', 'pzstd.zst', 'tree-gdu.json']) {
  test(`${name} chosen with the file chooser is charted`, async () => {
    const page = await openPage(browser, server.url, `?date=${kDate}`);
    await waitForState(page, 'choosing');
    await page.locator('#file').setInputFiles(join(fixtures, name));
    await waitForState(page, 'running');
    await answerPrompts(page);
    const run = runHeadless(binary, join(fixtures, name), kPromptsScript + 'snap root\nquit\n', [kDate]);
    await expectFrame(page, run.snapshot('root'), `the chart of ${name}`);
    await page.close();
  });
}

// An export of 8 MiB or more, plain or gzip, is read in parts by the page's workers while the page
// reads (and unpacks) it, and the program takes the parts over; the chart is the one the native
// program draws (which reads the plain file in parts on threads), also when started again, and
// also when the page has no workers to read with.
test('a large export, plain or gzip, is read in parts by the page\'s workers and charted as the headless host charts it', async () => {
  const lines = ['[1,2,{"progname":"test","timestamp":1300000000},', '[{"name":"/big","mtime":1200000000}'];
  for (let d = 0; d < 1100; ++d) {
    lines.push(`,[{"name":"dir ${d}","mtime":${1000000000 + d * 3600}}`);
    for (let f = 0; f < 100; ++f) {
      lines.push(`,{"name":"file ${f}.dat","asize":${(d * 100 + f) * 37},"dsize":${(d * 100 + f) * 40},` +
                 `"ino":${d * 100 + f + 10},"mtime":${900000000 + f * 86400}}`);
    }
    lines.push(']');
  }
  lines.push(']]\n');
  const path = join(fixtures, 'large.json');
  writeFileSync(path, lines.join('\n'));
  assert.ok(statSync(path).size >= 8 << 20, `the export is ${statSync(path).size} bytes`);
  writeFileSync(path + '.gz', gzipSync(readFileSync(path)));
  const run = runHeadless(binary, path, kPromptsScript + 'snap root\nquit\n', [kDate]);
  for (const file of [path, path + '.gz']) {
    const page = await openPage(browser, server.url, `?date=${kDate}`);
    await waitForState(page, 'choosing');
    await page.locator('#file').setInputFiles(file);
    for (const how of ['chosen', 'started again']) {
      const what = `${basename(file)} ${how}`;
      await waitForState(page, 'running');
      const parts = await page.evaluate(() => quarlix.parts);
      assert.ok(parts && parts.count > 1 && parts.read === parts.count, `${what}: the workers read ${JSON.stringify(parts)}`);
      await answerPrompts(page);
      await expectFrame(page, run.snapshot('root'), `the chart of ${what}`);
      await settle(page);
      await clickAt(page, kExit.x, kExit.y);
      await waitForState(page, 'ended');
      await page.locator('#again').click();
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  // Without workers, or with workers that cannot start, the program reads the whole export itself.
  const withoutWorkers = [
    ['no Worker in the page', () => { delete window.Worker; }],
    ['workers whose script is missing', () => {
      const Real = window.Worker;
      window.Worker = class extends Real { constructor() { super('no_such_worker.js'); } };
    }],
  ];
  for (const [what, prepare] of withoutWorkers) {
    const page = await browser.newPage({viewport: {width: 1000, height: 800}});
    await page.addInitScript(prepare);
    await page.goto(server.url + `quarlix.html?date=${kDate}`);
    await waitForState(page, 'choosing');
    await page.locator('#file').setInputFiles(path);
    await waitForState(page, 'running');
    const parts = await page.evaluate(() => quarlix.parts);
    assert.ok(parts === null || parts.read === 0, `${what}: the workers read ${JSON.stringify(parts)}`);
    await answerPrompts(page);
    await expectFrame(page, run.snapshot('root'), `the chart with ${what}`);
    await page.close();
  }
});

// Directories of one size, some named with accented letters and some with characters the chart
// font lacks: the page's C library sorts as the native one does, and names are drawn alike.
test('an export of equal-sized directories with accented and CJK names is charted as the headless host charts it', async () => {
  const names = [];
  for (let d = 0; d < 16; ++d) names.push(`dir ${String(d).padStart(2, '0')}`);
  names.push('M\u00fcller', '\u00d1and\u00fa', '\u03a9mega', '\u5199\u771f', '\u97f3\u697d',
             'libharfbuzz-dev', 'libharfbuzz-icu0');
  const lines = ['[1,2,{"progname":"test","timestamp":1300000000},', '[{"name":"/equal","mtime":1200000000}'];
  for (const name of names.sort()) {
    lines.push(`,[{"name":${JSON.stringify(name)},"mtime":1200000000},` +
               '{"name":"f","asize":8192,"dsize":8192,"mtime":1200000000}]');
  }
  lines.push(']]\n');
  const path = join(fixtures, 'equal.json');
  writeFileSync(path, lines.join('\n'));
  // The trace writes each byte outside printable ASCII as \xHH.
  const traced = (name) => [...Buffer.from(name)].map((b) => (b < 0x80 ? String.fromCharCode(b)
      : '\\\\x' + b.toString(16).toUpperCase().padStart(2, '0'))).join('');
  const first = runHeadless(binary, path, kPromptsScript + 'snap root\nquit\n', [kDate]);
  const photos = labelPoint(first.trace, traced('\u5199\u771f'));
  const accented = labelPoint(first.trace, traced('\u00d1and\u00fa'));
  const move = (p) => `move ${p.x} ${p.y}\n`;
  const run = runHeadless(binary, path, kPromptsScript + 'snap root\n' + move(photos) + 'snap photos\n' +
      move(accented) + 'snap accented\nquit\n', [kDate]);

  const page = await openPage(browser, server.url, `?drive=equal.json&date=${kDate}`);
  await answerPrompts(page);
  await expectFrame(page, run.snapshot('root'), 'the chart of equal sizes');
  await moveTo(page, photos.x, photos.y);
  await expectFrame(page, run.snapshot('photos'), 'the tooltip of a CJK name');
  await moveTo(page, accented.x, accented.y);
  await expectFrame(page, run.snapshot('accented'), 'the tooltip of an accented name');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('with no drive the page says how to open one, and its sample scan runs', async () => {
  const page = await openPage(browser, server.url, '');
  await waitForState(page, 'choosing');
  assert.match(await page.locator('#choose').textContent(), /Open a file/);
  await page.locator('#sample').click();
  await waitForState(page, 'running');
  await answerPrompts(page);
  const s = await settle(page);
  assert.equal(s.state, 'running');
  assert.deepEqual(s.messages, []);
  await page.close();
});

test('a file dropped onto the page is opened as drive C:', async () => {
  const page = await openPage(browser, server.url, `?date=${kDate}`);
  await waitForState(page, 'choosing');
  assert.ok(await page.locator('#choose').isVisible());
  await page.evaluate(async () => {
    const bytes = await (await fetch('tree.img')).blob();
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'tree.img'));
    document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  });
  await waitForState(page, 'running');
  await answerPrompts(page);
  const run = runHeadless(binary, join(fixtures, 'tree.img'), kPromptsScript + 'snap root\nquit\n', [kDate]);
  await expectFrame(page, run.snapshot('root'), 'the chart of the dropped image');
  await page.close();
});

// Several files are one drive with a directory for each, named and ordered as a pattern of the
// same files names them on Linux: dropped together (in any order), or given as ?drive= twice.
test('several files dropped, or given as ?drive= more than once, are one drive as a pattern makes them', async () => {
  // tree-gdu.json, tree.json, tree.json.gz, tree.json.zst: tree-gdu, tree, tree~1 and tree~2.
  const all = join(fixtures, 'tree*.json*');
  const first = runHeadless(binary, all, kPromptsScript + 'quit\n', [kDate]);
  const gzipped = labelPoint(first.trace, 'tree~1');
  const run = runHeadless(binary, all, kPromptsScript + 'snap root\n' + `move ${gzipped.x} ${gzipped.y}\n` +
                          'press left\nrelease left\nwait 300\nsnap gzipped\nquit\n', [kDate]);
  const page = await openPage(browser, server.url, `?date=${kDate}`);
  await waitForState(page, 'choosing');
  await page.evaluate(async () => {
    const transfer = new DataTransfer();
    for (const name of ['tree.json.zst', 'tree.json', 'tree-gdu.json', 'tree.json.gz']) {
      transfer.items.add(new File([await (await fetch(name)).blob()], name));
    }
    document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  });
  await waitForState(page, 'running');
  await answerPrompts(page);
  await expectFrame(page, run.snapshot('root'), 'the root of the dropped files');
  await clickAt(page, gzipped.x, gzipped.y);
  await expectFrame(page, run.snapshot('gzipped'), 'the directory of the gzipped file');
  assert.deepEqual(page.errors, []);
  await page.close();

  const two = runHeadless(binary, join(fixtures, 'tree*.json'), kPromptsScript + 'snap root\nquit\n', [kDate]);
  const published = await openPage(browser, server.url, `?drive=tree.json&drive=tree-gdu.json&date=${kDate}`);
  await answerPrompts(published);
  await expectFrame(published, two.snapshot('root'), 'the root of two published files');
  await published.close();
});

test('of several files, one that is no export is named in the page', async () => {
  const page = await openPage(browser, server.url, '?drive=tree.json&drive=notadrive.txt');
  await waitForState(page, 'ended');
  assert.equal((await pageState(page)).exitStatus, 1);
  assert.match(await page.locator('#messages').textContent(),
               /^quarlix: drive C: cannot open "notadrive\.txt": not a disk-usage export/m);
  await page.close();
});

// "Save scan" downloads the drive as the program's own export, compressed with zstd: the native
// program writes the same text for the same drive (but for the root's name and the time of the
// scan), and reading the download gives the trace of reading the drive itself, byte for byte.
describe('Save scan', () => {
  const cases = [
    {what: 'a FAT16 image', query: '?drive=tree.img', native: 'tree.img', saved: 'tree.json.zst', root: 'tree.img'},
    {what: 'a gzipped export', query: '?drive=tree.json.gz', native: 'tree.json.gz', saved: 'tree.json.zst',
     root: 'tree.json.gz'},
    {what: 'two exports as one drive', query: '?drive=tree.json&drive=tree-gdu.json', native: 'tree*.json',
     saved: 'drive.json.zst', root: 'drive'},
  ];
  // The root's name is what was opened (the page's: the file's name); the metadata's timestamp is
  // when it was scanned.
  const comparable = (text) => text.replace(/"timestamp":\d+/, '"timestamp":0').replace(/\[\{"name":"[^"]*"/, '[{"name":""');

  for (const {what, query, native, saved, root} of cases) {
    test(`of ${what} gives ${saved}, which reads back as the drive itself`, async () => {
      const page = await openPage(browser, server.url, `${query}&date=${kDate}`);
      await answerPrompts(page);
      await settle(page);
      const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#save').click()]);
      assert.equal(download.suggestedFilename(), saved);
      const work = mkdtempSync(join(tmpdir(), 'quarlix-saved-'));
      try {
        const file = join(work, saved);
        await download.saveAs(file);
        assert.deepEqual([...readFileSync(file).subarray(0, 4)], [0x28, 0xb5, 0x2f, 0xfd], 'a zstd frame');
        const text = execFileSync('zstd', ['-q', '-d', '-c', file], {encoding: 'utf8', maxBuffer: 64 << 20});
        assert.equal(JSON.parse(text)[3][0].name, root);

        // Dates are shown in local time: the native runs take the browser's zone.
        const zone = {TZ: await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone)};
        const drive = join(fixtures, native);
        const written = join(work, 'native.json');
        runHeadless(binary, drive, kPromptsScript + 'quit\n', [kDate], {...zone, QUARLIX_EXPORT: written});
        assert.equal(comparable(text), comparable(readFileSync(written, 'utf8')));

        // Every label's tooltip and chart, the backup chart and the Old / New chart.
        const probe = runHeadless(binary, drive, kPromptsScript + 'quit\n', [kDate], zone);
        const labels = probe.trace.flatMap((line) => /^text .* "(\S+) \d+%"$/.exec(line)?.slice(1) ?? []);
        assert.ok(labels.length >= 2, `labels on the chart: ${labels}`);
        const points = labels.map((name) => labelPoint(probe.trace, name));
        const script = kPromptsScript + points.map((p) => `move ${p.x} ${p.y}\nwait 1500\n`).join('') +
            points.map((p) => `move ${p.x} ${p.y}\npress left\nrelease left\nwait 500\nmove 5 5\npress left\nrelease left\nwait 300\n`).join('') +
            'move 589 319\npress left\nrelease left\nwait 300\nclick left\nwait 300\n' +
            `move ${kOldNew.x} ${kOldNew.y}\npress left\nrelease left\nwait 300\nclick left\nwait 300\nquit\n`;
        const fromDrive = runHeadless(binary, drive, script, [kDate], zone).trace;
        const fromSaved = runHeadless(binary, file, script, [kDate], zone).trace;
        assert.ok(fromDrive.length > 100);
        assert.equal(fromSaved.join('\n'), fromDrive.join('\n'));
      } finally {
        rmSync(work, {recursive: true, force: true});
      }
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test('that cannot be written in the page\'s file system is said beside the button, and the run goes on',
       async () => {
    // Every write to the export's folder fails as a full file system would.
    const page = await openPage(browser, server.url, `?drive=tree.img&date=${kDate}`, undefined, (page) =>
      page.addInitScript(() => {
        let create;
        Object.defineProperty(window, 'createQuarlix', {configurable: true, get: () => create, set: (made) => {
          create = (options) => made({...options, preRun: [...options.preRun, (module) => {
            const write = module.FS.write;
            module.FS.write = (stream, ...rest) => {
              if (stream.path.startsWith('/scan/')) throw new module.FS.ErrnoError(51);  // ENOSPC
              return write(stream, ...rest);
            };
          }]});
        }});
      }));
    await answerPrompts(page);
    const s = await settle(page);
    assert.equal(s.state, 'running');
    assert.deepEqual(s.messages, []);
    assert.ok(s.painted > 0);
    assert.equal(await page.locator('#save-problem').textContent(),
                 'The scan could not be kept for saving: No space left on device.');
    assert.ok(await page.locator('#save').isDisabled());
    // The run ends at its Exit as any other does.
    await clickAt(page, kExit.x, kExit.y);
    await waitForState(page, 'ended');
    assert.equal((await pageState(page)).exitStatus, 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('that cannot load its encoder says so beside the button, and can be tried again', async () => {
    const page = await openPage(browser, server.url, `?drive=tree.img&date=${kDate}`);
    await page.route('**/zstd_encoder.js', (route) => route.abort());
    await settle(page);
    await page.locator('#save').click();
    await page.locator('#save-problem').waitFor({state: 'visible'});
    assert.match(await page.locator('#save-problem').textContent(), /^The scan could not be saved: /);
    assert.ok(await page.locator('#save').isEnabled());
    assert.equal((await pageState(page)).state, 'running');
    await page.close();
  });
});
